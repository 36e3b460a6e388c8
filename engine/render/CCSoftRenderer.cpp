/*
 * Replays the director's recorded draw calls on the CPU with pixman and yields a straight-alpha
 * RGBA picture, which the screenshot functions save as PNG. A Frame lives for one render: its
 * constructor clears the canvas, draw() takes the calls in log order, and finish() converts the
 * result. A call becomes triangles, then an antialiased coverage mask, which clips reduce before a
 * solid, gradient or texture is composited through it. Canvas and sources stay premultiplied until
 * finish(). Converted textures, the pixel source and the once-only log records live in a
 * process-wide State that outlasts frames.
 */
#include "engine/render/CCSoftRenderer.h"

#include <pixman.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLView.h"
#include "engine/render/CCHslEffect.h"
#include "engine/textures/CCTexture2D.h"

namespace engine {

// ---- the picture

void CCFrameBuffer::resize(int width, int height) {
    // Negative sizes become 0, which leaves an empty buffer. Old pixels are not kept: assign()
    // sets every byte to 0, which is transparent black.
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_rgba.assign(static_cast<size_t>(m_width) * m_height * 4, 0);
}

ccColor4B CCFrameBuffer::pixel(int x, int y) const {
    // A position outside the picture reads as transparent black, so callers may probe past the
    // edges, and an empty picture never reaches the index below.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return ccc4(0, 0, 0, 0);
    const uint8_t* p = &m_rgba[(static_cast<size_t>(y) * m_width + x) * 4];
    return ccc4(p[0], p[1], p[2], p[3]);
}

// Packs the four bytes of a pixel into one 32-bit key, so two pixels that differ only in alpha
// count as two colours. An empty picture gives 0.
size_t CCFrameBuffer::distinctColours() const {
    std::unordered_set<uint32_t> seen;
    for (size_t i = 0; i + 3 < m_rgba.size(); i += 4)
        seen.insert(uint32_t(m_rgba[i]) | uint32_t(m_rgba[i + 1]) << 8 | uint32_t(m_rgba[i + 2]) << 16 |
                    uint32_t(m_rgba[i + 3]) << 24);
    return seen.size();
}

namespace {

// ---- pixman helpers

struct ImageDeleter {
    // Drops one reference. Pixman frees bits it allocated itself, but not bits handed to it, as
    // with CachedTexture::bits and Frame::m_bits; those stay with their vectors.
    void operator()(pixman_image_t* image) const {
        if (image) pixman_image_unref(image);
    }
};
using Image = std::unique_ptr<pixman_image_t, ImageDeleter>;

// Passing no bits makes pixman allocate the storage and clear it to zero, which the coverage and
// clip masks rely on as their starting state. Callers rule out empty boxes beforehand.
Image makeImage(pixman_format_code_t format, int width, int height) {
    return Image(pixman_image_create_bits(format, width, height, nullptr, 0));
}

pixman_color_t premultipliedColour(const ccColor4B& c) {
    // 8-bit to 16-bit channels (× 257), colour multiplied by alpha.
    auto mul = [&](uint8_t v) { return static_cast<uint16_t>((v * c.a + 127) / 255 * 257); };
    // The product is rounded to 8 bits before it is widened, so a solid colour lands on the same
    // value as a texel converted in textureImage(). For v = 200 and a = 128: (25600 + 127) / 255 =
    // 100, then 100 × 257 = 25700.
    pixman_color_t out;
    out.red = mul(c.r);
    out.green = mul(c.g);
    out.blue = mul(c.b);
    out.alpha = static_cast<uint16_t>(c.a * 257);
    return out;
}

// Keeps colour and alpha independent. This form is for gradient stops, which pixman interpolates
// unpremultiplied and multiplies by alpha itself; premultiplied stops would be darkened twice.
pixman_color_t straightColour(const ccColor4B& c) {
    pixman_color_t out;
    out.red = static_cast<uint16_t>(c.r * 257);
    out.green = static_cast<uint16_t>(c.g * 257);
    out.blue = static_cast<uint16_t>(c.b * 257);
    out.alpha = static_cast<uint16_t>(c.a * 257);
    return out;
}

struct Pt {
    double x, y;
};

// A box of whole pixels, clipped to the picture.
struct Box {
    // Half-open: x1 and y1 are the first column and row outside the box. The default is empty,
    // which is also what boxOf() returns for no points.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Rounds outwards so that partly covered edge pixels are inside: x from 2.3 to 5.1 gives columns 2
// up to, not including, 6. Clamping both ends to the picture makes a shape that is wholly outside
// collapse to an empty box, the signal for callers to skip it.
Box boxOf(const std::vector<Pt>& points, int width, int height) {
    Box b;
    if (points.empty()) return b;
    double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const Pt& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    auto clampTo = [](double v, int hi) { return static_cast<int>(std::max(0.0, std::min<double>(hi, v))); };
    b.x0 = clampTo(std::floor(minX), width);
    b.y0 = clampTo(std::floor(minY), height);
    b.x1 = clampTo(std::ceil(maxX), width);
    b.y1 = clampTo(std::ceil(maxY), height);
    return b;
}

pixman_point_fixed_t fixedPoint(const Pt& p, const Box& box) {
    pixman_point_fixed_t f;
    // Mask pixel (0, 0) is the box's corner, so the corner is subtracted before the conversion to
    // 16.16 fixed point.
    f.x = pixman_double_to_fixed(p.x - box.x0);
    f.y = pixman_double_to_fixed(p.y - box.y0);
    return f;
}

// Coverage of triangles (three points each) in a box-sized A8 mask.
Image coverage(const std::vector<Pt>& triangles, const Box& box) {
    Image mask = makeImage(PIXMAN_a8, box.width(), box.height());
    std::vector<pixman_triangle_t> tris;
    tris.reserve(triangles.size() / 3);
    // Takes whole triples and ignores one or two points left over. The winding does not matter to
    // pixman_add_triangles, so strips need no reordering.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        pixman_triangle_t t;
        t.p1 = fixedPoint(triangles[i], box);
        t.p2 = fixedPoint(triangles[i + 1], box);
        t.p3 = fixedPoint(triangles[i + 2], box);
        tris.push_back(t);
    }
    // Coverage is added up and saturates at 255. Two triangles that share an edge therefore fill
    // its pixels together, and overlapping triangles do not count twice when the mask is later
    // used to blend a translucent colour.
    if (!tris.empty()) pixman_add_triangles(mask.get(), 0, 0, static_cast<int>(tris.size()), tris.data());
    return mask;
}

// Approximates the disc with 32 triangles around the centre, appended as 96 points. The last angle
// is a full turn, so the ring closes.
void appendDisc(std::vector<Pt>& out, const Pt& c, double radius) {
    const int segments = 32;
    for (int i = 0; i < segments; ++i) {
        double a0 = 2 * M_PI * i / segments, a1 = 2 * M_PI * (i + 1) / segments;
        out.push_back(c);
        out.push_back({c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)});
        out.push_back({c.x + radius * std::cos(a1), c.y + radius * std::sin(a1)});
    }
}

void appendBand(std::vector<Pt>& out, const Pt& a, const Pt& b, double half) {
    double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    // A segment without length has no direction, and the division below would be by zero. It adds
    // nothing; in VORN_GL_LINES draws with a line width the round caps still show such a segment
    // as a dot.
    if (len <= 0) return;
    // The unit normal scaled to the half width. From (0, 0) to (10, 0) with half = 2 the normal is
    // (0, 2), so the corners are (0, 2), (0, -2), (10, 2) and (10, -2), a band 4 units wide.
    double nx = -dy / len * half, ny = dx / len * half;
    Pt p0{a.x + nx, a.y + ny}, p1{a.x - nx, a.y - ny}, p2{b.x + nx, b.y + ny}, p3{b.x - nx, b.y - ny};
    out.insert(out.end(), {p0, p1, p2, p2, p1, p3});
}

// Translates a GL factor pair into a pixman operator that expects premultiplied sources. The tests
// run in order and the first match wins; known is false only for the fallback at the end, which
// lets the caller report the pair.
pixman_op_t operatorFor(const ccBlendFunc& blend, bool& known) {
    known = true;
    // SRC_ALPHA and ONE give the same operator because the source images are already premultiplied
    // here. Applying the alpha once more for SRC_ALPHA would darken translucent edges.
    if (blend.dst == VORN_GL_ONE_MINUS_SRC_ALPHA && (blend.src == VORN_GL_SRC_ALPHA || blend.src == VORN_GL_ONE))
        return PIXMAN_OP_OVER;
    if (blend.dst == VORN_GL_ONE) return PIXMAN_OP_ADD;
    if (blend.src == VORN_GL_DST_COLOR && (blend.dst == VORN_GL_ONE_MINUS_SRC_ALPHA || blend.dst == VORN_GL_ZERO))
        return PIXMAN_OP_MULTIPLY;
    if (blend.src == VORN_GL_ONE && blend.dst == VORN_GL_ZERO) return PIXMAN_OP_SRC;
    known = false;
    return PIXMAN_OP_OVER;
}

// ---- textures, kept as premultiplied pixman images between renders

struct CachedTexture {
    // These five fields identify the pixels the converted copy was made from. textureImage()
    // compares them with what the source reports now and converts again on any difference.
    const uint8_t* data = nullptr;
    int width = 0, height = 0, stride = 0;
    bool premultiplied = false;
    // The image reads straight from this vector, so the vector must not be resized while the image
    // is in use. Being declared first, it is also destroyed after the image.
    std::vector<uint32_t> bits;
    Image image;
};

// The default source: the live texture of that name, when it has RGBA8888
// pixels.
bool texturePixels(unsigned int name, CCRenderPixels& out) {
    CCTexture2D* texture = CCTexture2D::textureForName(name);
    if (!texture || !texture->getData() || texture->getPixelFormat() != kCCTexture2DPixelFormat_RGBA8888)
        return false;
    // Hands out the texture's own buffer without copying it; the rows are tightly packed, four
    // bytes to a pixel.
    out.data = texture->getData();
    out.width = texture->getPixelsWide();
    out.height = texture->getPixelsHigh();
    out.stride = out.width * 4;
    out.premultiplied = texture->hasPremultipliedAlpha();
    return true;
}

// Survives from one render to the next, so textures are not converted again for each picture and a
// problem is logged once rather than on every frame. missingDraws goes on counting after the log
// has gone quiet.
struct State {
    CCSoftRenderer::PixelSource source = texturePixels;
    std::map<unsigned int, CachedTexture> textures;
    std::set<unsigned int> reportedMissing;
    std::set<std::pair<unsigned int, unsigned int>> reportedBlends;
    unsigned int missingDraws = 0;
};
State& state() {
    // Constructed on first use, so it does not depend on the order in which globals are
    // initialised.
    static State s;
    return s;
}

// Returns the pixman copy of a texture, converting it only when the source's description has
// changed. The pointer belongs to the cache: it holds until the entry is converted again, erased,
// or cleared by setPixelSource(). Null means there is nothing usable to draw.
pixman_image_t* textureImage(unsigned int name) {
    State& s = state();
    CCRenderPixels px;
    if (!s.source || !s.source(name, px) || !px.data || px.width <= 0 || px.height <= 0 ||
        px.stride < px.width * 4) {
        // A name that no longer yields pixels loses its old copy, so a later texture under the
        // same name cannot match a stale entry.
        s.textures.erase(name);
        return nullptr;
    }
    CachedTexture& t = s.textures[name];
    if (t.image && t.data == px.data && t.width == px.width && t.height == px.height && t.stride == px.stride &&
        t.premultiplied == px.premultiplied)
        return t.image.get();
    t.data = px.data;
    t.width = px.width;
    t.height = px.height;
    t.stride = px.stride;
    t.premultiplied = px.premultiplied;
    // The copy is packed to width × 4 bytes per row whatever the source's stride is, hence the
    // different row offsets for reading and writing.
    t.bits.resize(static_cast<size_t>(px.width) * px.height);
    for (int y = 0; y < px.height; ++y) {
        const uint8_t* row = px.data + static_cast<size_t>(y) * px.stride;
        uint32_t* out = &t.bits[static_cast<size_t>(y) * px.width];
        for (int x = 0; x < px.width; ++x) {
            uint32_t r = row[4 * x], g = row[4 * x + 1], b = row[4 * x + 2], a = row[4 * x + 3];
            // Pixman's compositing expects premultiplied texels. Straight ones are multiplied with
            // rounding, so 200 at alpha 128 becomes 100; multiplying stored premultiplied texels
            // again would darken them.
            if (!px.premultiplied) {
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            out[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    t.image.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, px.width, px.height, t.bits.data(), px.width * 4));
    pixman_image_set_filter(t.image.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Samples beyond the border repeat the edge texel. Without this, bilinear filtering would mix
    // in transparent black and leave a dark, faded rim around sprites.
    pixman_image_set_repeat(t.image.get(), PIXMAN_REPEAT_PAD);
    return t.image.get();
}

// Sets the image's transform so that picture point P samples the texel that
// the affine map of three (screen, texel) pairs sends there. False when the
// corners are degenerate.
bool mapTexture(pixman_image_t* image, const Pt s[3], const Pt t[3]) {
    // screen = M · texel + o; pixman wants texel = M⁻¹ · (screen − s0) + t0.
    double e1x = t[1].x - t[0].x, e1y = t[1].y - t[0].y, e2x = t[2].x - t[0].x, e2y = t[2].y - t[0].y;
    double f1x = s[1].x - s[0].x, f1y = s[1].y - s[0].y, f2x = s[2].x - s[0].x, f2y = s[2].y - s[0].y;
    // Twice the signed areas of the texel and screen triangles. If either is practically zero the
    // map cannot be inverted or would flatten the texture to a line, and the caller skips the
    // piece.
    double detE = e1x * e2y - e2x * e1y, detF = f1x * f2y - f2x * f1y;
    if (std::fabs(detE) < 1e-12 || std::fabs(detF) < 1e-12) return false;
    // N = E · F⁻¹ maps screen deltas to texel deltas.
    double fi00 = f2y / detF, fi01 = -f2x / detF, fi10 = -f1y / detF, fi11 = f1x / detF;
    double n00 = e1x * fi00 + e2x * fi10, n01 = e1x * fi01 + e2x * fi11;
    double n10 = e1y * fi00 + e2y * fi10, n11 = e1y * fi01 + e2y * fi11;
    // The offset makes s[0] land exactly on t[0]. With screen corners (10, 20), (10, 40), (30, 20)
    // and texels (0, 0), (0, 10), (10, 0), the scale is 0.5 and the offset (-5, -10), so picture x
    // = 20 samples texel x = 5.
    double ox = t[0].x - (n00 * s[0].x + n01 * s[0].y), oy = t[0].y - (n10 * s[0].x + n11 * s[0].y);
    pixman_transform_t m;
    pixman_transform_init_identity(&m);
    m.matrix[0][0] = pixman_double_to_fixed(n00);
    m.matrix[0][1] = pixman_double_to_fixed(n01);
    m.matrix[0][2] = pixman_double_to_fixed(ox);
    m.matrix[1][0] = pixman_double_to_fixed(n10);
    m.matrix[1][1] = pixman_double_to_fixed(n11);
    m.matrix[1][2] = pixman_double_to_fixed(oy);
    // The transform is stored on the shared cached image and replaces the previous one. A piece
    // must therefore be composited before the next is mapped.
    return pixman_image_set_transform(image, &m) != 0;
}

// Averages each channel, rounding to nearest. The range must lie inside v; a count of 0 divides by
// 1 and gives transparent black.
ccColor4B meanColour(const std::vector<ccV3F_C4B_T2F>& v, size_t from, size_t count) {
    unsigned r = 0, g = 0, b = 0, a = 0;
    for (size_t i = from; i < from + count; ++i) {
        r += v[i].colors.r;
        g += v[i].colors.g;
        b += v[i].colors.b;
        a += v[i].colors.a;
    }
    unsigned n = static_cast<unsigned>(std::max<size_t>(count, 1));
    return ccc4(static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
                static_cast<uint8_t>((b + n / 2) / n), static_cast<uint8_t>((a + n / 2) / n));
}

bool isOpaqueWhite(const ccColor4B& c) { return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255; }

// The canvas of one render together with its clip masks. Stencil calls have to be drawn before the
// content they clip, since the first content draw that uses a clip freezes its mask.
class Frame {
public:
    Frame(const CCSoftRenderer::Target& target)
        : m_target(target), m_bits(static_cast<size_t>(target.width) * target.height) {
        // The image is a view of m_bits, not a copy: hslDraw() and finish() access the same pixels
        // directly. m_bits must keep its size for the frame's whole life.
        m_image.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, target.width, target.height, m_bits.data(),
                                               target.width * 4));
        pixman_color_t clear = premultipliedColour(target.clear);
        pixman_box32_t all = {0, 0, target.width, target.height};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, m_image.get(), &clear, 1, &all);
    }

    // Picks one of four routes: stencil calls only feed a clip mask, textured HSL calls blend
    // pixel by pixel, other textured calls composite piece by piece, and the rest are filled as
    // one shape.
    void draw(const CCDrawCall& call) {
        if (call.vertices.empty()) return;
        if (call.stencil) {
            stencil(call);
            return;
        }
        if (call.texture && call.program == kCCShader_Position_hsl) {
            hslDraw(call);  // any blend factors, by the GL equation
            return;
        }
        bool known = true;
        pixman_op_t op = operatorFor(call.blend, known);
        // insert() reports whether the pair is new, so an unsupported pair is logged once per
        // process and not on every draw.
        if (!known && state().reportedBlends.insert({call.blend.src, call.blend.dst}).second)
            log("[render] blend function (0x%x, 0x%x) drawn as source-over", call.blend.src, call.blend.dst);
        if (call.texture) {
            forEachTexturedCoverage(call, [&](pixman_image_t* texture, const Box& box, Image& mask,
                                              const ccColor4B& tint) {
                clipMask(mask.get(), box, call.clips);
                // Opacity alone folds into the coverage; a colour needs a tinted copy.
                ccColor4B colour = tint;
                // White with partial alpha is the common case of a faded sprite. Scaling the mask
                // gives the same result as scaling the texels and saves an extra box-sized image.
                if (colour.r == 255 && colour.g == 255 && colour.b == 255 && colour.a != 255) {
                    fade(mask.get(), box, colour.a);
                    colour.a = 255;
                }
                Image source = tinted(texture, box, colour);
                // The two calls differ in their source origin. A tinted copy starts at its own (0,
                // 0), while the cached texture's transform takes picture coordinates and so has to
                // be sampled from the box's corner.
                if (source)
                    pixman_image_composite32(op, source.get(), mask.get(), m_image.get(), 0, 0, 0, 0, box.x0,
                                             box.y0, box.width(), box.height());
                else
                    pixman_image_composite32(op, texture, mask.get(), m_image.get(), box.x0, box.y0, 0, 0, box.x0,
                                             box.y0, box.width(), box.height());
            });
            return;
        }
        // The whole call goes into one mask and one composite, so where the segments of a
        // translucent line overlap, the colour is blended only once.
        std::vector<Pt> tris = solidTriangles(call);
        Box box = boxOf(tris, m_target.width, m_target.height);
        if (box.empty()) return;
        Image mask = coverage(tris, box);
        clipMask(mask.get(), box, call.clips);
        Image source = solidSource(call, box);
        pixman_image_composite32(op, source.get(), mask.get(), m_image.get(), 0, 0, 0, 0, box.x0, box.y0,
                                 box.width(), box.height());
    }

    // Undoes the premultiplication, since the frame buffer holds straight colour in R, G, B, A
    // byte order. Alpha 0 and 255 need no division.
    void finish(CCFrameBuffer& out) {
        out.resize(m_target.width, m_target.height);
        uint8_t* dst = out.rgba().data();
        for (size_t i = 0; i < m_bits.size(); ++i) {
            uint32_t p = m_bits[i];
            uint32_t a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (a != 0 && a != 255) {
                // Rounds to nearest. A stored 100 at alpha 128 gives (25500 + 64) / 128 = 199, one
                // below the 200 it may have started from. A channel above its alpha would exceed
                // 255 and wrap in the byte cast, hence the clamp.
                r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
            }
            dst[4 * i] = static_cast<uint8_t>(r);
            dst[4 * i + 1] = static_cast<uint8_t>(g);
            dst[4 * i + 2] = static_cast<uint8_t>(b);
            dst[4 * i + 3] = static_cast<uint8_t>(a);
        }
    }

private:
    struct Clip {
        Image mask;  // picture-sized A8
        // Set when the first content draw asks for the mask; from then on it has been inverted if
        // its record calls for that.
        bool finished = false;
    };

    Pt toPicture(const ccV3F_C4B_T2F& v) const {
        // Scene y grows upwards and picture rows grow downwards, so y is flipped after scaling.
        // With height 600 and scaleY 2, y = 100 becomes row 400.
        return {v.vertices.x * m_target.scaleX, m_target.height - v.vertices.y * m_target.scaleY};
    }
    Pt toPicture(const CCPoint& p) const {
        return {p.x * m_target.scaleX, m_target.height - p.y * m_target.scaleY};
    }
    // Line widths and point sizes are single numbers, so under uneven scaling the larger factor is
    // applied in both directions.
    double pixelScale() const { return std::max(m_target.scaleX, m_target.scaleY); }

    // Triangles of a solid draw in picture space.
    std::vector<Pt> solidTriangles(const CCDrawCall& call) const {
        std::vector<Pt> pts;
        for (const auto& v : call.vertices) pts.push_back(toPicture(v));
        std::vector<Pt> tris;
        // The scaled width is the distance from the centre line to either side, and the radius for
        // points. A width of 3 at scale 2 gives 6; a width of 0 gives 0.5, so a hairline is still
        // one pixel wide.
        double half = std::max(0.5, call.lineWidth * pixelScale());
        switch (call.mode) {
        case VORN_GL_TRIANGLE_STRIP:
            for (size_t i = 2; i < pts.size(); ++i) tris.insert(tris.end(), {pts[i - 2], pts[i - 1], pts[i]});
            break;
        case VORN_GL_TRIANGLE_FAN:
            for (size_t i = 2; i < pts.size(); ++i) tris.insert(tris.end(), {pts[0], pts[i - 1], pts[i]});
            break;
        case VORN_GL_TRIANGLES:
            // Indexed quads are recognised by their counts: four stored vertices stand for six
            // indices, so 8 vertices with a vertexCount of 12 are two quads. Otherwise the
            // vertices are taken as plain triples.
            if (call.vertexCount == pts.size() / 4 * 6 && pts.size() % 4 == 0 && call.vertexCount != pts.size()) {
                for (size_t q = 0; q + 3 < pts.size(); q += 4)  // quads: tl, bl, tr, br
                    tris.insert(tris.end(), {pts[q], pts[q + 1], pts[q + 2], pts[q + 2], pts[q + 1], pts[q + 3]});
            } else {
                tris = pts;
                // Drops one or two trailing vertices that do not complete a triangle.
                tris.resize(pts.size() / 3 * 3);
            }
            break;
        case VORN_GL_POINTS:
            for (const Pt& p : pts) appendDisc(tris, p, half);
            break;
        case VORN_GL_LINES:
            for (size_t i = 0; i + 1 < pts.size(); i += 2) {
                appendBand(tris, pts[i], pts[i + 1], half);
                if (call.lineWidth > 0) {  // round caps, as thick segments have
                    appendDisc(tris, pts[i], half);
                    appendDisc(tris, pts[i + 1], half);
                }
            }
            break;
        case VORN_GL_LINE_STRIP:
        case VORN_GL_LINE_LOOP:
            for (size_t i = 0; i + 1 < pts.size(); ++i) appendBand(tris, pts[i], pts[i + 1], half);
            // With two points the closing segment would retrace the only one, so a loop needs at
            // least three points to be closed.
            if (call.mode == VORN_GL_LINE_LOOP && pts.size() > 2) appendBand(tris, pts.back(), pts.front(), half);
            break;
        default:
            break;
        }
        return tris;
    }

    // Solid colour, or a linear gradient when the vertex colours lie on one
    // line of colours (colour and gradient layers).
    Image solidSource(const CCDrawCall& call, const Box& box) const {
        // Relies on at least one vertex, which draw() ensures by returning early on an empty call.
        const auto& v = call.vertices;
        bool uniform = true;
        for (const auto& x : v)
            uniform = uniform && x.colors.r == v[0].colors.r && x.colors.g == v[0].colors.g &&
                      x.colors.b == v[0].colors.b && x.colors.a == v[0].colors.a;
        if (uniform) {
            pixman_color_t c = premultipliedColour(v[0].colors);
            return Image(pixman_image_create_solid_fill(&c));
        }
        // The two most different vertices span the gradient; every vertex
        // must then be their mix at its projection on the line between them.
        size_t ia = 0, ib = 0;
        // Starting below zero lets the first pair win at once. Later pairs replace it only when
        // strictly more different, so ties keep the earlier pair.
        int best = -1;
        for (size_t i = 0; i < v.size(); ++i)
            for (size_t j = i + 1; j < v.size(); ++j) {
                int d = std::abs(v[i].colors.r - v[j].colors.r) + std::abs(v[i].colors.g - v[j].colors.g) +
                        std::abs(v[i].colors.b - v[j].colors.b) + std::abs(v[i].colors.a - v[j].colors.a);
                if (d > best) best = d, ia = i, ib = j;
            }
        // Colour as a function of position: fit c = c_a + t (c_b − c_a), t affine in
        // position, from the vertices' own t values (by colour).
        auto tOf = [&](const ccColor4B& c) {
            const ccColor4B &a = v[ia].colors, &b = v[ib].colors;
            double num = 0, den = 0;
            double dc[4] = {double(b.r - a.r), double(b.g - a.g), double(b.b - a.b), double(b.a - a.a)};
            double xc[4] = {double(c.r - a.r), double(c.g - a.g), double(c.b - a.b), double(c.a - a.a)};
            // Projects the colour onto the line from colour a to colour b in RGBA space: 0 at a, 1
            // at b. Between opaque black and opaque white, a grey of 51 gives t = 0.2.
            for (int k = 0; k < 4; ++k) num += dc[k] * xc[k], den += dc[k] * dc[k];
            return den > 0 ? num / den : 0.0;
        };
        // Solve t = α x + β y + γ by least squares over the vertices.
        double sxx = 0, sxy = 0, syy = 0, sx = 0, sy = 0, n = 0, sxt = 0, syt = 0, st = 0;
        std::vector<Pt> pts;
        for (const auto& x : v) {
            Pt p = toPicture(x);
            double t = tOf(x.colors);
            sxx += p.x * p.x, sxy += p.x * p.y, syy += p.y * p.y, sx += p.x, sy += p.y, n += 1;
            sxt += p.x * t, syt += p.y * t, st += t;
        }
        // The normal equations of the fit, with the right-hand side as fourth column. Reducing the
        // left part to a diagonal leaves each unknown as one division.
        double m[3][4] = {{sxx, sxy, sx, sxt}, {sxy, syy, sy, syt}, {sx, sy, n, st}};
        for (int col = 0; col < 3; ++col) {  // Gauss-Jordan with partial pivoting
            int piv = col;
            for (int r = col + 1; r < 3; ++r)
                if (std::fabs(m[r][col]) > std::fabs(m[piv][col])) piv = r;
            // Vertices on a single line do not determine a plane, and the pivot vanishes. A flat
            // average colour is used then, since dividing by the pivot would give meaningless
            // slopes.
            if (std::fabs(m[piv][col]) < 1e-9) {
                pixman_color_t c = premultipliedColour(meanColour(v, 0, v.size()));
                return Image(pixman_image_create_solid_fill(&c));
            }
            for (int k = 0; k < 4; ++k) std::swap(m[col][k], m[piv][k]);
            for (int r = 0; r < 3; ++r) {
                if (r == col) continue;
                double f = m[r][col] / m[col][col];
                for (int k = 0; k < 4; ++k) m[r][k] -= f * m[col][k];
            }
        }
        double alpha = m[0][3] / m[0][0], beta = m[1][3] / m[1][1], gamma = m[2][3] / m[2][2];
        // Squared steepness of t across the picture. It is about zero when the slopes cancel out,
        // as for a quad whose diagonal corners match: there is no direction for a gradient, so the
        // mean colour is used.
        double g2 = alpha * alpha + beta * beta;
        if (g2 < 1e-18) {
            pixman_color_t c = premultipliedColour(meanColour(v, 0, v.size()));
            return Image(pixman_image_create_solid_fill(&c));
        }
        // Points where t = 0 and t = 1, along the gradient direction; in the
        // box's space (the source is sampled from (0, 0) at the box's corner).
        Pt p0{-gamma * alpha / g2 - box.x0, -gamma * beta / g2 - box.y0};
        // Moving by (alpha, beta) / g2 raises t by exactly 1. If t runs from 0 at the top to 1 at
        // row 100, beta is 0.01 and g2 is 0.0001, so p1 lies 0.01 / 0.0001 = 100 rows below p0.
        Pt p1{p0.x + alpha / g2, p0.y + beta / g2};
        pixman_point_fixed_t f0 = {pixman_double_to_fixed(p0.x), pixman_double_to_fixed(p0.y)};
        pixman_point_fixed_t f1 = {pixman_double_to_fixed(p1.x), pixman_double_to_fixed(p1.y)};
        pixman_gradient_stop_t stops[2];
        stops[0].x = pixman_int_to_fixed(0);
        stops[0].color = straightColour(v[ia].colors);
        stops[1].x = pixman_int_to_fixed(1);
        stops[1].color = straightColour(v[ib].colors);
        Image g(pixman_image_create_linear_gradient(&f0, &f1, stops, 2));
        // Pixels before t = 0 or after t = 1 keep the end colours; otherwise they would come out
        // transparent.
        pixman_image_set_repeat(g.get(), PIXMAN_REPEAT_PAD);
        return g;
    }

    // Calls fn(triangles, screen[3], texel[3], tint) for each quad or
    // triangle of a textured draw.
    template <typename Fn>
    void forEachTexturedPiece(const CCDrawCall& call, pixman_image_t* texture, Fn fn) const {
        // Texture coordinates are fractions of the size, so they are scaled to texels; u = 1 is
        // the right edge of the last column.
        const double tw = pixman_image_get_width(texture), th = pixman_image_get_height(texture);
        const auto& v = call.vertices;
        auto texel = [&](const ccV3F_C4B_T2F& x) { return Pt{x.texCoords.u * tw, x.texCoords.v * th}; };
        bool quads = call.mode == VORN_GL_TRIANGLES && v.size() % 4 == 0 && call.vertexCount == v.size() / 4 * 6 &&
                     call.vertexCount != v.size();
        // A four-vertex strip is treated as one quad, so it gets one mask and one tint, like the
        // quads from the draw log.
        bool strip4 = call.mode == VORN_GL_TRIANGLE_STRIP && v.size() == 4;
        if (quads || strip4) {
            for (size_t q = 0; q + 3 < v.size(); q += 4) {
                // Draw-log quads are tl, bl, tr, br; a four-vertex strip is
                // bl, br, tl, tr: both are two triangles (0,1,2) and (2,1,3).
                Pt s[4] = {toPicture(v[q]), toPicture(v[q + 1]), toPicture(v[q + 2]), toPicture(v[q + 3])};
                Pt t[4] = {texel(v[q]), texel(v[q + 1]), texel(v[q + 2]), texel(v[q + 3])};
                // Both halves go into one mask. Composited separately, a pixel split evenly by the
                // diagonal would get 50% and then half of the rest, 75% in total, and a faint seam
                // would show.
                std::vector<Pt> tris = {s[0], s[1], s[2], s[2], s[1], s[3]};
                // Only the first three corners define the texture map; the fourth follows from it,
                // which is exact for parallelograms. The piece gets one flat tint, the mean of its
                // corners.
                fn(tris, s, t, meanColour(v, q, 4));
            }
            return;
        }
        // Everything else is reduced to vertex indices, three per triangle. Points and lines add
        // none, so a textured call in those modes draws nothing.
        std::vector<size_t> idx;
        if (call.mode == VORN_GL_TRIANGLES)
            for (size_t i = 0; i + 2 < v.size(); i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
        else if (call.mode == VORN_GL_TRIANGLE_STRIP)
            for (size_t i = 2; i < v.size(); ++i) idx.insert(idx.end(), {i - 2, i - 1, i});
        else if (call.mode == VORN_GL_TRIANGLE_FAN)
            for (size_t i = 2; i < v.size(); ++i) idx.insert(idx.end(), {size_t(0), i - 1, i});
        for (size_t k = 0; k + 2 < idx.size(); k += 3) {
            Pt s[3] = {toPicture(v[idx[k]]), toPicture(v[idx[k + 1]]), toPicture(v[idx[k + 2]])};
            Pt t[3] = {texel(v[idx[k]]), texel(v[idx[k + 1]]), texel(v[idx[k + 2]])};
            std::vector<Pt> tris = {s[0], s[1], s[2]};
            unsigned r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < 3; ++j) {
                const ccColor4B& c = v[idx[k + j]].colors;
                r += c.r, g += c.g, b += c.b, a += c.a;
            }
            // Adding 1 before dividing by 3 rounds to nearest: a sum of 500 gives 167, where plain
            // division would give 166.
            ccColor4B tint = ccc4(uint8_t((r + 1) / 3), uint8_t((g + 1) / 3), uint8_t((b + 1) / 3), uint8_t((a + 1) / 3));
            fn(tris, s, t, tint);
        }
    }

    // Calls fn(texture, box, coverage, tint) for each piece of a textured
    // draw that covers pixels, with the texture mapped onto the piece; a
    // texture without pixels draws nothing (counted, logged once).
    template <typename Fn>
    void forEachTexturedCoverage(const CCDrawCall& call, Fn fn) {
        pixman_image_t* texture = textureImage(call.texture);
        if (!texture) {
            missingTexture(call.texture);
            return;
        }
        forEachTexturedPiece(call, texture, [&](const std::vector<Pt>& tris, const Pt s[3], const Pt t[3],
                                       const ccColor4B& tint) {
            Box box = boxOf(tris, m_target.width, m_target.height);
            // The box is tested first, so pieces off the picture cost neither a transform nor a
            // mask. Once mapTexture() succeeds the transform belongs to this piece, and fn must do
            // its sampling before it returns.
            if (box.empty() || !mapTexture(texture, s, t)) return;
            Image mask = coverage(tris, box);
            fn(texture, box, mask, tint);
        });
    }

    // The texture sampled into a box-sized image and multiplied by the tint;
    // null when the tint is opaque white (sample the texture directly).
    Image tinted(pixman_image_t* texture, const Box& box, const ccColor4B& tint) const {
        if (isOpaqueWhite(tint)) return nullptr;
        Image out = makeImage(PIXMAN_a8r8g8b8, box.width(), box.height());
        pixman_color_t c = premultipliedColour(tint);
        Image mask(pixman_image_create_solid_fill(&c));
        // Makes pixman multiply channel by channel. Without it only the mask's alpha would be
        // applied and the tint's colour would be lost.
        pixman_image_set_component_alpha(mask.get(), 1);
        // Source coordinates are picture coordinates because of the transform, while the result
        // starts at (0, 0). Premultiplied texel times premultiplied tint is again a premultiplied
        // colour.
        pixman_image_composite32(PIXMAN_OP_SRC, texture, mask.get(), out.get(), box.x0, box.y0, 0, 0, 0, 0,
                                 box.width(), box.height());
        return out;
    }

    // Multiplies a box-sized coverage mask by an opacity.
    static void fade(pixman_image_t* mask, const Box& box, uint8_t alpha) {
        pixman_color_t c = {0, 0, 0, static_cast<uint16_t>(alpha * 257)};
        Image solid(pixman_image_create_solid_fill(&c));
        // IN replaces the mask by the solid's alpha times the mask's own value, so full coverage
        // of 255 at opacity 128 becomes 128. Colour is irrelevant in an A8 image.
        pixman_image_composite32(PIXMAN_OP_IN, solid.get(), nullptr, mask, 0, 0, 0, 0, 0, 0, box.width(),
                                 box.height());
    }

    // Multiplies a box-sized coverage mask by the masks of the given clips.
    void clipMask(pixman_image_t* mask, const Box& box, const std::vector<unsigned int>& clips) {
        // The masks multiply one after another, so nested clips intersect; with no clips the
        // coverage stays as it is.
        for (unsigned int id : clips) {
            // Asking for the mask here marks the clip as finished, which is why content must not
            // be drawn before the stencil calls of its clip.
            Clip& clip = finishedClip(id);
            pixman_image_composite32(PIXMAN_OP_IN, clip.mask.get(), nullptr, mask, box.x0, box.y0, 0, 0, 0, 0,
                                     box.width(), box.height());
        }
    }

    // Creates the mask on first use, from a stencil call or from content. It starts at zero, so a
    // clip with a stencil node that drew nothing admits nothing. The reference stays valid as
    // further clips are added, because map nodes do not move.
    Clip& clipFor(unsigned int id) {
        Clip& clip = m_clips[id];
        if (!clip.mask) {
            clip.mask = makeImage(PIXMAN_a8, m_target.width, m_target.height);
            const auto& records = CCDrawLog::clips();
            // Clip ids count from 1 and the records from 0. An id outside the records is left with
            // its empty mask.
            if (id >= 1 && id <= records.size() && !records[id - 1].hasStencil) {
                // No stencil node: the stencil box is the clip rectangle.
                const CCRect& r = records[id - 1].stencilBox;
                std::vector<Pt> corners = {toPicture(CCPoint(r.origin.x, r.origin.y)),
                                           toPicture(CCPoint(r.origin.x + r.size.width, r.origin.y + r.size.height))};
                // The y flip swaps top and bottom, but boxOf() takes minima and maxima, so two
                // opposite corners in either order are enough. The edges snap outwards to whole
                // pixels.
                Box b = boxOf(corners, m_target.width, m_target.height);
                if (!b.empty()) {
                    pixman_color_t white = {0xffff, 0xffff, 0xffff, 0xffff};
                    pixman_box32_t pb = {b.x0, b.y0, b.x1, b.y1};
                    pixman_image_fill_boxes(PIXMAN_OP_SRC, clip.mask.get(), &white, 1, &pb);
                }
            }
        }
        return clip;
    }

    Clip& finishedClip(unsigned int id) {
        Clip& clip = clipFor(id);
        if (!clip.finished) {
            // Inversion must happen exactly once, after the stencil coverage has been gathered; a
            // second pass would restore the original mask.
            clip.finished = true;
            const auto& records = CCDrawLog::clips();
            if (id >= 1 && id <= records.size() && records[id - 1].inverted) {
                auto* bytes = reinterpret_cast<uint8_t*>(pixman_image_get_data(clip.mask.get()));
                // The stride is in bytes and A8 rows are padded to a multiple of four: a picture 5
                // pixels wide has rows of 8 bytes, so width cannot serve as the row step.
                int stride = pixman_image_get_stride(clip.mask.get());
                for (int y = 0; y < m_target.height; ++y)
                    for (int x = 0; x < m_target.width; ++x) bytes[y * stride + x] = 255 - bytes[y * stride + x];
            }
        }
        return clip;
    }

    // A stencil draw adds its coverage to its clip's mask.
    void stencil(const CCDrawCall& call) {
        if (call.clips.empty()) return;
        // The last id in the list is the clip being built; outer clips come before it.
        unsigned int id = call.clips.back();
        const auto& records = CCDrawLog::clips();
        // A threshold of 1 switches the alpha test off, and it is the default when the id has no
        // record.
        float threshold = id >= 1 && id <= records.size() ? records[id - 1].alphaThreshold : 1.0f;
        Clip& clip = clipFor(id);
        auto add = [&](pixman_image_t* coverage, const Box& box) {
            // Adding saturates, so overlapping stencil shapes form a union. What is added is the
            // shape's coverage, not its colour.
            pixman_image_composite32(PIXMAN_OP_ADD, coverage, nullptr, clip.mask.get(), 0, 0, 0, 0, box.x0, box.y0,
                                     box.width(), box.height());
        };
        if (call.texture) {
            forEachTexturedCoverage(call, [&](pixman_image_t* texture, const Box& box, Image& mask,
                                              const ccColor4B& tint) {
                if (threshold < 1) {
                    // Only texels whose alpha passes the threshold count.
                    Image sampled = makeImage(PIXMAN_a8r8g8b8, box.width(), box.height());
                    pixman_image_composite32(PIXMAN_OP_SRC, texture, nullptr, sampled.get(), box.x0, box.y0, 0, 0,
                                             0, 0, box.width(), box.height());
                    auto* px = pixman_image_get_data(sampled.get());
                    auto* m = reinterpret_cast<uint8_t*>(pixman_image_get_data(mask.get()));
                    int mstride = pixman_image_get_stride(mask.get());
                    // With a threshold of 0.5 the limit is 127. A texel alpha of 200 under a tint
                    // alpha of 128 gives 200 × 128 / 255 = 100, so that pixel is dropped; one that
                    // passes keeps its full geometric coverage.
                    int limit = static_cast<int>(threshold * 255);
                    for (int y = 0; y < box.height(); ++y)
                        for (int x = 0; x < box.width(); ++x) {
                            int a = static_cast<int>(px[y * box.width() + x] >> 24) * tint.a / 255;
                            if (a <= limit) m[y * mstride + x] = 0;
                        }
                }
                add(mask.get(), box);
            });
            return;
        }
        // An untextured stencil has no texels to test, so its mean vertex alpha decides for the
        // whole shape.
        if (threshold < 1 && meanColour(call.vertices, 0, call.vertices.size()).a <= threshold * 255) return;
        std::vector<Pt> tris = solidTriangles(call);
        Box box = boxOf(tris, m_target.width, m_target.height);
        if (box.empty()) return;
        Image mask = coverage(tris, box);
        add(mask.get(), box);
    }

    // A draw with the HSL program: every covered pixel runs the fragment
    // maths of CCHslEffect.h on the texel the GL would sample (the texture's
    // stored colour: premultiplied for textures with alpha), and the result
    // is blended by the GL equation out = F × srcFactor + dst × dstFactor
    // on the picture's straight colour, per channel, clamped to [0, 1]; with
    // (SRC_COLOR, ONE_MINUS_SRC_ALPHA) the colour comes out squared over an
    // opaque background. The picture's alpha is composited source-over as
    // for every other draw. Coverage and clips mix the result with what was
    // there.
    void hslDraw(const CCDrawCall& call) {
        const CCHslUniforms uniforms = CCHslUniforms::fromSnapshot(call.uniforms);
        auto stateIt = state().textures.end();
        forEachTexturedCoverage(call, [&](pixman_image_t* texture, const Box& box, Image& mask, const ccColor4B&) {
            clipMask(mask.get(), box, call.clips);
            // Looked up inside the callback, because the cache entry may not exist until
            // forEachTexturedCoverage() has fetched the texture. The iterator is then kept for the
            // call's remaining pieces.
            if (stateIt == state().textures.end()) stateIt = state().textures.find(call.texture);
            bool storedPremultiplied = stateIt != state().textures.end() && stateIt->second.premultiplied;
            Image sampled = makeImage(PIXMAN_a8r8g8b8, box.width(), box.height());
            pixman_image_composite32(PIXMAN_OP_SRC, texture, nullptr, sampled.get(), box.x0, box.y0, 0, 0, 0, 0,
                                     box.width(), box.height());
            const uint32_t* px = pixman_image_get_data(sampled.get());
            const auto* m = reinterpret_cast<const uint8_t*>(pixman_image_get_data(mask.get()));
            int mstride = pixman_image_get_stride(mask.get());
            for (int y = 0; y < box.height(); ++y)
                for (int x = 0; x < box.width(); ++x) {
                    unsigned cover = m[y * mstride + x];
                    if (cover == 0) continue;
                    uint32_t t = px[y * box.width() + x];
                    float a = (t >> 24) / 255.0f;
                    float texel[4] = {((t >> 16) & 0xff) / 255.0f, ((t >> 8) & 0xff) / 255.0f, (t & 0xff) / 255.0f, a};
                    // The cached copy is premultiplied, but a texture stored with straight alpha
                    // would reach the shader straight, so the multiplication is undone. At alpha 0
                    // there is no colour to recover.
                    if (!storedPremultiplied && a > 0)
                        for (int k = 0; k < 3; ++k) texel[k] = std::min(1.0f, texel[k] / a);
                    float f[4];
                    hslFragment(texel, uniforms, f);
                    // Writes to the canvas directly; box coordinates are moved back to picture
                    // coordinates first.
                    uint32_t& dstPixel = m_bits[static_cast<size_t>(box.y0 + y) * m_target.width + box.x0 + x];
                    dstPixel = hslBlendPixel(dstPixel, f, call.blend, cover);
                }
        });
    }

    // Returns one blend factor for channel k, with f the fragment, d the canvas pixel in straight
    // colour, and index 3 the alpha in both.
    static float hslFactor(unsigned int factor, const float f[4], const float d[4], int k) {
        switch (factor) {
        case VORN_GL_ZERO: return 0;
        case VORN_GL_ONE: return 1;
        case VORN_GL_SRC_COLOR: return f[k];
        case VORN_GL_ONE_MINUS_SRC_COLOR: return 1 - f[k];
        case VORN_GL_SRC_ALPHA: return f[3];
        case VORN_GL_ONE_MINUS_SRC_ALPHA: return 1 - f[3];
        case VORN_GL_DST_COLOR: return d[k];
        case VORN_GL_ONE_MINUS_DST_COLOR: return 1 - d[k];
        case VORN_GL_DST_ALPHA: return d[3];
        case VORN_GL_ONE_MINUS_DST_ALPHA: return 1 - d[3];
        // hslBlendPixel() asks for channels 0 to 2 only, so an unlisted factor acts as 1 there.
        default: return k == 3 ? f[3] : 1;
        }
    }

    // The colour by the GL equation on the picture's straight colour; the
    // alpha as every other draw composites it (source over).
    static uint32_t hslBlendPixel(uint32_t dst, const float f[4], const ccBlendFunc& blend, unsigned cover) {
        const float da = (dst >> 24) / 255.0f;
        float d[4] = {0, 0, 0, da};
        // A fully transparent pixel has no colour to recover, so it counts as black and the
        // division by zero is avoided.
        if (da > 0) {
            d[0] = std::min(1.0f, ((dst >> 16) & 0xff) / 255.0f / da);
            d[1] = std::min(1.0f, ((dst >> 8) & 0xff) / 255.0f / da);
            d[2] = std::min(1.0f, (dst & 0xff) / 255.0f / da);
        }
        const float c = cover / 255.0f;
        // Source-over alpha, reached in proportion to coverage. Over an opaque canvas the bracket
        // is 0, so alpha stays 1 whatever the fragment's alpha is.
        const float a = da + (f[3] + da * (1 - f[3]) - da) * c;
        float out[3];
        for (int k = 0; k < 3; ++k) {
            float v = f[k] * hslFactor(blend.src, f, d, k) + d[k] * hslFactor(blend.dst, f, d, k);
            v = std::min(1.0f, std::max(0.0f, v));
            // Coverage mixes old and new after blending, not before: going from 0.2 to a blended
            // 0.6 at half coverage gives 0.4.
            out[k] = d[k] + (v - d[k]) * c;
        }
        uint32_t ai = static_cast<uint32_t>(std::lround(a * 255));
        // Returns to premultiplied form. The cap at alpha keeps rounding from breaking the rule
        // that no premultiplied channel exceeds its alpha.
        auto channel = [&](float v) { return std::min(ai, static_cast<uint32_t>(std::lround(v * a * 255))); };
        return ai << 24 | channel(out[0]) << 16 | channel(out[1]) << 8 | channel(out[2]);
    }

    void missingTexture(unsigned int name) {
        // Counts each skipped call, including stencil and HSL ones, while the log line appears
        // once per texture name.
        ++state().missingDraws;
        if (state().reportedMissing.insert(name).second)
            log("[render] texture %u has no pixels: its draws are skipped", name);
    }

    // Declaration order matters: the constructor sizes m_bits before wrapping it in m_image, and
    // on destruction the image goes before its pixels.
    CCSoftRenderer::Target m_target;
    std::vector<uint32_t> m_bits;
    Image m_image;
    std::map<unsigned int, Clip> m_clips;
};

}  // namespace

// An empty function restores the built-in source that reads live textures.
void CCSoftRenderer::setPixelSource(PixelSource source) {
    state().source = source ? std::move(source) : PixelSource(texturePixels);
    // Copies made from the previous source must go, since an entry is matched only by address and
    // layout and could be mistaken for the new source's pixels.
    state().textures.clear();
}

// The picture has the window's frame size in pixels, and the view's scales carry scene units to
// them. Without a view the default target is returned, so callers check the size before using it.
CCSoftRenderer::Target CCSoftRenderer::windowTarget() {
    Target t;
    CCGLView* view = CCDirector::sharedDirector()->getOpenGLView();
    if (!view) return t;
    t.width = static_cast<int>(std::lround(view->getFrameSize().width));
    t.height = static_cast<int>(std::lround(view->getFrameSize().height));
    t.scaleX = view->getScaleX();
    t.scaleY = view->getScaleY();
    return t;
}

void CCSoftRenderer::renderDrawLog(const Target& target, CCFrameBuffer& out) {
    // Reports an empty picture for a target without area; a Frame needs positive dimensions for
    // its canvas.
    if (target.width <= 0 || target.height <= 0) {
        out.resize(0, 0);
        return;
    }
    // A new Frame for each call means that no canvas content or clip mask carries over from an
    // earlier render.
    Frame frame(target);
    for (const CCDrawCall& call : CCDrawLog::entries()) frame.draw(call);
    frame.finish(out);
}

void CCSoftRenderer::renderRunningScene(CCFrameBuffer& out) {
    // The scene has to be drawn before the log is read; the other way round, the picture would
    // show whatever was recorded earlier.
    CCDirector::sharedDirector()->drawScene();
    renderDrawLog(windowTarget(), out);
}

// Draws a whole frame on the spot and writes it before returning. Code already running inside a
// frame should use requestScreenshot(), which waits for the next one. The result is that of the
// PNG writer.
bool CCSoftRenderer::saveScreenshot(const std::string& path) {
    Target target = windowTarget();
    if (target.width <= 0 || target.height <= 0) {
        log("[render] screenshot %s: no window", path.c_str());
        return false;
    }
    CCFrameBuffer picture;
    renderRunningScene(picture);
    return writePngFile(path, picture.width(), picture.height(), picture.rgba().data(), picture.width() * 4);
}

// Queues a screenshot for the start of the next frame. True means that the path could be opened
// and the request is queued, not that the picture has been written.
bool CCSoftRenderer::requestScreenshot(const std::string& path) {
    if (windowTarget().width <= 0) {
        log("[render] screenshot %s: no window", path.c_str());
        return false;
    }
    // Refuse at once what cannot be written; the picture replaces the file.
    FILE* probe = std::fopen(path.c_str(), "ab");
    // Append mode creates a missing file but leaves the contents of an existing one alone, so the
    // old picture stays until the new one is written.
    if (!probe) {
        log("[render] screenshot %s: cannot open for writing (%s)", path.c_str(), std::strerror(errno));
        return false;
    }
    std::fclose(probe);
    // Static, so the hook's captureless lambda can reach it after this function has returned.
    // Several requests made before the hook runs share one rendered picture.
    static std::vector<std::string> pending;
    pending.push_back(path);
    // Hooks added during a frame run from the start of the next one, before
    // its updates: the scene is then as this frame left it.
    CCDirector::sharedDirector()->addFrameStartHook("engine.render.screenshot", [] {
        // The hook comes off before the scene is drawn again below, so it runs once and is not
        // still registered during that nested drawScene().
        CCDirector::sharedDirector()->removeFrameStartHook("engine.render.screenshot");
        std::vector<std::string> paths;
        // Emptying the queue before rendering means that a path requested while the scene is being
        // drawn starts a new queue instead of being changed under the loop.
        paths.swap(pending);
        CCFrameBuffer picture;
        renderRunningScene(picture);
        for (const std::string& p : paths)
            writePngFile(p, picture.width(), picture.height(), picture.rgba().data(), picture.width() * 4);
    });
    return true;
}

// A running total over the whole process: neither a new frame nor a new pixel source resets it, so
// callers compare two readings to judge a single render.
unsigned int CCSoftRenderer::missingTextureDraws() { return state().missingDraws; }

}  // namespace engine
