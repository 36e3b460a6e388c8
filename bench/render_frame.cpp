// Headless rendering of a 960×640 frame of 1,000 sprites from one 512×512
// atlas (each with its own position, rotation, scale and opacity): the
// renderer (visit of the running scene into the draw log, compositing,
// the picture's conversion to straight RGBA) against compositing the same
// quads with pixman directly (the bare library: per quad a transform, a
// coverage mask, the opacity and one composite). Target: ≤ 1.3×.
#include <pixman.h>

#include <cmath>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/render/CCSoftRenderer.h"
#include "engine/scene/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/scene/CCScene.h"

using namespace engine;

namespace {

// The atlas holds 512 / 64 = 8 cells per row and so 64 cells in all, which is where the 8 and 64
// in the code below come from.
const int kAtlas = 512, kCell = 64, kQuads = 1000;

// Straight (not premultiplied) RGBA bytes, made once and read by both benchmarks so that they draw
// the same picture.
std::vector<uint8_t>& atlasPixels() {
    static std::vector<uint8_t> px = [] {
        std::vector<uint8_t> p(kAtlas * kAtlas * 4);
        for (int y = 0; y < kAtlas; ++y)
            for (int x = 0; x < kAtlas; ++x) {
                uint8_t* q = &p[(y * kAtlas + x) * 4];
                // The casts wrap at 256, so column 300 stores 44; the bytes only need to vary from
                // pixel to pixel.
                q[0] = uint8_t(x);
                q[1] = uint8_t(y);
                q[2] = uint8_t((x / kCell + y / kCell) * 30);
                // Round-ish shapes with transparent corners, as sprites have.
                int cx = x % kCell - kCell / 2, cy = y % kCell - kCell / 2;
                // Opaque inside a radius of 32: the centre gives 0 < 1024, while the corner at
                // (-32, -32) gives 2048 and is transparent.
                q[3] = cx * cx + cy * cy < (kCell / 2) * (kCell / 2) ? 255 : 0;
            }
        return p;
    }();
    return px;
}

struct QuadSpec {
    float x, y, rotation, scale;
    uint8_t opacity;
    int cell;
};
// Everything derives from the index, so both benchmarks get identical quads. Quad 5 is at (485,
// 305), rotated by 185 degrees, at scale 0.75, with opacity 255 and cell 5.
std::vector<QuadSpec> specs() {
    std::vector<QuadSpec> out;
    for (int i = 0; i < kQuads; ++i)
        out.push_back({float((i * 97) % 960), float((i * 61) % 640), float((i * 37) % 360),
                       0.5f + float(i % 4) * 0.25f, uint8_t(i % 3 == 0 ? 160 : 255), i % 64});
    return out;
}

void BM_Renderer(benchmark::State& state) {
    CCDirector* director = CCDirector::sharedDirector();
    CCGLView* view = CCGLView::sharedOpenGLView();
    view->setFrameSize(960, 640);
    director->setOpenGLView(view);
    CCTexturePixels px;
    px.width = px.height = kAtlas;
    px.length = atlasPixels().size();
    px.data.reset(new unsigned char[px.length]);
    // A copy, because the texture takes over its buffer while the shared pixels are still needed
    // by the other benchmark.
    std::copy(atlasPixels().begin(), atlasPixels().end(), px.data.get());
    CCTexture2D* atlas = new CCTexture2D();
    atlas->initWithPixels(std::move(px));
    CCScene* scene = CCScene::create();
    for (const QuadSpec& s : specs()) {
        // Cell 10 is column 2, row 1, so its rectangle starts at (128, 64).
        CCRect cell(float(s.cell % 8 * kCell), float(s.cell / 8 * kCell), kCell, kCell);
        CCSprite* sprite = CCSprite::createWithTexture(atlas, cell);
        sprite->setBlendFunc(kCCBlendFuncAlpha());
        sprite->setPosition(s.x, s.y);
        sprite->setRotation(s.rotation);
        sprite->setScale(s.scale);
        sprite->setOpacity(s.opacity);
        scene->addChild(sprite);
    }
    director->runWithScene(scene);
    // One frame is stepped before the loop, so the timed part holds only the rendering calls.
    director->stepFrame(1 / 60.f);
    CCFrameBuffer picture;
    for (auto _ : state) {
        CCSoftRenderer::renderRunningScene(picture);
        benchmark::DoNotOptimize(picture.rgba().data());
    }
    state.counters["colours"] = double(picture.distinctColours());
    director->purgeDirector();
    CCGLView::purgeSharedView();
    PoolManager::drainBottom();
    // The reference from new above is given up last, after the director, the view and the pool
    // have been cleared.
    atlas->release();
}
BENCHMARK(BM_Renderer)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same quads straight into pixman.
void BM_BarePixman(benchmark::State& state) {
    std::vector<uint32_t> atlas(kAtlas * kAtlas);
    const std::vector<uint8_t>& px = atlasPixels();
    for (int i = 0; i < kAtlas * kAtlas; ++i) {
        uint32_t r = px[4 * i], g = px[4 * i + 1], b = px[4 * i + 2], a = px[4 * i + 3];
        // Pixman expects premultiplied colour in this format, so each channel is scaled by alpha;
        // a transparent pixel becomes 0 as a whole.
        atlas[i] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
    }
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kAtlas, kAtlas, atlas.data(), kAtlas * 4);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    // Pixman only borrows this memory, as it does the atlas vector's, so both vectors must outlive
    // their images.
    std::vector<uint32_t> frame(960 * 640);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 960, 640, frame.data(), 960 * 4);
    const std::vector<QuadSpec> quads = specs();
    for (auto _ : state) {
        // Opaque black over the whole frame in each iteration; without it the quads would blend
        // onto the previous picture.
        pixman_color_t black = {0, 0, 0, 0xffff};
        pixman_box32_t all = {0, 0, 960, 640};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &black, 1, &all);
        for (const QuadSpec& q : quads) {
            // Screen transform of the cell: scale, clockwise rotation, y down.
            double rad = q.rotation * M_PI / 180, c = std::cos(rad) * q.scale, s = std::sin(rad) * q.scale;
            // Quad positions count y from the bottom and the frame from the top, so y = 305
            // becomes 335.
            double cx = q.x, cy = 640 - q.y;
            auto screen = [&](double lx, double ly) {  // cell-local, y down, centred
                return std::pair<double, double>(cx + c * lx - s * ly, cy + s * lx + c * ly);
            };
            double h = kCell / 2.0;
            // Top left, bottom left, top right, bottom right before rotation. The two triangles
            // below rely on this order: they share the edge p1 to p2 and together cover the quad
            // once.
            auto p0 = screen(-h, -h), p1 = screen(-h, h), p2 = screen(h, -h), p3 = screen(h, h);
            double minX = std::min({p0.first, p1.first, p2.first, p3.first});
            double maxX = std::max({p0.first, p1.first, p2.first, p3.first});
            double minY = std::min({p0.second, p1.second, p2.second, p3.second});
            double maxY = std::max({p0.second, p1.second, p2.second, p3.second});
            // The bounds are rounded outwards so that partly covered edge pixels stay in, then
            // clipped to the frame. A quad entirely outside ends up with an empty box and is
            // skipped.
            int x0 = std::max(0, int(std::floor(minX))), y0 = std::max(0, int(std::floor(minY)));
            int x1 = std::min(960, int(std::ceil(maxX))), y1 = std::min(640, int(std::ceil(maxY)));
            if (x1 <= x0 || y1 <= y0) continue;
            // Inverse map: screen → texel.
            double det = c * c + s * s;
            // det is the scale squared, so this is the reverse rotation divided by the scale. At
            // scale 0.5 without rotation, i00 = 0.5 / 0.25 = 2: one screen pixel steps over two
            // texels.
            double i00 = c / det, i01 = s / det, i10 = -s / det, i11 = c / det;
            double tx0 = q.cell % 8 * kCell + h, ty0 = q.cell / 8 * kCell + h;
            pixman_transform_t m;
            pixman_transform_init_identity(&m);
            m.matrix[0][0] = pixman_double_to_fixed(i00);
            m.matrix[0][1] = pixman_double_to_fixed(i01);
            // The offset makes the quad's centre (cx, cy) land on the cell's centre in the atlas,
            // which for cell 10 is (160, 96).
            m.matrix[0][2] = pixman_double_to_fixed(tx0 - (i00 * cx + i01 * cy));
            m.matrix[1][0] = pixman_double_to_fixed(i10);
            m.matrix[1][1] = pixman_double_to_fixed(i11);
            m.matrix[1][2] = pixman_double_to_fixed(ty0 - (i10 * cx + i11 * cy));
            pixman_image_set_transform(src, &m);
            // With null bits pixman allocates the mask and clears it, so coverage starts from
            // zero. It is only as large as the clipped box.
            pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, x1 - x0, y1 - y0, nullptr, 0);
            auto fp = [&](std::pair<double, double> p) {
                // Mask coordinates start at the box corner, so x0 and y0 are subtracted from the
                // screen position.
                pixman_point_fixed_t f = {pixman_double_to_fixed(p.first - x0), pixman_double_to_fixed(p.second - y0)};
                return f;
            };
            pixman_triangle_t tris[2] = {{fp(p0), fp(p1), fp(p2)}, {fp(p2), fp(p1), fp(p3)}};
            pixman_add_triangles(mask, 0, 0, 2, tris);
            if (q.opacity != 255) {
                // Widens 8 bits to 16 exactly: 255 * 257 = 65535, and 160 becomes 41120.
                pixman_color_t a = {0, 0, 0, uint16_t(q.opacity * 257)};
                pixman_image_t* fade = pixman_image_create_solid_fill(&a);
                // IN multiplies the source by the alpha already in the destination, so the mask
                // ends up holding coverage times opacity.
                pixman_image_composite32(PIXMAN_OP_IN, fade, nullptr, mask, 0, 0, 0, 0, 0, 0, x1 - x0, y1 - y0);
                pixman_image_unref(fade);
            }
            // The source offset is x0, y0 because its transform takes screen coordinates, while
            // the mask is read from its own corner at 0, 0.
            pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
            pixman_image_unref(mask);
        }
        benchmark::DoNotOptimize(frame.data());
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
}
BENCHMARK(BM_BarePixman)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_Renderer", "BM_BarePixman", "renderer / bare pixman, 1,000 atlas sprites at 960x640",
                     "<= 1.3x");
    });
}
