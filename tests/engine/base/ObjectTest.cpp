/*
 * Checks reference counting and the pools that delay a release, on one thread and on two. Each
 * test makes probes whose destructor adds one to a counter, then compares counter and retain
 * counts around the step that should, or should not, destroy them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCObject.h"

using namespace engine;

namespace {
struct Probe : CCObject {
    // The probe keeps only a pointer, so the counter must outlive it.
    explicit Probe(int* deaths) : deaths(deaths) {}
    ~Probe() override { ++*deaths; }
    int* deaths;
};
}  // namespace

TEST(ObjectTest, RetainReleaseAndAutorelease) {
    int deaths = 0;
    long live = CCObject::liveCount();
    Probe* p = new Probe(&deaths);
    EXPECT_EQ(1u, p->retainCount());
    p->retain();
    EXPECT_EQ(2u, p->retainCount());
    p->autorelease();
    EXPECT_EQ(2u, p->retainCount());  // the pool holds one of the two
    PoolManager::drainBottom();
    EXPECT_EQ(1u, p->retainCount());
    EXPECT_EQ(0, deaths);
    p->release();
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(live, CCObject::liveCount());
}

TEST(ObjectTest, PushedPoolDrainsOnPopOnly) {
    int deaths = 0;
    PoolManager::push();
    (new Probe(&deaths))->autorelease();
    PoolManager::drainBottom();  // the bottom pool is not where it went
    EXPECT_EQ(0, deaths);
    PoolManager::pop();
    EXPECT_EQ(1, deaths);
}

TEST(ObjectTest, WorkerThreadHasItsOwnPool) {
    int deaths = 0;
    Probe* mainObj = new Probe(&deaths);
    mainObj->autorelease();
    std::thread worker([&] {
        ScopedAutoreleasePool pool;
        Probe* w = new Probe(&deaths);
        w->autorelease();
        EXPECT_EQ(1u, PoolManager::depth());
    });
    // The counter is a plain int written by both threads, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(1, deaths);  // the worker's object went with its pool
    PoolManager::drainBottom();
    EXPECT_EQ(2, deaths);
}

TEST(ObjectTest, SetRetainedRetainsNewFirst) {
    int deaths = 0;
    Probe* a = new Probe(&deaths);
    CCObject* slot = nullptr;
    setRetained(slot, a);
    EXPECT_EQ(2u, a->retainCount());
    setRetained(slot, a);  // same object: nothing changes
    EXPECT_EQ(2u, a->retainCount());
    // The slot now holds the only reference, so clearing it destroys the probe.
    a->release();
    setRetained(slot, static_cast<CCObject*>(nullptr));
    EXPECT_EQ(1, deaths);
}
