// Autorelease pools per thread: a worker's bottom pool, nested pools where a
// drained object autoreleases another, and pools left pushed at thread exit;
// the live object count with objects made and destroyed on several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCObject.h"

using namespace engine;

namespace {

// Counts its destruction; may autorelease a follower when it dies.
class PoolsTestObject : public CCObject {
public:
    // The follower is a plain pointer carrying its creation reference. The holder never releases
    // it, only autoreleases it on dying, so a holder and its follower add two deaths.
    explicit PoolsTestObject(std::atomic<int>& deaths, PoolsTestObject* follower = nullptr)
        : m_deaths(deaths), m_follower(follower) {}
    ~PoolsTestObject() override {
        // Runs inside the destructor, so the follower enters whichever pool is current while its
        // holder is being drained.
        if (m_follower) m_follower->autorelease();
        ++m_deaths;
    }

private:
    // Atomic because objects die on worker threads and the main thread. The counter must outlive
    // them, so each test declares it first and joins its threads before returning.
    std::atomic<int>& m_deaths;
    PoolsTestObject* m_follower;
};

TEST(ThreadPoolsTest, AWorkersBottomPoolDrainsAtThreadExit) {
    std::atomic<int> deaths{0};
    std::thread worker([&deaths] {
        (new PoolsTestObject(deaths))->autorelease();
        (new PoolsTestObject(deaths, new PoolsTestObject(deaths)))->autorelease();
        // Depth counts pushed pools only: it is 0 although the bottom pool already holds objects.
        EXPECT_EQ(0u, PoolManager::depth());
        EXPECT_EQ(2u, PoolManager::current()->size());  // the follower is not in yet
    });
    worker.join();
    // Two objects from the pool plus the follower added during the drain: the exit drain has to go
    // on until nothing new arrives.
    EXPECT_EQ(3, deaths.load());
}

TEST(ThreadPoolsTest, WhatADrainedObjectAutoreleasesGoesToThePoolBelow) {
    std::atomic<int> deaths{0};
    std::thread worker([&deaths] {
        PoolManager::push();
        CCAutoreleasePool* outer = PoolManager::current();
        PoolManager::push();
        CCAutoreleasePool* inner = PoolManager::current();
        EXPECT_NE(outer, inner);
        auto* follower = new PoolsTestObject(deaths);
        (new PoolsTestObject(deaths, follower))->autorelease();
        // So far the follower is only stored in its holder; no pool has it.
        EXPECT_FALSE(inner->contains(follower));
        PoolManager::pop();
        // Only the holder has died. Its follower moved to the outer pool and survives until that
        // one is popped.
        EXPECT_EQ(1, deaths.load());
        EXPECT_EQ(outer, PoolManager::current());
        EXPECT_TRUE(outer->contains(follower));
        PoolManager::pop();
        EXPECT_EQ(2, deaths.load());
        EXPECT_EQ(0u, PoolManager::depth());
        // Back on the bottom pool.
        (new PoolsTestObject(deaths))->autorelease();
        EXPECT_EQ(1u, PoolManager::current()->size());
        PoolManager::drainBottom();
        EXPECT_EQ(3, deaths.load());
        PoolManager::pop();  // nothing pushed: no effect
        EXPECT_EQ(0u, PoolManager::depth());
    });
    worker.join();
    EXPECT_EQ(3, deaths.load());
}

TEST(ThreadPoolsTest, PoolsLeftPushedAreDrainedAtThreadExit) {
    std::atomic<int> deaths{0};
    std::thread worker([&deaths] {
        (new PoolsTestObject(deaths))->autorelease();  // bottom pool
        PoolManager::push();
        (new PoolsTestObject(deaths, new PoolsTestObject(deaths)))->autorelease();
        PoolManager::push();
        (new PoolsTestObject(deaths, new PoolsTestObject(deaths)))->autorelease();
        EXPECT_EQ(2u, PoolManager::depth());
    });
    worker.join();
    // One from the bottom pool and two from each pushed pool: 1 + 2 + 2.
    EXPECT_EQ(5, deaths.load());
}

TEST(ThreadPoolsTest, ThreadsKeepTheirOwnPools) {
    std::atomic<int> deaths{0};
    PoolManager::push();
    CCAutoreleasePool* mine = PoolManager::current();
    const size_t before = mine->size();
    // The worker only compares this pointer and never uses the pool behind it, which belongs to
    // the main thread.
    std::thread worker([&deaths, mine] {
        EXPECT_NE(mine, PoolManager::current());
        EXPECT_EQ(0u, PoolManager::depth());
        (new PoolsTestObject(deaths))->autorelease();
    });
    worker.join();
    EXPECT_EQ(1, deaths.load());
    EXPECT_EQ(before, mine->size());
    EXPECT_EQ(mine, PoolManager::current());
    PoolManager::pop();
}

TEST(ThreadPoolsTest, LiveCountFollowsObjectsOfEveryThread) {
    std::atomic<int> deaths{0};
    // A baseline, since other objects may be alive in the process.
    const long before = CCObject::liveCount();
    std::vector<PoolsTestObject*> handedOver;
    std::thread maker([&] {
        for (int i = 0; i < 100; ++i) handedOver.push_back(new PoolsTestObject(deaths));
        (new PoolsTestObject(deaths))->autorelease();  // gone at thread exit
    });
    // The join also makes the vector safe to read here without a lock.
    maker.join();
    EXPECT_EQ(before + 100, CCObject::liveCount());
    std::atomic<bool> low{false};
    std::thread churn([&] {
        for (int i = 0; i < 2000; ++i) {
            (new PoolsTestObject(deaths))->release();
            // Each object was counted when made, so the true total cannot fall below the baseline
            // while both threads release. A lower reading would mean a lost or misordered update.
            if (CCObject::liveCount() < before) low = true;
        }
    });
    for (PoolsTestObject* o : handedOver) {
        o->release();
        if (CCObject::liveCount() < before) low = true;
    }
    churn.join();
    EXPECT_FALSE(low.load());
    EXPECT_EQ(before, CCObject::liveCount());
    // 100 handed over, 1 autoreleased by the maker and 2000 churned.
    EXPECT_EQ(2101, deaths.load());
}

}  // namespace
