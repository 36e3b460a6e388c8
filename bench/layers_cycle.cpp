// Screen layers and a busy scene frame.
//
// BM_LayerCycle: one cycle opens a screen layer (CCSNormalLayer) read from a
// layout of 500 widgets (a file the benchmark writes: a root panel and
// panels of buttons, image views, check boxes, labels, loading bars and
// sliders), shows it for one frame on the running scene and closes it
// (removed, the frame's autoreleased objects drained). 100 cycles; the live
// object count after them must equal the count before (counters "live
// before", "live after"; the run fails otherwise).
// Peer: none for the cycle itself; its time is reported per cycle.
//
// BM_SceneFrame<true>: one frame (director step: updates and visit into the
// draw log, then the headless render of that log) of a 960×640 scene with 10
// particle systems of 500 particles each, filled up; BM_SceneFrame<false>,
// the peer: the same frame with 10 sprites in their place.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "bench/BenchRatio.h"
#include "bench/BenchTextures.h"
#include "core/ui/CCSModelLayer.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCClock.h"
#include "engine/base/CCObject.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/gui/Widget.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/render/CCSoftRenderer.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCSprite.h"
#include "engine/textures/CCTexture2D.h"

using namespace engine;

namespace {

const int kCycleWidgets = 500;
const int kCycles = 100;

std::string cycleWidgetOptions(const std::string& name, int i) {
    return "\"name\":\"" + name + "\",\"tag\":" + std::to_string(i) + ",\"x\":" + std::to_string((i * 13) % 900) +
           ",\"y\":" + std::to_string((i * 7) % 600) +
           ",\"width\":40,\"height\":20,\"touchAble\":true,\"opacity\":230,\"colorR\":200,\"colorG\":180,"
           "\"colorB\":160";
}

// A root panel and 19 panels of 25 or 26 widgets: 500 widgets in all.
std::string cycleLayoutJson() {
    static const char* kKinds[] = {"Button", "ImageView", "CheckBox", "Label", "LoadingBar", "Slider"};
    std::string groups;
    int id = 1;
    for (int g = 0; g < 19; ++g) {
        std::string leaves;
        for (int l = 0; l < 25 + (g < 5 ? 1 : 0); ++l, ++id) {
            const std::string kind = kKinds[id % 6];
            std::string extra = kind == "LoadingBar" ? ",\"percent\":40" : kind == "Label" ? ",\"text\":\"w\"" : "";
            leaves += std::string(leaves.empty() ? "" : ",") + "{\"classname\":\"" + kind + "\",\"options\":{" +
                      cycleWidgetOptions("w" + std::to_string(id), id) + extra + "},\"children\":[]}";
        }
        groups += std::string(groups.empty() ? "" : ",") + "{\"classname\":\"Panel\",\"options\":{" +
                  cycleWidgetOptions("g" + std::to_string(g), id) + "},\"children\":[" + leaves + "]}";
        ++id;
    }
    return "{\"version\":\"1.0.0.0\",\"designWidth\":960,\"designHeight\":640,\"widgetTree\":"
           "{\"classname\":\"Panel\",\"options\":{\"name\":\"root\",\"width\":960,\"height\":640},\"children\":[" +
           groups + "]}}";
}

int cycleWidgetCount(CCNode* node) {
    int n = dynamic_cast<Widget*>(node) ? 1 : 0;
    for (CCNode* c : node->getChildren()) n += cycleWidgetCount(c);
    return n;
}

struct CycleLayoutFile {
    CycleLayoutFile() {
        char dir[] = "/tmp/vorn-layers-bench-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        folder = dir;
        path = folder + "/screen.json";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        const std::string json = cycleLayoutJson();
        std::fwrite(json.data(), 1, json.size(), f);
        std::fclose(f);
    }
    ~CycleLayoutFile() {
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    std::string folder, path;
};

void cycleWindow() {
    CCGLView* view = CCGLView::sharedOpenGLView();
    view->setFrameSize(960, 640);
    CCDirector::sharedDirector()->setOpenGLView(view);
}

void cycleTearDown() {
    CCDirector::sharedDirector()->purgeDirector();
    CCGLView::purgeSharedView();
    PoolManager::drainBottom();
}

// Open, show for a frame, close. False when the layer could not be read.
bool cycleOnce(CCScene* scene, const std::string& path) {
    CCSNormalLayer* layer = CCSNormalLayer::create(path.c_str());
    if (!layer) return false;
    scene->addChild(layer, 10);
    CCDirector::sharedDirector()->stepFrame(1 / 60.f);
    layer->removeFromParentAndCleanup(true);
    PoolManager::drainBottom();
    return true;
}

void BM_LayerCycle(benchmark::State& state) {
    CycleLayoutFile file;
    cycleWindow();
    CCDirector* director = CCDirector::sharedDirector();
    CCScene* scene = CCScene::create();
    director->runWithScene(scene);
    director->stepFrame(1 / 60.f);
    {
        CCSNormalLayer* check = CCSNormalLayer::create(file.path.c_str());
        if (!check || !check->getRootWidget() || cycleWidgetCount(check->getRootWidget()) != kCycleWidgets) {
            state.SkipWithError("the layout did not build 500 widgets");
            cycleTearDown();
            return;
        }
    }
    PoolManager::drainBottom();
    // A first cycle fills the caches a layer read leaves behind for the next.
    cycleOnce(scene, file.path);
    const long before = CCObject::liveCount();
    bool read = true;
    for (auto _ : state) read = cycleOnce(scene, file.path) && read;
    const long after = CCObject::liveCount();
    state.counters["live before"] = double(before);
    state.counters["live after"] = double(after);
    state.counters["widgets"] = kCycleWidgets;
    if (!read) state.SkipWithError("a layer could not be read");
    else if (after != before) state.SkipWithError("objects were left alive by the cycles");
    cycleTearDown();
}
BENCHMARK(BM_LayerCycle)->Unit(benchmark::kMicrosecond)->Iterations(kCycles)->Repetitions(5);

template <bool kParticles>
void BM_SceneFrame(benchmark::State& state) {
    Random::seed(42);
    cycleWindow();
    CCDirector* director = CCDirector::sharedDirector();
    CCTexture2D* texture = benchGradientTexture(32, 32);
    CCScene* scene = CCScene::create();
    int particles = 0;
    for (int k = 0; k < 10; ++k) {
        const CCPoint at(float(96 + 192 * (k % 5)), float(k < 5 ? 200 : 440));
        if (kParticles) {
            CCParticleSystemQuad* system = CCParticleSystemQuad::createWithTotalParticles(500);
            system->setTextureWithRect(texture, CCRect(0, 0, 32, 32));
            system->setRandomSeed(7 + k);
            system->setEmissionRate(600);
            system->setLife(1.0f);
            system->setLifeVar(0.2f);
            system->setSpeed(80);
            system->setSpeedVar(40);
            system->setAngleVar(180);
            system->setStartSize(16);
            system->setStartColor(ccc4f(1, 1, 1, 1));
            system->setPosition(at);
            scene->addChild(system);
        } else {
            CCSprite* sprite = CCSprite::createWithTexture(texture);
            sprite->setPosition(at);
            scene->addChild(sprite);
        }
    }
    director->runWithScene(scene);
    for (int i = 0; i < 90; ++i) director->stepFrame(1 / 60.f);  // the systems fill up
    if (kParticles)
        for (CCNode* child : scene->getChildren())
            if (CCParticleSystem* system = dynamic_cast<CCParticleSystem*>(child))
                particles += int(system->getParticleCount());
    CCFrameBuffer picture;
    const CCSoftRenderer::Target target = CCSoftRenderer::windowTarget();
    for (auto _ : state) {
        director->stepFrame(1 / 60.f);
        CCSoftRenderer::renderDrawLog(target, picture);
        benchmark::DoNotOptimize(picture.rgba().data());
    }
    state.counters["particles"] = double(particles);
    cycleTearDown();
    texture->release();
}
BENCHMARK_TEMPLATE(BM_SceneFrame, true)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_SceneFrame, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_SceneFrame<true>", "BM_SceneFrame<false>",
                     "10 particle systems of 500 / 10 sprites, one frame", "reported");
    });
}
