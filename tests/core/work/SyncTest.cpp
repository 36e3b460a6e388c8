// Locks, events, semaphores and their deadlines.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <thread>
#include <vector>

#include "core/work/AutoLock.h"
#include "core/work/CLock.h"
#include "core/work/Event.h"
#include "core/work/Semaphore.h"
#include "core/work/WaitDeadline.h"
#include "tests/core/work/WorkTestUtil.h"

using work_test::Clock;
using work_test::msSince;

namespace {

// Upper bounds are loose: a loaded 2-core machine may wake a waiter late,
// never early.
const double kLateSlackMs = 3000;

// Sleeps until `clock` reads at least 0.7 s into its current second, so that
// adding the 500 ms of a 1500 ms wait to the nanosecond field must carry.
void alignLateInSecond(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    if (now.tv_nsec >= 700000000 && now.tv_nsec < 900000000) return;
    timespec target = now;
    if (now.tv_nsec >= 900000000) ++target.tv_sec;
    target.tv_nsec = 700000000;
    while (clock_nanosleep(clock, TIMER_ABSTIME, &target, nullptr) == EINTR) {
    }
}

struct DeadlineCase {
    long long sec;
    long nsec;
    int ms;
    long long wantSec;
    long wantNsec;
};

class DeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(DeadlineTest, SecondsAreCarriedOutOfTheNanosecondField) {
    const DeadlineCase& c = GetParam();
    timespec base;
    base.tv_sec = static_cast<time_t>(c.sec);
    base.tv_nsec = c.nsec;
    timespec got = work::addMilliseconds(base, c.ms);
    EXPECT_EQ(static_cast<long long>(got.tv_sec), c.wantSec);
    EXPECT_EQ(got.tv_nsec, c.wantNsec);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeadlineTest,
    ::testing::Values(DeadlineCase{10, 0, 0, 10, 0}, DeadlineCase{10, 999999999, 1, 11, 999999},
                      DeadlineCase{10, 999999999, 1500, 12, 499999999}, DeadlineCase{10, 500000000, 500, 11, 0},
                      DeadlineCase{10, 499999999, 500, 10, 999999999}, DeadlineCase{10, 0, 2147, 12, 147000000},
                      // Far beyond what fits in 32-bit nanoseconds.
                      DeadlineCase{10, 999999999, INT_MAX, 2147494, 646999999},
                      DeadlineCase{10, 250000000, -5, 10, 250000000}));

TEST(CLockTest, IsRecursiveAndReportsPosixResults) {
    work::CLock lock;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lock.Lock(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lock.UnLock(), 0);
    // Released as often as it was taken: another thread gets it now.
    std::thread other([&] {
        EXPECT_EQ(lock.Lock(), 0);
        EXPECT_EQ(lock.UnLock(), 0);
    });
    other.join();
}

TEST(CLockTest, AutoLockExcludesOtherThreadsAndNests) {
    work::CLock lock;
    long counter = 0;  // plain on purpose: only the lock protects it
    auto bump = [&] {
        for (int i = 0; i < 20000; ++i) {
            work::AutoLock outer(lock);
            work::AutoLock inner(lock);  // the holder locks again
            ++counter;
        }
    };
    std::thread a(bump), b(bump);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

TEST(EventTest, TimesOutUnsignalledAfterAtLeastTheTimeOut) {
    for (int ms : {0, 10, 50}) {
        work::Event event;
        Clock::time_point start = Clock::now();
        EXPECT_EQ(event.Wait(ms), -1) << ms;
        double elapsed = msSince(start);
        EXPECT_GE(elapsed, ms) << ms;
        EXPECT_LT(elapsed, ms + kLateSlackMs) << ms;
    }
}

TEST(EventTest, AutoResetReleasesOneWaitManualResetReleasesAll) {
    struct Kind {
        bool manual;
        int wantReleased;
    };
    for (Kind kind : {Kind{false, 1}, Kind{true, 3}}) {
        work::Event event(kind.manual, false);
        event.SetEvent();  // once, before or while the waiters wait
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.emplace_back([&] {
                if (event.Wait(200) == 0) ++released;
            });
        for (auto& t : waiters) t.join();
        EXPECT_EQ(released.load(), kind.wantReleased) << "manual " << kind.manual;
        EXPECT_EQ(event.GetSingal(), kind.manual);
    }
}

TEST(EventTest, ResetRulesAndInitialState) {
    work::Event manual(true, true);
    EXPECT_TRUE(manual.GetSingal());
    EXPECT_EQ(manual.Wait(0), 0);
    EXPECT_EQ(manual.Wait(0), 0);  // stays signalled
    manual.ResetEvent();
    EXPECT_FALSE(manual.GetSingal());
    EXPECT_EQ(manual.Wait(0), -1);

    work::Event autoReset;  // auto reset, not signalled
    EXPECT_EQ(autoReset.Wait(0), -1);
    autoReset.SetEvent();
    autoReset.ResetEvent();  // does nothing for this kind
    EXPECT_TRUE(autoReset.GetSingal());
    EXPECT_EQ(autoReset.Wait(0), 0);
    EXPECT_FALSE(autoReset.GetSingal());  // the wait cleared it
    EXPECT_EQ(autoReset.Wait(0), -1);
}

TEST(EventTest, UnlimitedAndHugeWaitsEndOnSignal) {
    for (int ms : {-1, INT_MAX}) {
        work::Event event;
        std::atomic<int> result{99};
        std::thread waiter([&] { result = event.Wait(ms); });
        std::thread setter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            event.SetEvent();
        });
        setter.join();
        waiter.join();
        EXPECT_EQ(result.load(), 0) << ms;
    }
}

TEST(EventTest, WaitOf1500MsLateInASecondWaits1500Ms) {
    work::Event event;
    alignLateInSecond(CLOCK_MONOTONIC);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(event.Wait(1500), -1);
    double elapsed = msSince(start);
    EXPECT_GE(elapsed, 1500);
    EXPECT_LT(elapsed, 1500 + kLateSlackMs);
}

TEST(SemaphoreTest, TimesOutWith258AfterAbout10Ms) {
    work::Semaphore sem;
    ASSERT_TRUE(sem.isValid());
    Clock::time_point start = Clock::now();
    EXPECT_EQ(sem.wait(10), 258);
    double elapsed = msSince(start);
    EXPECT_GE(elapsed, 9.9);  // the real-time deadline, read against the steady clock
    EXPECT_LT(elapsed, 10 + kLateSlackMs);
}

TEST(SemaphoreTest, CountsUnitsAndTriesWithoutWaitingAtZero) {
    work::Semaphore sem;
    EXPECT_EQ(sem.post(3), 3);
    EXPECT_EQ(sem.post(0), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sem.wait(0), 0);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(sem.wait(0), 258);
    EXPECT_EQ(sem.wait(-7), 258);  // other negative time-outs try too
    EXPECT_LT(msSince(start), 1000);
    EXPECT_EQ(sem.post(), 1);
    EXPECT_EQ(sem.wait(-1), 0);
}

TEST(SemaphoreTest, UnlimitedAndHugeWaitsEndOnPost) {
    for (int ms : {-1, INT_MAX}) {
        work::Semaphore sem;
        std::atomic<int> result{99};
        std::thread waiter([&] { result = sem.wait(ms); });
        std::thread poster([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            sem.post(1);
        });
        poster.join();
        waiter.join();
        EXPECT_EQ(result.load(), 0) << ms;
    }
}

TEST(SemaphoreTest, WaitOf1500MsLateInASecondWaits1500Ms) {
    work::Semaphore sem;
    alignLateInSecond(CLOCK_REALTIME);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(sem.wait(1500), 258);
    double elapsed = msSince(start);
    EXPECT_GE(elapsed, 1499.9);
    EXPECT_LT(elapsed, 1500 + kLateSlackMs);
}

TEST(SemaphoreTest, UncreatedSemaphoreFailsAtOnce) {
    work::Semaphore::FailNextCreations(1);
    work::Semaphore broken;
    work::Semaphore fine;  // only the next one was refused
    EXPECT_FALSE(broken.isValid());
    EXPECT_TRUE(fine.isValid());
    Clock::time_point start = Clock::now();
    EXPECT_EQ(broken.wait(-1), -1);
    EXPECT_EQ(broken.wait(0), -1);
    EXPECT_EQ(broken.wait(50), -1);
    EXPECT_LT(msSince(start), 40);
    EXPECT_EQ(broken.post(2), -1);
}

// Signals interrupt the blocking calls under the waits; neither kind of wait
// may report a signal as a result.
std::atomic<int> g_signals{0};
void onSignal(int) { g_signals.fetch_add(1, std::memory_order_relaxed); }

TEST(SignalTest, InterruptedWaitsResumeWithTheSameDeadline) {
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the system calls return EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    g_signals = 0;

    // The timed waits have objects of their own that nobody signals.
    work::Semaphore sem, timedSem;
    work::Event event, timedEvent;
    std::atomic<int> semUnlimited{99}, semTimed{99}, eventUnlimited{99}, eventTimed{99};
    std::atomic<double> semTimedMs{0}, eventTimedMs{0};
    std::atomic<int> timedDone{0};
    std::atomic<bool> posted{false};
    std::atomic<int> releasedEarly{0};

    std::vector<std::thread> waiters;
    waiters.emplace_back([&] {
        semUnlimited = sem.wait(-1);
        if (!posted) ++releasedEarly;
    });
    waiters.emplace_back([&] {
        eventUnlimited = event.Wait(-1);
        if (!posted) ++releasedEarly;
    });
    waiters.emplace_back([&] {
        Clock::time_point start = Clock::now();
        semTimed = timedSem.wait(300);
        semTimedMs = msSince(start);
        ++timedDone;
    });
    waiters.emplace_back([&] {
        Clock::time_point start = Clock::now();
        eventTimed = timedEvent.Wait(300);
        eventTimedMs = msSince(start);
        ++timedDone;
    });
    // Keep signalling every waiter until the timed waits are over (they must
    // run their whole time-out), and a little longer for the others.
    Clock::time_point start = Clock::now();
    while (timedDone.load() < 2 || msSince(start) < 350) {
        for (size_t i = 0; i < waiters.size(); ++i)
            if (i < 2 || timedDone.load() < 2) pthread_kill(waiters[i].native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (msSince(start) > 20000) {
            ADD_FAILURE() << "timed waits never ended";
            break;
        }
    }
    // The timed threads may have ended: signal only the unlimited waiters now.
    posted = true;
    sem.post(1);
    event.SetEvent();
    for (auto& t : waiters) t.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GT(g_signals.load(), 0);
    EXPECT_EQ(releasedEarly.load(), 0);
    EXPECT_EQ(semUnlimited.load(), 0);
    EXPECT_EQ(eventUnlimited.load(), 0);
    EXPECT_EQ(semTimed.load(), 258);
    EXPECT_EQ(eventTimed.load(), -1);
    EXPECT_GE(semTimedMs.load(), 299.9);
    EXPECT_GE(eventTimedMs.load(), 300);
    EXPECT_LT(semTimedMs.load(), 300 + kLateSlackMs);
    EXPECT_LT(eventTimedMs.load(), 300 + kLateSlackMs);
}

}  // namespace
