// Background decoding through the texture cache: 200 PNGs of 256 x 256
// RGBA, from the first request to the last completion (delivered by frames
// stepped back to back), against decoding the same files with libpng
// directly on one thread (file read + png_image to RGBA, each image kept
// in its own buffer until the end of the pass, as the cache keeps its
// textures). The engine's image loader alone is measured too, to split the
// ratio between decoding and the cache's own work.
// Target: cache / libpng <= 1.1x. Also prints the bytes the cache accounts
// for (its summary line) against the sum of width x height x 4.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/platform/CCImage.h"
#include "engine/scene/CCScene.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/image/ImageWriters.h"

namespace {

const int kFiles = 200;
const int kSide = 256;

struct Files {
    std::string dir;
    std::vector<std::string> paths;
    Files() {
        char tmpl[] = "/tmp/vorn_texbench_XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<unsigned char> px(size_t(kSide) * kSide * 4);
        uint32_t seed = 12345;
        for (int f = 0; f < kFiles; ++f) {
            // Gradients with some noise: compresses like real art, not like a flat fill.
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    unsigned char* p = &px[(size_t(y) * kSide + x) * 4];
                    p[0] = static_cast<unsigned char>(x + f);
                    p[1] = static_cast<unsigned char>(y * 2 + (seed >> 29));
                    p[2] = static_cast<unsigned char>((x ^ y) + f * 3);
                    p[3] = static_cast<unsigned char>(x < 32 ? 128 + (seed >> 28) : 255);
                }
            std::string bytes = vorn_test::encodePng8(kSide, kSide, 4, px.data());
            std::string path = dir + "/t" + std::to_string(f) + ".png";
            FILE* out = std::fopen(path.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
            paths.push_back(path);
        }
    }
    ~Files() {
        for (const std::string& p : paths) std::remove(p.c_str());
        rmdir(dir.c_str());
    }
};

Files& files() {
    static Files f;
    return f;
}

void startDirector() {
    engine::CCDirector* d = engine::CCDirector::sharedDirector();
    if (d->getRunningScene()) return;
    engine::CCGLView* view = engine::CCGLView::sharedOpenGLView();
    view->setFrameSize(960, 640);
    d->setOpenGLView(view);
    d->runWithScene(engine::CCScene::create());
}

void BM_TextureCacheBackground(benchmark::State& state) {
    Files& f = files();
    startDirector();
    engine::CCDirector* d = engine::CCDirector::sharedDirector();
    engine::CCTextureCache* cache = engine::CCTextureCache::sharedTextureCache();
    for (auto _ : state) {
        int done = 0, failed = 0;
        for (const std::string& p : f.paths)
            cache->addImageAsync(p, [&](engine::CCTexture2D* t, const std::string&) {
                ++done;
                if (!t) ++failed;
            });
        while (done < kFiles) {
            d->stepFrame(1.0f / 60);
            if (done < kFiles) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (failed) state.SkipWithError("a decode failed");
        state.PauseTiming();
        cache->removeAllTextures();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_TextureCacheBackground)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Like the cache, the peer keeps every decoded image until the end of the
// pass (a fresh buffer per image), so both pay for the memory they keep.
void BM_LibpngOneThread(benchmark::State& state) {
    Files& f = files();
    std::vector<std::vector<unsigned char>> kept(f.paths.size());
    std::string bytes;
    for (auto _ : state) {
        for (size_t i = 0; i < f.paths.size(); ++i) {
            const std::string& p = f.paths[i];
            std::vector<unsigned char>& pixels = kept[i];
            FILE* in = std::fopen(p.c_str(), "rb");
            std::fseek(in, 0, SEEK_END);
            long n = std::ftell(in);
            std::fseek(in, 0, SEEK_SET);
            bytes.resize(size_t(n));
            if (std::fread(&bytes[0], 1, size_t(n), in) != size_t(n)) state.SkipWithError("read");
            std::fclose(in);
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) state.SkipWithError("png");
            image.format = PNG_FORMAT_RGBA;
            pixels.resize(PNG_IMAGE_SIZE(image));
            if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) state.SkipWithError("png");
            benchmark::DoNotOptimize(pixels.data());
        }
        state.PauseTiming();
        for (std::vector<unsigned char>& k : kept) std::vector<unsigned char>().swap(k);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_LibpngOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The engine's image loader alone on one thread (what the decode thread
// runs before the pixel conversion), to split the ratio.
void BM_EngineImageOneThread(benchmark::State& state) {
    Files& f = files();
    for (auto _ : state) {
        for (const std::string& p : f.paths) {
            engine::CCImage image;
            if (!image.initWithImageFile(p)) state.SkipWithError("decode");
            benchmark::DoNotOptimize(image.getData());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_EngineImageOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void reportMemory() {
    Files& f = files();
    startDirector();
    engine::CCTextureCache* cache = engine::CCTextureCache::sharedTextureCache();
    cache->removeAllTextures();
    uint64_t sum = 0;
    for (const std::string& p : f.paths) {
        engine::CCTexture2D* t = cache->addImage(p);
        if (t) sum += uint64_t(t->getPixelsWide()) * uint64_t(t->getPixelsHigh()) * 4;
    }
    engine::LogCapture::start();
    engine::LogCapture::setEcho(false);
    cache->dumpCachedTextureInfo();
    std::string summary;
    for (const engine::LogLine& l : engine::LogCapture::lines())
        if (l.text.rfind("CCTextureCache:", 0) == 0) summary = l.text;
    engine::LogCapture::stop();
    engine::LogCapture::setEcho(true);
    std::printf("memory: %s; sum of w x h x 4 = %" PRIu64 " bytes (%s)\n", summary.c_str(), sum,
                cache->totalBytes() == sum ? "equal" : "DIFFERENT");
    cache->removeAllTextures();
}

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_TextureCacheBackground", "BM_LibpngOneThread",
                     "texture cache background decode / libpng one thread", "<= 1.1x");
        r.printRatio("BM_EngineImageOneThread", "BM_LibpngOneThread", "engine image loader / libpng one thread",
                     "for information");
        reportMemory();
        engine::CCDirector::sharedDirector()->purgeDirector();
    });
}
