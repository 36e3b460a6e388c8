// The detached-thread base: start, stop, restart, failures and lifetimes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/work/Event.h"
#include "core/work/thread_ex.h"
#include "engine/base/CCLog.h"
#include "tests/core/work/WorkTestUtil.h"

using work_test::Clock;
using work_test::msSince;
using work_test::waitUntil;

namespace {

using work_test::kBoundMs;

// A body that optionally holds until released, and can loop until stopped.
class Worker : public thread_ex {
public:
    enum Mode { Once, UntilReleased, UntilStopped };
    explicit Worker(Mode mode) : m_mode(mode) {}
    // Stops the thread here and not in the base, because Run() uses members of Worker that are
    // already gone when the base destructor starts.
    ~Worker() override { StopThread(); }

    void Run() override {
        bodyThread = std::this_thread::get_id();
        ++runs;
        started.SetEvent();
        // The event stays set once raised, so a second run of the same worker passes this wait at
        // once. The bound ends the body even if a test never raises it.
        if (m_mode == UntilReleased) release.Wait(kBoundMs);
        // The wait serves as a pause of about 1 ms between two looks at the stop flag, so
        // StopThread() is noticed quickly without a busy loop.
        if (m_mode == UntilStopped)
            while (!IsStopRequested()) release.Wait(1);
        ++finished;
    }

    std::atomic<int> runs{0}, finished{0};
    std::thread::id bodyThread;
    work::Event started{false, false};
    work::Event release{true, false};

private:
    Mode m_mode;
};

class ThreadExTest : public ::testing::Test {
protected:
    void SetUp() override { engine::LogCapture::start(); }
    void TearDown() override { engine::LogCapture::stop(); }
};

TEST_F(ThreadExTest, RunsTheBodyOnceOnAThreadOfItsOwn) {
    Worker worker(Worker::Once);
    EXPECT_FALSE(worker.IsThreadRunning());
    EXPECT_TRUE(worker.WaitForExit(0));  // nothing runs yet
    EXPECT_EQ(worker.RunThread(), 1);
    ASSERT_TRUE(worker.WaitForExit(kBoundMs));
    EXPECT_EQ(worker.runs.load(), 1);
    // bodyThread is a plain field written by the body. Reading it is sound only because
    // WaitForExit() has returned true first.
    EXPECT_NE(worker.bodyThread, std::this_thread::get_id());
    EXPECT_FALSE(worker.IsThreadRunning());
}

TEST_F(ThreadExTest, SecondRunThreadWhileTheBodyRunsIsIgnoredAndALaterOneRestarts) {
    Worker worker(Worker::UntilReleased);
    ASSERT_EQ(worker.RunThread(), 1);
    ASSERT_EQ(worker.started.Wait(kBoundMs), 0);
    EXPECT_TRUE(worker.IsThreadRunning());
    EXPECT_EQ(worker.RunThread(), 0);
    worker.release.SetEvent();
    ASSERT_TRUE(worker.WaitForExit(kBoundMs));
    EXPECT_EQ(worker.runs.load(), 1);
    EXPECT_EQ(worker.RunThread(), 1);  // finished: a new run starts
    ASSERT_TRUE(worker.WaitForExit(kBoundMs));
    EXPECT_EQ(worker.runs.load(), 2);
}

TEST_F(ThreadExTest, StopThreadEndsALoopingBodyBeforeTheObjectGoes) {
    // Repeated so that freeing right after "finished" would be caught by the
    // sanitizers if the body touched the object after signalling.
    for (int i = 0; i < 100; ++i) {
        Worker* worker = new Worker(Worker::UntilStopped);
        ASSERT_EQ(worker->RunThread(), 1);
        // With an even i the stop request may arrive before the body has begun. The count of 1
        // below shows that the body is still entered and left once in that case.
        if (i % 2) {  // half stopped mid-loop, half at once
            ASSERT_EQ(worker->started.Wait(kBoundMs), 0);
        }
        ASSERT_TRUE(worker->StopThread(kBoundMs));
        EXPECT_EQ(worker->finished.load(), 1);
        delete worker;
    }
}

TEST_F(ThreadExTest, StopThreadGivesUpAfterItsBoundWhileTheBodyIgnoresIt) {
    Worker worker(Worker::UntilReleased);
    ASSERT_EQ(worker.RunThread(), 1);
    ASSERT_EQ(worker.started.Wait(kBoundMs), 0);
    Clock::time_point start = Clock::now();
    // This mode never looks at the stop flag, so the call must time out and return false. The
    // request itself stays set afterwards, and the thread lives on until release is raised.
    EXPECT_FALSE(worker.StopThread(50));
    EXPECT_GE(msSince(start), 50);
    EXPECT_TRUE(worker.IsStopRequested());
    EXPECT_TRUE(engine::LogCapture::contains("thread still running after 50 ms"));
    worker.release.SetEvent();
    EXPECT_TRUE(worker.WaitForExit(kBoundMs));
}

TEST_F(ThreadExTest, FailedCreationReturnsZeroLogsTheReasonAndNeverRunsTheBody) {
    Worker worker(Worker::Once);
    {
        // The guard changes the process-wide thread defaults, so it is confined to this block and
        // the retry below can create its thread.
        work_test::ThreadCreationFails fails;
        EXPECT_EQ(worker.RunThread(), 0);
    }
    EXPECT_TRUE(engine::LogCapture::contains("Thread: create failed: Resource temporarily unavailable"));
    EXPECT_FALSE(worker.IsThreadRunning());
    EXPECT_TRUE(worker.WaitForExit(0));
    EXPECT_EQ(worker.runs.load(), 0);
    // The caller retries later, and then it runs.
    EXPECT_EQ(worker.RunThread(), 1);
    ASSERT_TRUE(worker.WaitForExit(kBoundMs));
    EXPECT_EQ(worker.runs.load(), 1);
}

// A body that tries to stop itself (it cannot wait for itself to leave).
class SelfStopper : public thread_ex {
public:
    // A result of 0 means that StopThread() refused, 1 that it claimed success, and the initial -1
    // that the body never got here.
    void Run() override { result = StopThread(kBoundMs) ? 1 : 0; }
    std::atomic<int> result{-1};
};

TEST_F(ThreadExTest, StopThreadFromItsOwnBodyDoesNotWait) {
    SelfStopper stopper;
    Clock::time_point start = Clock::now();
    ASSERT_EQ(stopper.RunThread(), 1);
    ASSERT_TRUE(stopper.WaitForExit(kBoundMs));
    EXPECT_EQ(stopper.result.load(), 0);
    // Had the body waited for itself, it would have used up the full bound of 10000 ms before
    // returning.
    EXPECT_LT(msSince(start), kBoundMs);
    EXPECT_TRUE(engine::LogCapture::contains("StopThread() from its own body"));
}

}  // namespace
