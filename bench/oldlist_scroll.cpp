// One frame of a scrolling virtual list: a 200×200 list of six 40-unit cells
// over 100, 10,000 and 100,000 data items scrolled by 23 units per frame,
// back and forth from end to end (each rebind runs a native bind handler).
// Beside it, the peer measured in the same run: the engine's scroll view
// holding 100 real rows, moved by the same 23 units per frame; and the
// reload of a 100,000-item list.
// Target: the cost per frame does not grow with the length (100,000 items at
// most 1.2× the cost at 100).
#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "core/ui/OldUIListView.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/gui/Layout.h"
#include "engine/gui/ScrollView.h"

using namespace engine;

namespace {

class OldListBenchBinder : public CCObject {
public:
    void bind(CCObject*) {
        list->setUpdateSuccess(true);
        last = list->getUpdateDataIndex();
    }
    OldUIListView* list = nullptr;
    int last = 0;
};

struct OldListBenchList {
    explicit OldListBenchList(int length) {
        list = OldUIListView::create();
        list->retain();
        list->setSize(CCSize(200, 200));
        binder.list = list;
        list->addInitChildEvent(&binder, listchildeventselector(OldListBenchBinder::bind));
        list->addUpdateChildEvent(&binder, listchildeventselector(OldListBenchBinder::bind));
        for (int i = 0; i < 6; ++i) {
            Layout* c = Layout::create();
            c->setSize(CCSize(200, 40));
            c->setPosition(CCPoint(0, 160 - 40.0f * i));
            list->addListItem(c);
        }
        list->initChildWithDataLength(length);
        PoolManager::drainBottom();
    }
    ~OldListBenchList() {
        list->release();
        PoolManager::drainBottom();
    }
    OldUIListView* list = nullptr;
    OldListBenchBinder binder;
};

void BM_OldListScroll(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    OldListBenchList l(length);
    float step = 23;
    for (auto _ : state) {
        if (step > 0 && l.list->getShowEnd() >= length - 1) step = -23;
        else if (step < 0 && l.list->getShowStart() <= 0) step = 23;
        l.list->doScrollDistance(step, 0);
        l.list->update(1.0f / 60);
        PoolManager::drainBottom();
    }
    if (l.list->getShowCellCount() != 6) state.SkipWithError("cells lost");
}
BENCHMARK(BM_OldListScroll)->Arg(100)->Arg(10000)->Arg(100000);

void BM_OldListPeerScrollView100(benchmark::State& state) {
    ScrollView* view = ScrollView::create();
    view->retain();
    view->setSize(CCSize(200, 200));
    view->setInnerContainerSize(CCSize(200, 4000));
    for (int i = 0; i < 100; ++i) {
        Layout* c = Layout::create();
        c->setSize(CCSize(200, 40));
        c->setPosition(CCPoint(0, 3960 - 40.0f * i));
        view->addChild(c);
    }
    PoolManager::drainBottom();
    float y = -3800;
    float step = 23;
    Layout* inner = view->getInnerContainer();
    for (auto _ : state) {
        if (y + step > 0 || y + step < -3800) step = -step;
        y += step;
        inner->setPosition(CCPoint(0, y));
        view->update(1.0f / 60);
        PoolManager::drainBottom();
    }
    view->release();
    PoolManager::drainBottom();
}
BENCHMARK(BM_OldListPeerScrollView100);

void BM_OldListReload100000(benchmark::State& state) {
    OldListBenchList l(100000);
    int start = 0;
    for (auto _ : state) {
        start = (start + 7919) % 100000;
        l.list->reloadWithLength(100000, start);
        PoolManager::drainBottom();
    }
}
BENCHMARK(BM_OldListReload100000);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_OldListScroll/100000", "BM_OldListScroll/100", "list frame 100000 items / 100 items",
                     "at most 1.2");
        r.printRatio("BM_OldListScroll/10000", "BM_OldListScroll/100", "list frame 10000 items / 100 items",
                     "at most 1.2");
        r.printRatio("BM_OldListScroll/10000", "BM_OldListPeerScrollView100",
                     "list frame 10000 items / scroll view of 100 rows", "report");
    });
}
