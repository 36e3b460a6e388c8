// One director frame (scheduler tick with the action manager, visit of the
// scene, pool drain) over a scene of N nodes, one in five running an action
// (10,000 nodes with 2,000 running actions is the reference size): mostly
// moves back and forth, one in ten of them fades instead. The
// 2,500 / 5,000 / 10,000 runs show how the cost grows with the node count.
// Target: linear — each doubling of the scene costs about 2x (1.6x to 2.4x).
#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "engine/actions/CCFadeTo.h"
#include "engine/actions/CCMoveBy.h"
#include "engine/actions/CCRepeatForever.h"
#include "engine/actions/CCSequence.h"
#include "engine/actions/CCActionManager.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/scene/CCNodeRGBA.h"
#include "engine/scene/CCScene.h"

using namespace engine;

namespace {

// 100 groups of N/100 nodes (the group and its leaves); every fifth leaf
// runs a forever action.
CCScene* buildScene(int nodes) {
    CCScene* scene = CCScene::create();
    const int groups = 100, perGroup = nodes / groups - 1;
    for (int g = 0; g < groups; ++g) {
        CCNode* group = CCNode::create();
        group->setPosition(static_cast<float>(g * 9), static_cast<float>(g * 6));
        scene->addChild(group, g % 3);
        for (int i = 0; i < perGroup; ++i) {
            CCNodeRGBA* leaf = CCNodeRGBA::create();
            leaf->setContentSize(CCSize(10, 10));
            leaf->setPosition(static_cast<float>(i % 50), static_cast<float>(i / 50));
            leaf->setRotation(static_cast<float>(i % 7));
            group->addChild(leaf, i % 5);
            if (i % 5 != 0) continue;
            CCMoveBy* go = CCMoveBy::create(1, ccp(10, 0));
            leaf->runAction(CCRepeatForever::create(
                i % 50 == 0 ? CCSequence::create({CCFadeTo::create(0.5f, 0), CCFadeTo::create(0.5f, 255)})
                            : CCSequence::create({go, go->reverse()})));
        }
    }
    return scene;
}

void BM_Frame(benchmark::State& state) {
    CCDirector* director = CCDirector::sharedDirector();
    CCGLView* view = CCGLView::sharedOpenGLView();
    view->setFrameSize(960, 640);
    director->setOpenGLView(view);
    director->runWithScene(buildScene(static_cast<int>(state.range(0))));
    director->stepFrame(1 / 60.f);  // the scene enters
    state.counters["actions"] = director->getActionManager()->numberOfRunningActions();
    for (auto _ : state) director->stepFrame(1 / 60.f);
    state.counters["ns/node"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
    director->purgeDirector();
    CCGLView::purgeSharedView();
    PoolManager::drainBottom();
}
BENCHMARK(BM_Frame)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_Frame/5000", "BM_Frame/2500", "frame 5,000 nodes / 2,500 nodes", "about 2, linear");
        r.printRatio("BM_Frame/10000", "BM_Frame/5000", "frame 10,000 nodes / 5,000 nodes", "about 2, linear");
    });
}
