// The worker pool: posting, batches, stopping, failures and thread names.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/work/Event.h"
#include "core/work/Semaphore.h"
#include "core/work/Task1.h"
#include "core/work/ThreadBase.h"
#include "core/work/ThreadPool.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCObject.h"
#include "tests/core/work/WorkTestUtil.h"

using work_test::Journal;
using work_test::makeTask;
using work_test::waitUntil;

namespace {

using work_test::kBoundMs;

class ThreadPoolTest : public ::testing::Test {
protected:
    void SetUp() override { engine::LogCapture::start(); }
    void TearDown() override { engine::LogCapture::stop(); }

    // Posts a task that raises an event and waits for it: everything posted
    // before it to a one-worker pool has run by then.
    static bool flush(work::ThreadPool& pool) {
        // The event is shared with the task. If the wait below times out, flush() returns while
        // the task may still be queued, and a local event would then be destroyed under it.
        auto done = std::make_shared<work::Event>(true, false);
        if (!pool.PostTask(makeTask([done] { done->SetEvent(); }))) return false;
        return done->Wait(kBoundMs) == 0;
    }
};

TEST_F(ThreadPoolTest, TaskPostedBeforeStartIsDroppedAndRunsOnceAfter) {
    work::ThreadPool pool(1, "drop_test");
    EXPECT_TRUE(pool.IsStopped());
    std::atomic<int> runs{0};
    work::TaskPtr task = makeTask([&] { ++runs; });
    EXPECT_FALSE(pool.PostTask(task));
    // Only the local variable may own the task here. A count of 2 would mean that the refused task
    // was still stored somewhere and could run after Start().
    EXPECT_EQ(task.use_count(), 1);  // the pool kept no reference
    ASSERT_TRUE(pool.Start());
    EXPECT_TRUE(pool.PostTask(task));
    ASSERT_TRUE(flush(pool));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(pool.PostTask(nullptr));
}

TEST_F(ThreadPoolTest, OneWorkerRunsABatchInPostingOrderAndLaterPostsInALaterBatch) {
    work::ThreadPool pool(1);
    ASSERT_TRUE(pool.Start());
    const std::thread::id mainId = std::this_thread::get_id();
    Journal journal;
    std::set<std::thread::id> ids;
    std::mutex idsMutex;
    // The thread id is stored before the journal entry is added. Once the journal shows four
    // entries, all the ids are in the set, and the test can read it without taking idsMutex.
    auto note = [&](const std::string& name) {
        {
            std::lock_guard<std::mutex> lock(idsMutex);
            ids.insert(std::this_thread::get_id());
        }
        journal.add(name);
    };
    // Hold the worker so that the next three are pending together.
    work::Event started(true, false), gate(true, false);
    // This task occupies the only worker until the gate opens. Without it the worker could take A
    // before B and C are posted, and nothing would be pending together.
    pool.PostTask(makeTask([&] {
        started.SetEvent();
        gate.Wait(kBoundMs);
    }));
    ASSERT_EQ(started.Wait(kBoundMs), 0);
    pool.PostTask(makeTask([&] { note("A"); }));
    pool.PostTask(makeTask([&] {
        note("B");
        // D is posted while B runs, when C is already queued, so it has to come out last. Running
        // it directly from B would give A, B, D, C.
        pool.PostTask(makeTask([&] { note("D"); }));  // during the batch
    }));
    pool.PostTask(makeTask([&] { note("C"); }));
    gate.SetEvent();
    ASSERT_TRUE(waitUntil([&] { return journal.size() == 4; }));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"A", "B", "C", "D"}));
    // A single id for four entries shows that the one worker ran them all, including the task
    // posted from inside another.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(*ids.begin(), mainId);
}

TEST_F(ThreadPoolTest, StopReleasesQueuedTasksWithoutRunningThemAfterTheWorkersLeft) {
    work::ThreadPool pool(1, "stop_test");
    ASSERT_TRUE(pool.Start());
    std::atomic<int> ran{0}, released{0};
    work::Event firstStarted(true, false), gate(true, false), secondStarted(true, false);
    std::atomic<bool> workerLeft{false};

    // Holds the worker while the next three tasks are queued, so that it finds them together when
    // the gate opens.
    pool.PostTask(makeTask([&] {
        firstStarted.SetEvent();
        gate.Wait(kBoundMs);
    }));
    ASSERT_EQ(firstStarted.Wait(kBoundMs), 0);
    // One batch: a task that lasts until the pool is stopped, then two more.
    pool.PostTask(makeTask([&] {
        secondStarted.SetEvent();
        // Keeps the worker inside this task until Stop() has marked the pool as stopped. If it
        // left earlier, it could go on to the counting tasks behind it and ran would no longer be
        // 0.
        waitUntil([&] { return pool.IsStopped(); });
        workerLeft = true;  // the last thing this worker does before it checks the flag
    }));
    // The second argument makes the task count its own destruction, so the test can tell a task
    // that was released from one that is merely still waiting.
    pool.PostTask(makeTask([&] { ++ran; }, &released));
    pool.PostTask(makeTask([&] { ++ran; }, &released));
    gate.SetEvent();
    ASSERT_EQ(secondStarted.Wait(kBoundMs), 0);
    // Two more, still pending when Stop() comes.
    pool.PostTask(makeTask([&] { ++ran; }, &released));
    pool.PostTask(makeTask([&] { ++ran; }, &released));

    pool.Stop();
    // The flag is set by the worker after it saw the stop, so finding it true here shows that
    // Stop() waited for the worker before returning.
    EXPECT_TRUE(workerLeft.load());
    EXPECT_EQ(ran.load(), 0);
    // Two tasks were left in the batch the worker had taken and two were still pending: 2 + 2 = 4
    // released, with none of them run.
    EXPECT_EQ(released.load(), 4);
    EXPECT_EQ(pool.GetThreadCount(), 0u);
    EXPECT_FALSE(pool.PostTask(makeTask([&] { ++ran; })));
    pool.Stop();  // a second stop does nothing
}

TEST_F(ThreadPoolTest, SeveralWorkersRunEveryTaskOnceOffTheMainThread) {
    work::ThreadPool pool(2);
    ASSERT_TRUE(pool.Start());
    EXPECT_EQ(pool.GetThreadCount(), 2u);
    const std::thread::id mainId = std::this_thread::get_id();
    const int kTasks = 300;
    std::vector<std::atomic<int>> runs(kTasks);
    std::atomic<int> total{0}, onMain{0};
    for (int i = 0; i < kTasks; ++i)
        ASSERT_TRUE(pool.PostTask(makeTask([&, i] {
            ++runs[i];
            if (std::this_thread::get_id() == mainId) ++onMain;
            // Raised last, so when total reaches 300 each task has already made its other two
            // entries.
            ++total;
        })));
    ASSERT_TRUE(waitUntil([&] { return total.load() == kTasks; }));
    pool.Stop();
    // One counter per task catches what the total alone would hide, such as one task run twice
    // while another is lost.
    for (int i = 0; i < kTasks; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    EXPECT_EQ(onMain.load(), 0);
}

TEST_F(ThreadPoolTest, RestartsWithNewWorkersAfterStop) {
    work::ThreadPool pool(1);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(pool.Start()) << round;
        // The repeated call reports success but must not add workers, which the count of 1 on the
        // next line confirms.
        EXPECT_TRUE(pool.Start());  // running: nothing to do
        EXPECT_EQ(pool.GetThreadCount(), 1u);
        ASSERT_TRUE(flush(pool)) << round;
        pool.Stop();
        EXPECT_TRUE(pool.IsStopped());
    }
}

// The system name holds at most 15 bytes plus the terminator, so 26 letters are cut to the first
// 15, while GetName() keeps the full text. In the UTF-8 case the two-byte letter fills bytes 15
// and 16, so the cut moves back to 14 bytes.
TEST_F(ThreadPoolTest, WorkersCarryThePoolNameCutToTheSystemLimit) {
    struct NameCase {
        std::string pool;
        std::string os;
    };
    for (const NameCase& c : {NameCase{"", "thread_pool"}, NameCase{"armature", "armature"},
                              NameCase{"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmno"}}) {
        work::ThreadPool pool(1, c.pool);
        EXPECT_EQ(pool.GetName(), c.pool.empty() ? std::string("thread_pool") : c.pool);
        ASSERT_TRUE(pool.Start());
        std::string seen;
        work::Event done(true, false);
        pool.PostTask(makeTask([&] {
            char name[64] = {0};
            pthread_getname_np(pthread_self(), name, sizeof name);
            // The name is read on the worker itself. The string is written before the event is
            // raised, so the test may compare it after the wait.
            seen = name;
            done.SetEvent();
        }));
        ASSERT_EQ(done.Wait(kBoundMs), 0);
        EXPECT_EQ(seen, c.os) << c.pool;
    }
    // A cut never splits a UTF-8 sequence: "é" would straddle byte 15.
    EXPECT_EQ(work::ThreadBase::OsThreadName("abcdefghijklmn\xC3\xA9xyz"), "abcdefghijklmn");
}

TEST_F(ThreadPoolTest, StopFromOwnWorkerDoesNotJoinItselfAndTheWorkerIsJoinedLater) {
    for (bool restart : {true, false}) {
        work::ThreadPool pool(2, "self_stop");
        ASSERT_TRUE(pool.Start());
        work::Event stopped(true, false);
        // Starts as true so that only a refused post can turn it false.
        std::atomic<bool> postAfterStop{true};
        pool.PostTask(makeTask([&] {
            // The pool has two workers. This call runs on one of them, which cannot join itself
            // and so stays to be joined by a later Start() or by the destructor.
            pool.Stop();
            postAfterStop = pool.PostTask(makeTask([] {}));
            stopped.SetEvent();
        }));
        ASSERT_EQ(stopped.Wait(kBoundMs), 0) << "Stop() from a worker deadlocked";
        EXPECT_TRUE(pool.IsStopped());
        EXPECT_FALSE(postAfterStop.load());
        EXPECT_TRUE(engine::LogCapture::contains("Stop() from its own worker"));
        if (restart) {
            // Start() joins the worker left behind, then runs a fresh pool.
            ASSERT_TRUE(pool.Start());
            EXPECT_EQ(pool.GetThreadCount(), 2u);
            // With two workers this proves only that the restarted pool runs a new task, not that
            // earlier posts are done.
            ASSERT_TRUE(flush(pool));
        }
        // Otherwise the destructor joins it.
    }
}

TEST_F(ThreadPoolTest, FailedThreadCreationLeavesNoWorkerAndNothingToJoin) {
    work::ThreadPool pool(2, "no_threads");
    {
        // While the guard lives, both thread creations fail. Leaving the block restores the
        // defaults, which the successful Start() at the end depends on.
        work_test::ThreadCreationFails fails;
        EXPECT_FALSE(pool.Start());
    }
    EXPECT_TRUE(pool.IsStopped());
    EXPECT_EQ(pool.GetThreadCount(), 0u);
    EXPECT_FALSE(pool.PostTask(makeTask([] {})));
    EXPECT_TRUE(engine::LogCapture::contains("no_threads: thread create failed"));
    EXPECT_TRUE(engine::LogCapture::contains("no worker thread could be created"));
    pool.Stop();  // nothing started: nothing is joined
    pool.Wait();
    ASSERT_TRUE(pool.Start());  // threads can be created again
    ASSERT_TRUE(flush(pool));
}

TEST_F(ThreadPoolTest, UncreatedSemaphoreStartsNoWorker) {
    // Armed before the pool is built, so that the first semaphore created after this line is the
    // one that fails.
    work::Semaphore::FailNextCreations(1);
    work::ThreadPool pool(2, "no_semaphore");
    EXPECT_FALSE(pool.Start());
    EXPECT_TRUE(pool.IsStopped());
    EXPECT_EQ(pool.GetThreadCount(), 0u);
    EXPECT_FALSE(pool.PostTask(makeTask([] {})));
    EXPECT_TRUE(engine::LogCapture::contains("no_semaphore: semaphore unavailable, no worker started"));
}

TEST_F(ThreadPoolTest, NonPositiveCountStartsNothing) {
    work::ThreadPool pool(0);
    EXPECT_FALSE(pool.Start());
    EXPECT_TRUE(pool.IsStopped());
    EXPECT_FALSE(pool.PostTask(makeTask([] {})));
}

TEST_F(ThreadPoolTest, WorkerWaitTimesOutWhileRunningAndPoolWaitRefusesARunningPool) {
    work::ThreadPool pool(1);
    ASSERT_TRUE(pool.Start());
    // The pool keeps ownership of the worker, so the pointer is used only while the pool runs.
    work::ThreadBase* worker = pool.GetThread(0);
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(worker->IsStarted());
    EXPECT_TRUE(worker->IsRunning());
    work_test::Clock::time_point start = work_test::Clock::now();
    // An idle worker does not end by itself, so a wait of 30 ms has to run out and give -1.
    EXPECT_EQ(worker->Wait(30), -1);
    EXPECT_GE(work_test::msSince(start), 30);
    EXPECT_TRUE(worker->IsStarted());  // not joined
    // Joining here would block for good, since nobody has told the worker to leave. The call must
    // return and leave only a log entry.
    pool.Wait();
    EXPECT_TRUE(engine::LogCapture::contains("Wait() on a running pool ignored"));
    ASSERT_TRUE(flush(pool));  // still serving
}

// An engine object bound to pool tasks.
class Probe : public engine::CCObject {
public:
    void consume(std::shared_ptr<int> data) {
        // Sampled during the call, while the task still holds its reference. The event is raised
        // last so that both values are ready for the waiting test.
        seenCount = retainCount();
        seenValue = *data;
        done.SetEvent();
    }
    std::atomic<unsigned int> seenCount{0};
    std::atomic<int> seenValue{0};
    work::Event done{true, false};
};

TEST_F(ThreadPoolTest, BoundEngineObjectIsHeldUntilTheWorkerRanTheTask) {
    work::ThreadPool pool(1);
    ASSERT_TRUE(pool.Start());
    Probe* probe = new Probe();
    auto data = std::make_shared<int>(42);
    work::TaskPtr task = work::Bind(&Probe::consume, probe, data);
    // One reference comes from new and one from Bind(). The argument is likewise owned twice, by
    // the local variable and by the task.
    EXPECT_EQ(probe->retainCount(), 2u);
    EXPECT_EQ(data.use_count(), 2);
    ASSERT_TRUE(pool.PostTask(task));
    task.reset();
    // The event is raised inside consume(), before the task is destroyed. The counts may therefore
    // still be 2 at this point, which is why they are polled below.
    ASSERT_EQ(probe->done.Wait(kBoundMs), 0);
    EXPECT_EQ(probe->seenValue.load(), 42);
    EXPECT_EQ(probe->seenCount.load(), 2u);
    // Released on the worker right after the call, argument included.
    EXPECT_TRUE(waitUntil([&] { return probe->retainCount() == 1 && data.use_count() == 1; }));
    // The test kept its own reference all along, so the worker's release was not the last one and
    // the counts could be read safely until here.
    probe->release();
}

}  // namespace
