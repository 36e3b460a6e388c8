/*
 * Checks the reference-counted array for element order, refused input, ownership, and what an
 * element's destructor sees while it is being removed. The fixture opens an autorelease pool and
 * makes four probes, holding one reference to each and sharing one death counter. Arrays from the
 * create functions are left to that pool, while arrays made with new or copy() are released by the
 * test. Expected orders are written as probe indexes, and expected retain counts include the
 * fixture's own reference.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/base/CCArray.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "tests/engine/containers/ContainerProbe.h"

using namespace engine;

namespace {
// The array's elements as indexes into `pool` (order check helper).
std::vector<int> order(const CCArray* a, const std::vector<Probe*>& pool) {
    std::vector<int> out;
    // Matches by pointer, so an object held twice shows its index twice, and one that is not in
    // the pool shows as -1.
    for (CCObject* o : *a) {
        int idx = -1;
        for (size_t i = 0; i < pool.size(); ++i)
            if (pool[i] == o) idx = static_cast<int>(i);
        out.push_back(idx);
    }
    return out;
}

class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        PoolManager::push();
        for (int i = 0; i < 4; ++i) p.push_back(new Probe(&deaths));
    }
    void TearDown() override {
        // The pop lets go of the pooled arrays and so of their holds on the probes, which makes
        // each release below the last one. A retain leaked by an array operation would keep a
        // probe alive and leave the count under 4.
        PoolManager::pop();
        for (Probe* o : p) o->release();
        EXPECT_EQ(4, deaths);
    }
    int deaths = 0;
    std::vector<Probe*> p;
};
}  // namespace

TEST_F(ArrayTest, KeepsOrderThroughEdits) {
    CCArray* a = CCArray::createWithCapacity(8);
    EXPECT_GE(a->capacity(), 8u);
    EXPECT_EQ(nullptr, a->lastObject());
    a->addObject(p[0]);
    a->addObject(p[1]);
    // From {0, 1} the three inserts give {2, 0, 1}, then {2, 0, 3, 1}, then {2, 0, 3, 1, 0}.
    a->insertObject(p[2], 0);  // front
    a->insertObject(p[3], 2);  // middle
    a->insertObject(p[0], 4);  // index == count appends
    EXPECT_EQ((std::vector<int>{2, 0, 3, 1, 0}), order(a, p));
    EXPECT_EQ(p[0], a->lastObject());
    EXPECT_EQ(p[3], a->objectAtIndex(2));
    EXPECT_EQ(nullptr, a->objectAtIndex(5));
    EXPECT_EQ(1u, a->indexOfObject(p[0]));  // first occurrence

    EXPECT_TRUE(a->removeObject(p[0]));  // removes the first p[0] only
    EXPECT_EQ((std::vector<int>{2, 3, 1, 0}), order(a, p));
    a->exchangeObjectAtIndex(0, 3);
    a->exchangeObjectAtIndex(0, 9);  // out of range: nothing
    EXPECT_EQ((std::vector<int>{0, 3, 1, 2}), order(a, p));
    a->removeObjectAtIndex(1);
    a->removeObjectAtIndex(7);  // out of range: nothing
    EXPECT_EQ((std::vector<int>{0, 1, 2}), order(a, p));
    a->reverseObjects();
    EXPECT_EQ((std::vector<int>{2, 1, 0}), order(a, p));
    a->replaceObjectAtIndex(1, p[3]);
    EXPECT_EQ((std::vector<int>{2, 3, 0}), order(a, p));
    a->removeLastObject();
    EXPECT_EQ((std::vector<int>{2, 3}), order(a, p));
    // The number of elements to append has to be fixed before the first one is added, or the loop
    // would chase its own growing tail.
    a->addObjectsFromArray(a);  // appending itself doubles it
    EXPECT_EQ((std::vector<int>{2, 3, 2, 3}), order(a, p));

    EXPECT_FALSE(a->containsObject(p[1]));
    // UINT_MAX stands for "not found", because 0 is a valid index.
    EXPECT_EQ(UINT_MAX, a->indexOfObject(p[1]));
    EXPECT_FALSE(a->removeObject(p[1]));
    a->removeAllObjects();
    EXPECT_EQ(0u, a->count());
}

TEST_F(ArrayTest, RefusesNullAndOutOfRangeWithALogLine) {
    CCArray* a = CCArray::create();
    a->addObject(p[0]);
    LogCapture::start();
    LogCapture::setEcho(false);
    a->addObject(nullptr);
    // With one element, index 1 would still be an append, so 2 is the first index that insert
    // refuses. Replace needs an existing element and already refuses 1.
    a->insertObject(p[1], 2);
    a->insertObject(nullptr, 0);
    a->replaceObjectAtIndex(1, p[1]);
    size_t lines = LogCapture::lines().size();
    LogCapture::stop();
    EXPECT_EQ(4u, lines);
    EXPECT_EQ(1u, a->count());
    EXPECT_EQ(1u, p[1]->retainCount());  // nothing was retained by the refused calls
}

TEST_F(ArrayTest, RetainCountsFollowMembership) {
    CCArray* a = new CCArray();
    a->addObject(p[0]);
    a->addObject(p[0]);
    a->addObject(p[1]);
    // One reference from the fixture plus one for each slot, so an object added twice is retained
    // twice.
    EXPECT_EQ(3u, p[0]->retainCount());
    EXPECT_EQ(2u, p[1]->retainCount());

    CCArray* c = static_cast<CCArray*>(a->copy());  // shallow: same elements, held again
    EXPECT_EQ(1u, c->retainCount());
    EXPECT_EQ(3u, c->count());
    EXPECT_EQ(p[0], c->objectAtIndex(1));
    // The copy adds a hold for each of its two p[0] slots, taking 3 to 5, and releasing it gives
    // both back.
    EXPECT_EQ(5u, p[0]->retainCount());
    c->release();
    EXPECT_EQ(3u, p[0]->retainCount());

    a->replaceObjectAtIndex(2, p[1]);  // same object: unchanged
    EXPECT_EQ(2u, p[1]->retainCount());
    a->replaceObjectAtIndex(2, p[2]);
    EXPECT_EQ(1u, p[1]->retainCount());
    EXPECT_EQ(2u, p[2]->retainCount());
    // Only one of the two p[0] slots goes, so its count drops from 3 to 2.
    a->removeObject(p[0]);
    EXPECT_EQ(2u, p[0]->retainCount());
    a->release();  // destruction releases the rest
    EXPECT_EQ(1u, p[0]->retainCount());
    EXPECT_EQ(1u, p[2]->retainCount());
    EXPECT_EQ(0, deaths);
}

TEST_F(ArrayTest, RemovingAnElementTheCallerHoldsKeepsItAlive) {
    CCArray* a = CCArray::create();
    int ownDeaths = 0;
    Probe* only = new Probe(&ownDeaths);
    a->addObject(only);
    only->release();  // the array holds the only reference now
    ASSERT_EQ(1u, only->retainCount());

    only->retain();  // what a caller that still needs it does
    a->removeObjectAtIndex(0);
    EXPECT_EQ(0, ownDeaths);
    EXPECT_EQ(1u, only->retainCount());
    a->addObject(only);  // still usable
    only->release();
    EXPECT_EQ(0, ownDeaths);
    a->removeObject(only);  // no holder left: it goes now
    EXPECT_EQ(1, ownDeaths);
}

TEST_F(ArrayTest, DestructorsSeeTheArrayWithoutThemselves) {
    CCArray* a = CCArray::create();
    struct Seen { unsigned count; bool containsSelf; };
    std::vector<Seen> seen;
    for (int i = 0; i < 3; ++i) {
        Probe* o = new Probe();
        // Runs inside the probe's destructor, in the middle of the array's removal call. It writes
        // to the local vector, so the array has to be emptied before the test returns; the pool is
        // popped only later, in TearDown.
        o->onDestroy = [a, &seen](Probe* self) { seen.push_back({a->count(), a->containsObject(self)}); };
        a->addObject(o);
        o->release();
    }
    a->removeObjectAtIndex(1);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(2u, seen[0].count);
    EXPECT_FALSE(seen[0].containsSelf);
    a->removeAllObjects();
    ASSERT_EQ(3u, seen.size());
    // Both destructors see 0, not 1 and then 0: the array is already empty when the first element
    // is released.
    EXPECT_EQ(0u, seen[1].count);
    EXPECT_EQ(0u, seen[2].count);
}
