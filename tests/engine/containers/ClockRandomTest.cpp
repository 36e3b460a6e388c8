/*
 * Checks the clock overrides and the random generator. Both are reached through static calls and
 * keep process-wide state, so the clock test clears what it pins and each random test seeds before
 * it draws. The random tests cover repeatability, ranges and spread, and drawing from two threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/base/CCClock.h"

using namespace engine;

TEST(ClockTest, OverridesPinEachClockSeparately) {
    using namespace std::chrono;
    // The system clock is read first, so nowMillis() can't be smaller. The 5000 ms allowance is
    // for a slow machine.
    uint64_t sys = static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    uint64_t now = Clock::nowMillis();
    EXPECT_LE(sys, now);
    EXPECT_LT(now - sys, 5000u);

    uint64_t mono = Clock::monotonicMillis();
    Clock::setOverride(1234);
    EXPECT_EQ(1234u, Clock::nowMillis());
    uint64_t monoDuring = Clock::monotonicMillis();
    EXPECT_GE(monoDuring, mono);  // the wall override leaves the monotonic count alone
    EXPECT_LT(monoDuring - mono, 5000u);

    Clock::setMonotonicOverride(77);
    EXPECT_EQ(77u, Clock::monotonicMillis());
    EXPECT_EQ(1234u, Clock::nowMillis());
    Clock::clearMonotonicOverride();
    EXPECT_GE(Clock::monotonicMillis(), monoDuring);
    EXPECT_EQ(1234u, Clock::nowMillis());
    // The checks above are EXPECTs, so a failure still reaches this call and the wall clock isn't
    // left pinned for later tests.
    Clock::clearOverride();
    EXPECT_GE(Clock::nowMillis(), now);
}

TEST(RandomTest, SeedReproducesTheSequence) {
    const uint32_t seeds[] = {0, 1, 2, 0xFFFFFFFFu};
    std::vector<std::vector<uint32_t>> runs;
    for (uint32_t s : seeds) {
        Random::seed(s);
        std::vector<uint32_t> a(64);
        for (uint32_t& v : a) v = Random::next();
        Random::seed(s);
        for (uint32_t v : a) ASSERT_EQ(v, Random::next());
        // Seed 0 is in the list too, so a generator that sticks at zero from a zero state fails
        // here.
        EXPECT_EQ(a.end(), std::find(a.begin(), a.end(), 0u));
        runs.push_back(a);
    }
    // Neighbouring seeds give unrelated sequences.
    for (size_t i = 1; i < runs.size(); ++i) EXPECT_NE(runs[0][0], runs[i][0]);
}

TEST(RandomTest, RangesAndSpread) {
    Random::seed(42);
    const int n = 20000;
    double sum01 = 0, sum11 = 0;
    int buckets[10] = {};
    for (int i = 0; i < n; ++i) {
        float a = Random::zeroTo1();
        float b = Random::minus1to1();
        ASSERT_GE(a, 0.0f);
        ASSERT_LT(a, 1.0f);
        ASSERT_GE(b, -1.0f);
        ASSERT_LT(b, 1.0f);
        sum01 += a;
        sum11 += b;
        // The range checks above guard this index: 0.37 goes to bucket 3, but 1.0 would write to
        // bucket 10, past the end.
        ++buckets[static_cast<int>(a * 10)];
    }
    EXPECT_NEAR(0.5, sum01 / n, 0.02);
    EXPECT_NEAR(0.0, sum11 / n, 0.03);
    // Expects 2000 per bucket, give or take 400. The seed is fixed, so the result doesn't vary
    // from run to run.
    for (int c : buckets) EXPECT_NEAR(n / 10, c, n / 50);
}

TEST(RandomTest, OneSequenceSharedByAllThreads) {
    // The generator is process-wide: draws from two threads after a seed are
    // the same numbers a single thread would have drawn, in some interleaving.
    const int perThread = 2000;
    Random::seed(7);
    std::vector<uint32_t> single(2 * perThread);
    for (uint32_t& v : single) v = Random::next();

    Random::seed(7);
    std::vector<uint32_t> a(perThread), b(perThread);
    // Each thread fills its own vector, so the generator is the only thing they share.
    std::thread t1([&] { for (uint32_t& v : a) v = Random::next(); });
    std::thread t2([&] { for (uint32_t& v : b) v = Random::next(); });
    t1.join();
    t2.join();
    std::vector<uint32_t> both(a);
    both.insert(both.end(), b.begin(), b.end());
    // Which thread got which number is unknown, so both sides are sorted. A draw that was lost or
    // handed out twice still shows as a difference.
    std::sort(both.begin(), both.end());
    std::sort(single.begin(), single.end());
    EXPECT_EQ(single, both);
}
