// One director frame (the armatures' own updates in the scheduler tick, the
// visit of the scene, the pool drain) over N armatures of 20 bones each, all
// playing the same looping 30-frame movement with key frames on every bone
// and a frame event every 10 frames. Reported per armature; the 100 / 200 /
// 400 runs show how the cost grows (200 is the reference size).
// Peer: the same node count without the armature runtime (N groups of 20
// coloured nodes, each moved, turned and faded by a hand-written per-frame
// update), the floor any skeletal runtime pays for moving and visiting its
// nodes.
// BM_ArmatureExFrame: the same frame over the game's armature (CCArmatureEx).
// Targets: linear — each doubling costs about 2x (1.6x to 2.4x); armature /
// bare nodes at most 4x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/BenchRatio.h"
#include "core/anim/CCArmatureEx.h"
#include "core/anim/CCArmatureManager.h"
#include "engine/armature/CCArmature.h"
#include "engine/armature/CCArmatureAnimation.h"
#include "engine/armature/CCArmatureDataManager.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/scene/CCNodeRGBA.h"
#include "engine/scene/CCScene.h"

using namespace engine;

namespace {

const int kBones = 20;

// 5 root bones, each with a chain of 3 below it.
std::string armatureJson() {
    std::string bones, tracks;
    for (int i = 0; i < kBones; ++i) {
        std::string name = "b" + std::to_string(i);
        std::string parent = i % 4 == 0 ? "" : "b" + std::to_string(i - 1);
        bones += std::string(i ? "," : "") + "{\"name\": \"" + name + "\", \"parent\": \"" + parent +
                 "\", \"z\": " + std::to_string((i * 7) % 5) + ", \"displays\": [{\"type\": \"frame\", \"name\": \"" +
                 name + ".png\"}, {\"type\": \"frame\", \"name\": \"" + name + "b.png\"}]}";
        tracks += std::string(i ? "," : "") + "{\"name\": \"" + name + "\", \"frames\": [" +
                  "{\"frame\": 0, \"x\": 0, \"y\": 0, \"rotation\": 0}," +
                  "{\"frame\": 10, \"x\": 5, \"y\": 2, \"rotation\": 30, \"opacity\": 200, \"display_index\": 1}," +
                  "{\"frame\": 20, \"x\": -5, \"y\": 4, \"rotation\": -30, \"scale_x\": 1.2, \"display_index\": 0}," +
                  "{\"frame\": 29, \"x\": 0, \"y\": 0, \"rotation\": 0}]}";
    }
    return "{\"armatures\": [{\"name\": \"bench\", \"bones\": [" + bones +
           "], \"movements\": [{\"name\": \"loop\", \"frame_count\": 30, \"loop\": true, \"bones\": [" + tracks +
           "], \"events\": [{\"frame\": 0, \"bone\": \"b0\", \"name\": \"e\"}, {\"frame\": 10, \"bone\": \"b4\", "
           "\"name\": \"e\"}, {\"frame\": 20, \"bone\": \"b8\", \"name\": \"e\"}]}]}]}";
}

class EventSink : public CCObject {
public:
    void onFrame(CCBone*, const char*, int, int) { ++events; }
    long events = 0;
};

void startDirector(CCScene* scene) {
    CCDirector* director = CCDirector::sharedDirector();
    CCGLView* view = CCGLView::sharedOpenGLView();
    view->setFrameSize(960, 640);
    director->setOpenGLView(view);
    director->runWithScene(scene);
    director->stepFrame(1 / 60.f);  // the scene enters
}

void stopDirector() {
    CCDirector::sharedDirector()->purgeDirector();
    CCGLView::purgeSharedView();
    PoolManager::drainBottom();
}

void perItem(benchmark::State& state) {
    state.counters["time/armature"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <bool kGame>
void armatureFrame(benchmark::State& state) {
    char dir[] = "/tmp/vorn_bench_armatureXXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string file = std::string(dir) + "/bench.json";
    std::ofstream(file) << armatureJson();
    if (!CCArmatureDataManager::sharedArmatureDataManager()->addArmatureFileInfo(file)) {
        state.SkipWithError("armature data refused");
        return;
    }
    EventSink* sink = new EventSink();
    CCScene* scene = CCScene::create();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        CCArmature* a = kGame ? CCArmatureEx::create("bench") : CCArmature::create("bench");
        a->setPosition(static_cast<float>((i % 20) * 48), static_cast<float>((i / 20) * 30));
        a->getAnimation()->setFrameEventCallFunc(sink, VORN_FRAME_EVENT(EventSink::onFrame));
        a->getAnimation()->play("loop");
        a->getAnimation()->gotoAndPlay(i % 30);  // not all in step
        scene->addChild(a);
    }
    startDirector(scene);
    for (auto _ : state) CCDirector::sharedDirector()->stepFrame(1 / 60.f);
    perItem(state);
    state.counters["events/frame"] = static_cast<double>(sink->events) / static_cast<double>(state.iterations() + 1);
    stopDirector();
    sink->release();
    CCArmatureDataManager::purge();
    std::remove(file.c_str());
    rmdir(dir);
}
void BM_ArmatureFrame(benchmark::State& state) { armatureFrame<false>(state); }
BENCHMARK(BM_ArmatureFrame)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

// The game's armature (its script-event callback attached, advanced by the
// engine's own update until an interval change).
void BM_ArmatureExFrame(benchmark::State& state) {
    CCArmatureManager::getInstance();
    armatureFrame<true>(state);
    CCArmatureEx::stopAsyncThread();
}
BENCHMARK(BM_ArmatureExFrame)->Arg(200)->Unit(benchmark::kMicrosecond);

// The peer: the same nodes moved by hand.
class BareGroup : public CCNodeRGBA {
public:
    void update(float) override {
        m_frame = (m_frame + 1) % 30;
        float t = static_cast<float>(m_frame) / 29.0f;
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            CCNodeRGBA* n = m_nodes[i];
            n->setPosition(CCPoint(5 * std::sin(t * 6.28f), 2 * t));
            n->setRotation(30 * std::sin(t * 6.28f));
            n->setScaleX(1 + 0.2f * t);
            n->setOpacity(static_cast<uint8_t>(200 + 55 * t));
        }
    }
    std::vector<CCNodeRGBA*> m_nodes;
    int m_frame = 0;
};

void BM_BareNodesFrame(benchmark::State& state) {
    CCScene* scene = CCScene::create();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        BareGroup* g = new BareGroup();
        g->init();
        g->setPosition(static_cast<float>((i % 20) * 48), static_cast<float>((i / 20) * 30));
        CCNode* parent = g;
        for (int b = 0; b < kBones; ++b) {
            CCNodeRGBA* node = CCNodeRGBA::create();
            node->setCascadeOpacityEnabled(true);
            CCNodeRGBA* leaf = CCNodeRGBA::create();  // the display
            node->addChild(leaf);
            (b % 4 == 0 ? static_cast<CCNode*>(g) : parent)->addChild(node, (b * 7) % 5);
            parent = node;
            g->m_nodes.push_back(node);
        }
        scene->addChild(g);
        g->release();
        g->scheduleUpdate();
    }
    startDirector(scene);
    for (auto _ : state) CCDirector::sharedDirector()->stepFrame(1 / 60.f);
    perItem(state);
    stopDirector();
}
BENCHMARK(BM_BareNodesFrame)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_ArmatureFrame/200", "BM_ArmatureFrame/100", "armature frame 200 / 100 armatures",
                     "about 2, linear");
        r.printRatio("BM_ArmatureFrame/400", "BM_ArmatureFrame/200", "armature frame 400 / 200 armatures",
                     "about 2, linear");
        r.printRatio("BM_ArmatureExFrame/200", "BM_ArmatureFrame/200", "200 game armatures / 200 engine armatures",
                     "about 1");
        r.printRatio("BM_ArmatureFrame/200", "BM_BareNodesFrame/200",
                     "200 armatures / the same nodes moved by hand", "at most 4");
    });
}
