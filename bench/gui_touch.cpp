// One tap (began and ended) through a touch group hosting 2,000 widgets:
// 40 panels of 50 touch-enabled widgets in a grid, the tapped widget under
// all the others in drawing order; beside it the same tap through the
// touch dispatcher to one plain layer that claims by its hit test, and a
// move of a touch a widget holds.
// Target: the tree search is linear in the widgets; a tap over 2,000
// widgets costs at most a few microseconds per hundred widgets (the ratio to
// the plain layer stays under 500).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchRatio.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouch.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/gui/Layout.h"
#include "engine/gui/TouchGroup.h"
#include "engine/gui/Widget.h"
#include "engine/scene/CCLayer.h"

using namespace engine;

namespace {

const int kGuiPanels = 40;
const int kGuiWidgetsPerPanel = 50;

class GuiTapCounter : public CCObject {
public:
    void onClick(CCObject*) { ++clicks; }
    long clicks = 0;
};

struct GuiTree {
    GuiTree() {
        group = TouchGroup::create();
        group->retain();
        group->getRootWidget()->setSize(CCSize(960, 640));
        // Panel 0 holds the tapped widget and is drawn first (under the rest).
        for (int p = 0; p < kGuiPanels; ++p) {
            Layout* panel = Layout::create();
            panel->setSize(CCSize(960, 640));
            group->addWidget(panel);
            for (int i = 0; i < kGuiWidgetsPerPanel; ++i) {
                Widget* w = Widget::create();
                w->setSize(CCSize(18, 12));
                w->setPosition(CCPoint(20.0f * (i % 10) + 100 + 200 * (p % 4), 14.0f * (i / 10) + 100 + 80 * (p / 4)));
                w->setTouchEnabled(true);
                panel->addChild(w);
                if (p == 0 && i == 0) {
                    w->addClickEventListener(&counter, clickeventselector(GuiTapCounter::onClick));
                    target = w->getPosition();
                }
            }
        }
        group->registerWithTouchDispatcher();
        PoolManager::drainBottom();
    }
    ~GuiTree() {
        group->unregisterWithTouchDispatcher();
        group->release();
        PoolManager::drainBottom();
    }
    TouchGroup* group = nullptr;
    GuiTapCounter counter;
    CCPoint target;
};

// The peer: one layer that claims touches inside its box.
class GuiPeerLayer : public CCLayer {
public:
    bool ccTouchBegan(CCTouch* t, CCEvent*) override { return hitTest(t->getLocation()); }
    void ccTouchEnded(CCTouch* t, CCEvent*) override {
        if (hitTest(t->getLocation())) ++taps;
    }
    long taps = 0;
};

void BM_GuiTapTree2000(benchmark::State& state) {
    GuiTree tree;
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    for (auto _ : state) {
        d->injectTouch(CCTOUCHBEGAN, 1, tree.target.x, tree.target.y);
        d->injectTouch(CCTOUCHENDED, 1, tree.target.x, tree.target.y);
        PoolManager::drainBottom();  // the frame's end: kept references go
    }
    if (tree.counter.clicks != static_cast<long>(state.iterations())) state.SkipWithError("a tap was lost");
}
BENCHMARK(BM_GuiTapTree2000);

void BM_GuiTapPlainLayer(benchmark::State& state) {
    GuiPeerLayer* layer = new GuiPeerLayer();
    layer->init();
    layer->setContentSize(CCSize(100, 100));
    layer->setPosition(CCPoint(50, 50));
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->addTargetedDelegate(layer, 0, true);
    for (auto _ : state) {
        d->injectTouch(CCTOUCHBEGAN, 1, 100, 100);
        d->injectTouch(CCTOUCHENDED, 1, 100, 100);
        PoolManager::drainBottom();
    }
    if (layer->taps != static_cast<long>(state.iterations())) state.SkipWithError("a tap was lost");
    d->removeDelegate(layer);
    layer->release();
    PoolManager::drainBottom();
}
BENCHMARK(BM_GuiTapPlainLayer);

void BM_GuiHeldMoveTree2000(benchmark::State& state) {
    GuiTree tree;
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->injectTouch(CCTOUCHBEGAN, 1, tree.target.x, tree.target.y);
    float dx = 0;
    for (auto _ : state) {
        dx = dx > 4 ? 0 : dx + 1;
        d->injectTouch(CCTOUCHMOVED, 1, tree.target.x + dx, tree.target.y);
        PoolManager::drainBottom();
    }
    d->injectTouch(CCTOUCHENDED, 1, tree.target.x, tree.target.y);
    PoolManager::drainBottom();
}
BENCHMARK(BM_GuiHeldMoveTree2000);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_GuiTapTree2000", "BM_GuiTapPlainLayer", "tap through 2000 widgets / tap to one layer",
                     "below 500");
        r.printRatio("BM_GuiHeldMoveTree2000", "BM_GuiTapPlainLayer", "held move in the tree / tap to one layer",
                     "below 5");
    });
}
