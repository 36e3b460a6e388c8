// Touch dispatch over many targeted delegates: one tap (began and ended)
// that every delegate is asked about and the last one claims, over 50 and
// 500 registered delegates, and a move of a touch claimed among 500.
// Target: linear in the delegates asked (500 / 50 about 10x); a claimed
// touch's move costs little more than walking the claim lists.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchRatio.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouch.h"
#include "engine/director/CCTouchDelegate.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/scene/CCNode.h"

using namespace engine;

namespace {

// A node-like delegate: claims touches inside its box.
class BoxDelegate : public CCObject, public CCTouchDelegate {
public:
    explicit BoxDelegate(const CCRect& box) : m_box(box) {}
    bool ccTouchBegan(CCTouch* t, CCEvent*) override { return m_box.containsPoint(t->getLocation()); }
    void ccTouchMoved(CCTouch* t, CCEvent*) override { benchmark::DoNotOptimize(t->getDelta()); }

private:
    CCRect m_box;
};

struct Delegates {
    explicit Delegates(int n) {
        CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
        // The claimer is registered first: served last among equal priorities.
        for (int i = 0; i < n; ++i) {
            CCRect box = i == 0 ? CCRect(0, 0, 100, 100) : CCRect(1000, 1000, 10, 10);
            list.push_back(new BoxDelegate(box));
            d->addTargetedDelegate(list.back(), 0, true);
        }
    }
    ~Delegates() {
        CCDirector::sharedDirector()->getTouchDispatcher()->removeAllDelegates();
        for (BoxDelegate* b : list) b->release();
        PoolManager::drainBottom();
    }
    std::vector<BoxDelegate*> list;
};

void BM_Tap(benchmark::State& state) {
    Delegates delegates(static_cast<int>(state.range(0)));
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    for (auto _ : state) {
        d->injectTouch(CCTOUCHBEGAN, 1, 50, 50);
        d->injectTouch(CCTOUCHENDED, 1, 50, 50);
    }
}
BENCHMARK(BM_Tap)->Arg(50)->Arg(500);

void BM_ClaimedMove(benchmark::State& state) {
    Delegates delegates(static_cast<int>(state.range(0)));
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->injectTouch(CCTOUCHBEGAN, 1, 50, 50);
    float x = 50;
    for (auto _ : state) d->injectTouch(CCTOUCHMOVED, 1, x = x > 90 ? 10 : x + 1, 50);
    d->injectTouch(CCTOUCHENDED, 1, x, 50);
}
BENCHMARK(BM_ClaimedMove)->Arg(500);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_Tap/500", "BM_Tap/50", "tap over 500 delegates / over 50", "about 10, linear");
        r.printRatio("BM_ClaimedMove/500", "BM_Tap/500", "claimed move / tap, 500 delegates", "below 1");
    });
}
