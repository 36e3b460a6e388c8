// Asynchronous creation of a game armature from a 2 MB armature JSON (written
// here: 20 bones, enough movements with key frames on every bone to reach
// 2 MB) with two atlases (256x256 PNGs and their plists): from
// createFromJsonAsync to the completion step, frames stepped as the host
// would, the workers (the data manager's reader, the pool's parse, the
// texture cache's decoder) waited for between frames.
//   - "main_ms": time spent on the main thread (creation and frames);
//   - the iteration time: the whole load, start to completion.
// Peers in the same run: a bare RapidJSON parse of the same file (read and
// parse), and loading the two atlas images (decode into textures).
// BM_EngineDataLoad (the engine's read and parse of the same file into
// armature data, synchronously) shows where the rest of the time goes.
// Targets: main-thread time near zero next to the total; total at most
// 1.5x (bare parse + atlas loads).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/BenchRatio.h"
#include "core/anim/CCArmatureEx.h"
#include "core/anim/CCArmatureManager.h"
#include "core/texture/AsyncLoaderHelper.h"
#include "engine/armature/CCArmatureDataManager.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/scene/CCScene.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/image/ImageWriters.h"

using namespace engine;

namespace {

typedef std::chrono::steady_clock Clock;
const int kAsyncBones = 20;
const size_t kTargetBytes = 2u << 20;

std::string asyncBenchJson() {
    std::string bones;
    for (int i = 0; i < kAsyncBones; ++i) {
        std::string name = "b" + std::to_string(i);
        bones += std::string(i ? "," : "") + "{\"name\": \"" + name + "\", \"parent\": \"" +
                 (i % 4 == 0 ? std::string() : "b" + std::to_string(i - 1)) +
                 "\", \"displays\": [{\"type\": \"frame\", \"name\": \"f" + std::to_string(i % 8) + ".png\"}]}";
    }
    std::string movements;
    for (int m = 0; movements.size() < kTargetBytes; ++m) {
        std::string tracks;
        for (int i = 0; i < kAsyncBones; ++i) {
            std::string frames;
            for (int f = 0; f < 30; f += 3)
                frames += std::string(f ? "," : "") + "{\"frame\": " + std::to_string(f) + ", \"x\": " +
                          std::to_string((f * 7 + i) % 50) + ".5, \"y\": " + std::to_string((f * 3 + m) % 40) +
                          ".25, \"rotation\": " + std::to_string((f * 11) % 360) + ", \"opacity\": 255}";
            tracks += std::string(i ? "," : "") + "{\"name\": \"b" + std::to_string(i) + "\", \"frames\": [" +
                      frames + "]}";
        }
        movements += std::string(m ? "," : "") + "{\"name\": \"m" + std::to_string(m) +
                     "\", \"frame_count\": 30, \"loop\": true, \"bones\": [" + tracks + "]}";
    }
    return "{\"config_file_path\": [\"a0.plist\", \"a1.plist\"], \"armatures\": [{\"name\": \"big\", \"bones\": [" +
           bones + "], \"movements\": [" + movements + "]}]}";
}

std::string asyncBenchPlist(int first) {
    std::string frames;
    for (int i = 0; i < 4; ++i)
        frames += "<key>f" + std::to_string(first + i) + ".png</key><dict><key>frame</key><string>{{" +
                  std::to_string(i * 64) + ",0},{64,64}}</string><key>offset</key><string>{0,0}</string>"
                  "<key>rotated</key><false/><key>sourceSize</key><string>{64,64}</string></dict>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
           "</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>\n";
}

// The files, the director and the services, set up once.
struct AsyncBenchWorld {
    std::string dir, config, png0, png1;
    bool ok = false;

    AsyncBenchWorld() {
        char temp[] = "/tmp/vorn_bench_armature_asyncXXXXXX";
        if (!mkdtemp(temp)) return;
        dir = temp;
        config = dir + "/big.json";
        std::ofstream(config) << asyncBenchJson();
        std::ofstream(dir + "/a0.plist") << asyncBenchPlist(0);
        std::ofstream(dir + "/a1.plist") << asyncBenchPlist(4);
        png0 = dir + "/a0.png";
        png1 = dir + "/a1.png";
        std::vector<unsigned char> pixels(256 * 256 * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 31 + (i >> 10));
        std::string png = vorn_test::encodePng8(256, 256, 4, pixels.data());
        std::ofstream(png0, std::ios::binary) << png;
        std::ofstream(png1, std::ios::binary) << png;
        CCGLView* view = CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        CCDirector* director = CCDirector::sharedDirector();
        director->setOpenGLView(view);
        director->setAnimationInterval(1.0 / 60);
        director->runWithScene(CCScene::create());
        director->stepFrame(1 / 60.f);
        CCArmatureManager::getInstance();
        ok = true;
    }
    ~AsyncBenchWorld() {
        CCArmatureDataManager::purge();
        CCArmatureEx::stopAsyncThread();
        AsyncLoaderHelper::purgeInstance();
        CCDirector::sharedDirector()->purgeDirector();
        CCGLView::purgeSharedView();
        PoolManager::drainBottom();
        for (const char* f : {"/big.json", "/a0.plist", "/a1.plist", "/a0.png", "/a1.png"})
            std::remove((dir + f).c_str());
        rmdir(dir.c_str());
    }
    // Nothing cached: the next load reads, parses and decodes everything.
    void forget() {
        CCArmatureDataManager::sharedArmatureDataManager()->removeArmatureFileInfo(config);
        CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
        CCTextureCache::sharedTextureCache()->removeAllTextures();
    }
    static void waitWorkers() {
        CCArmatureDataManager::sharedArmatureDataManager()->waitForWorkerIdle(60);
        CCArmatureEx::waitForParsesIdle(60);
        CCTextureCache::sharedTextureCache()->waitForPendingDecodes(60);
    }
};

AsyncBenchWorld& asyncWorld() {
    static AsyncBenchWorld* world = new AsyncBenchWorld();  // torn down by main
    return *world;
}

void BM_ArmatureAsyncLoad(benchmark::State& state) {
    AsyncBenchWorld& w = asyncWorld();
    if (!w.ok) {
        state.SkipWithError("bench files or director not set up");
        return;
    }
    CCDirector* director = CCDirector::sharedDirector();
    double mainSeconds = 0;
    long frames = 0;
    for (auto _ : state) {
        w.forget();
        Clock::time_point start = Clock::now();
        CCArmatureEx* a = CCArmatureEx::createFromJsonAsync("big", w.config.c_str());
        a->retain();
        mainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        int guard = 0;
        while (!a->isLoaded() && guard++ < 10000) {
            AsyncBenchWorld::waitWorkers();
            Clock::time_point f = Clock::now();
            director->stepFrame(1 / 60.f);
            mainSeconds += std::chrono::duration<double>(Clock::now() - f).count();
            ++frames;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (a->getLoadResult() != 0 || a->getBones().size() != kAsyncBones) state.SkipWithError("load failed");
        a->release();
        PoolManager::drainBottom();
    }
    state.counters["main_ms"] =
        benchmark::Counter(mainSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    std::ifstream in(w.config, std::ios::binary | std::ios::ate);
    state.counters["json_MB"] = static_cast<double>(in.tellg()) / (1 << 20);
}
BENCHMARK(BM_ArmatureAsyncLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareJsonParse(benchmark::State& state) {
    AsyncBenchWorld& w = asyncWorld();
    for (auto _ : state) {
        std::string bytes;
        CCFileUtils::sharedFileUtils()->readFile(w.config, &bytes);
        rapidjson::Document document;
        document.Parse(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// For the breakdown: the engine's own read and parse of the file into
// armature data (what the data manager's worker does), synchronously.
void BM_EngineDataLoad(benchmark::State& state) {
    AsyncBenchWorld& w = asyncWorld();
    CCArmatureDataManager* manager = CCArmatureDataManager::sharedArmatureDataManager();
    for (auto _ : state) {
        manager->removeArmatureFileInfo(w.config);
        benchmark::DoNotOptimize(manager->addArmatureFileInfo(w.config));
    }
}
BENCHMARK(BM_EngineDataLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AtlasImageLoads(benchmark::State& state) {
    AsyncBenchWorld& w = asyncWorld();
    for (auto _ : state) {
        CCTextureCache::sharedTextureCache()->removeAllTextures();
        benchmark::DoNotOptimize(CCTextureCache::sharedTextureCache()->addImage(w.png0));
        benchmark::DoNotOptimize(CCTextureCache::sharedTextureCache()->addImage(w.png1));
    }
}
BENCHMARK(BM_AtlasImageLoads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    int rc = vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        if (r.has("BM_ArmatureAsyncLoad/min_time:2.000/manual_time") || r.has("BM_ArmatureAsyncLoad")) {
            std::string load = r.has("BM_ArmatureAsyncLoad") ? "BM_ArmatureAsyncLoad"
                                                             : "BM_ArmatureAsyncLoad/min_time:2.000/manual_time";
            double parse = r.time(r.has("BM_BareJsonParse") ? "BM_BareJsonParse" : "BM_BareJsonParse/min_time:2.000");
            double atlas =
                r.time(r.has("BM_AtlasImageLoads") ? "BM_AtlasImageLoads" : "BM_AtlasImageLoads/min_time:2.000");
            if (parse + atlas > 0)
                std::printf("asynchronous load / (bare parse + atlas loads) = %.2fx (target at most 1.5)\n",
                            r.time(load) / (parse + atlas));
        }
    });
    delete &asyncWorld();
    return rc;
}
