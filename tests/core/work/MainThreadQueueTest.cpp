// The main-thread queue: frames, ordering, stopping and bound objects.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/work/MainThreadQueue.h"
#include "core/work/Task1.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/director/CCScheduler.h"
#include "engine/scene/CCNode.h"
#include "tests/core/work/WorkTestUtil.h"
#include "tests/support/ScriptHost.h"

using work_test::Journal;
using work_test::makeTask;

namespace {

// Drives the main-thread queue through engine frames stepped by hand and checks what ran, in which
// order, and what still holds each task or node. The fixture brings up the director before it
// starts the queue; a test then posts tasks, calls step() and compares the journal. Release
// counters and retain counts show when finished or dropped tasks let go of what they held. The
// queue is one shared instance, so its state would carry over between tests without the teardown.
typedef std::vector<std::string> Entries;

class MainThreadQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        vorn_test::resetEngineState();
        startDirector();
        queue = work::MainThreadQueue::getInstance();
        queue->Start();
        mainId = std::this_thread::get_id();
    }
    // Tasks from note() capture the fixture by pointer. Stopping drops those still queued, so none
    // can write to the journal once the fixture is gone.
    void TearDown() override {
        queue->Stop();
        vorn_test::resetEngineState();
    }
    static void startDirector() {
        engine::CCGLView* view = engine::CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        engine::CCDirector::sharedDirector()->setOpenGLView(view);
    }
    // Advances one frame of 1/60 s. Due tasks run inside this call, so the journal can be checked
    // as soon as it returns.
    static void step() { engine::CCDirector::sharedDirector()->stepFrame(1.0f / 60); }
    static engine::CCScheduler* scheduler() { return engine::CCDirector::sharedDirector()->getScheduler(); }

    // A task that notes its name and whether it ran on the main thread.
    work::TaskPtr note(const std::string& name, std::atomic<int>* released = nullptr) {
        // The thread is compared when the task runs, not when it is posted: a task "M3" run on a
        // worker would be logged as "M3@worker" and fail the comparison.
        return makeTask(
            [this, name] { journal.add(name + (std::this_thread::get_id() == mainId ? "" : "@worker")); }, released);
    }

    work::MainThreadQueue* queue = nullptr;
    std::thread::id mainId;
    Journal journal;
};

TEST_F(MainThreadQueueTest, IsOneInstanceAndRunsOnlyWhileStarted) {
    EXPECT_EQ(work::MainThreadQueue::getInstance(), queue);
    EXPECT_TRUE(queue->IsRunning());
    queue->Stop();
    EXPECT_FALSE(queue->IsRunning());
    std::atomic<int> released{0};
    // The temporary pointer is the test's only reference and dies with this statement, so the
    // counter can be read on the next line.
    EXPECT_FALSE(queue->PostTask(note("dropped", &released)));
    EXPECT_EQ(released.load(), 1);  // the queue kept no reference
    EXPECT_FALSE(queue->PostTask(nullptr));
    queue->Start();
    queue->Start();  // already running: one update entry only
    EXPECT_EQ(scheduler()->updateCount(), 1u);
    EXPECT_TRUE(queue->PostTask(note("kept")));
    EXPECT_EQ(journal.size(), 0u);  // nothing runs before the frame
    step();
    EXPECT_EQ(journal.entries(), Entries{"kept"});
}

TEST_F(MainThreadQueueTest, StartAgainMendsAnUpdateRemovedBehindItsBack) {
    // Takes away the frame callback but leaves the queue running: it still accepts the post below,
    // yet a frame no longer runs it. The second Start() must restore the callback and keep the
    // waiting task.
    scheduler()->unscheduleAllForTarget(queue);
    EXPECT_TRUE(queue->PostTask(note("waiting")));
    step();
    EXPECT_EQ(journal.size(), 0u);
    queue->Start();
    step();
    EXPECT_EQ(journal.entries(), Entries{"waiting"});
}

TEST_F(MainThreadQueueTest, TaskFromAWorkerRunsOnTheMainThreadAtTheNextFrameAfterEarlierOnes) {
    queue->PostTask(note("M1"));
    queue->PostTask(note("M2"));
    std::atomic<bool> queued{false};
    std::thread worker([&] { queued = queue->PostTask(note("M3")); });
    // Joining before the frame fixes the order: M3 is queued after M1 and M2, and before step()
    // runs them.
    worker.join();
    EXPECT_TRUE(queued.load());
    EXPECT_EQ(journal.size(), 0u);
    step();
    EXPECT_EQ(journal.entries(), (Entries{"M1", "M2", "M3"}));
}

TEST_F(MainThreadQueueTest, TasksPostedWhileItRunsWaitForTheNextFrame) {
    queue->PostTask(makeTask([this] {
        journal.add("first");
        queue->PostTask(note("second"));
    }));
    step();
    EXPECT_EQ(journal.entries(), Entries{"first"});
    step();
    EXPECT_EQ(journal.entries(), (Entries{"first", "second"}));
    // A third frame shows that the second task was not run twice.
    step();
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(MainThreadQueueTest, StopFromATaskDropsTheRestOfTheFrame) {
    std::atomic<int> released{0};
    queue->PostTask(makeTask([this] {
        journal.add("stopper");
        queue->Stop();
    }));
    queue->PostTask(note("late1", &released));
    queue->PostTask(note("late2", &released));
    step();
    EXPECT_EQ(journal.entries(), Entries{"stopper"});
    EXPECT_EQ(released.load(), 2);
    EXPECT_FALSE(queue->IsRunning());
    // The queue removed its own update from the scheduler while that update was being run.
    EXPECT_EQ(scheduler()->updateCount(), 0u);
    EXPECT_FALSE(queue->PostTask(note("after")));
    step();
    EXPECT_EQ(journal.size(), 1u);
}

// A per-frame update at the default priority.
class Ticker : public engine::CCObject {
public:
    explicit Ticker(Journal* journal) : m_journal(journal) {}
    void update(float) override { m_journal->add("tick"); }

private:
    Journal* m_journal;
};

TEST_F(MainThreadQueueTest, RunsBeforeDefaultPriorityUpdates) {
    // Stopping takes the queue's update out so that the ticker can register first. Otherwise
    // registration order alone could explain "task" before "tick", and the test would say nothing
    // about priority.
    queue->Stop();
    Ticker ticker(&journal);
    scheduler()->scheduleUpdateForTarget(&ticker, 0, false);  // registered first
    queue->Start();
    queue->PostTask(note("task"));
    step();
    EXPECT_EQ(journal.entries(), (Entries{"task", "tick"}));
    // The ticker lives on the stack, so the scheduler must drop it before the test returns.
    scheduler()->unscheduleUpdateForTarget(&ticker);
}

TEST_F(MainThreadQueueTest, EngineExitStopsTheQueueAndDropsItsTasks) {
    std::atomic<int> released{0};
    queue->PostTask(note("never", &released));
    engine::CCDirector::sharedDirector()->purgeDirector();  // posts the will-exit notification
    EXPECT_FALSE(queue->IsRunning());
    EXPECT_EQ(released.load(), 1);
    EXPECT_FALSE(queue->PostTask(note("after")));
    // The engine starts again: so can the queue.
    startDirector();
    queue->Start();
    queue->PostTask(note("again"));
    step();
    // Only the new task shows up: the one dropped at engine exit does not come back with the
    // restart.
    EXPECT_EQ(journal.entries(), Entries{"again"});
}

// A node that receives parsed data back on the main thread.
std::atomic<int> g_targetsAlive{0};
// Kept outside the node, because a node held only by its task is already destroyed when the test
// looks at the result.
Entries g_calls;  // "<data> count <n>" per call, main thread only

class Target : public engine::CCNode {
public:
    Target() { ++g_targetsAlive; }
    ~Target() override { --g_targetsAlive; }
    // The caller owns the first reference and must release() it; the node is not autoreleased.
    static Target* make() {
        Target* t = new Target();
        t->init();
        return t;
    }
    // Reads the retain count during the call to show who holds the node: 2 means owner and task, 1
    // means the task alone.
    void onData(std::shared_ptr<std::string> data) {
        received.push_back(*data);
        countDuringCall = retainCount();
        g_calls.push_back(*data + " count " + std::to_string(countDuringCall));
    }
    std::vector<std::string> received;
    unsigned int countDuringCall = 0;
};

// Gives Bind an object whose type differs from the class that declares the method.
class DerivedTarget : public Target {};

TEST_F(MainThreadQueueTest, BoundNodeOutlivesItsOwnerUntilTheTaskRan) {
    g_targetsAlive = 0;
    g_calls.clear();
    Target* target = Target::make();
    auto data = std::make_shared<std::string>("parsed");
    ASSERT_TRUE(queue->PostTask(work::Bind(&Target::onData, target, data)));
    // One reference belongs to the test and one to the task. The release below brings the count to
    // 1, and the end of the task brings it to 0.
    EXPECT_EQ(target->retainCount(), 2u);
    EXPECT_EQ(data.use_count(), 2);
    target->release();  // the owner lets go (a node removed before its data came back)
    EXPECT_EQ(g_targetsAlive.load(), 1);
    step();
    // The target pointer dangles after the frame, so the checks from here on use only the globals
    // and the data pointer.
    EXPECT_EQ(g_calls, Entries{"parsed count 1"});  // alive, held by the task alone
    EXPECT_EQ(g_targetsAlive.load(), 0);            // released on the main thread after its call
    EXPECT_EQ(data.use_count(), 1);
}

TEST_F(MainThreadQueueTest, BoundNodeSeesItsArgumentAndIsReleasedAfterTheCall) {
    g_targetsAlive = 0;
    Target* target = Target::make();
    DerivedTarget* derived = new DerivedTarget();
    derived->init();
    queue->PostTask(work::Bind(&Target::onData, target, std::make_shared<std::string>("a")));
    queue->PostTask(work::Bind(&Target::onData, derived, std::make_shared<std::string>("b")));  // a base operation
    EXPECT_EQ(derived->retainCount(), 2u);
    step();
    EXPECT_EQ(target->received, Entries{"a"});
    EXPECT_EQ(derived->received, Entries{"b"});
    EXPECT_EQ(target->countDuringCall, 2u);  // held by the owner and the task
    EXPECT_EQ(target->retainCount(), 1u);
    EXPECT_EQ(derived->retainCount(), 1u);
    target->release();
    derived->release();
    EXPECT_EQ(g_targetsAlive.load(), 0);
}

TEST_F(MainThreadQueueTest, DroppedBoundTaskReleasesItsNodeWithoutCallingIt) {
    g_targetsAlive = 0;
    Target* target = Target::make();
    queue->PostTask(work::Bind(&Target::onData, target, std::make_shared<std::string>("x")));
    // From here the queued task alone keeps the node alive, so the node can only go away if Stop()
    // destroys the task.
    target->release();
    EXPECT_EQ(g_targetsAlive.load(), 1);
    queue->Stop();
    EXPECT_EQ(g_targetsAlive.load(), 0);
}

// Plain objects are held by raw pointer; the argument is stored by value.
struct Plain {
    // A move-only argument has to be moved out of the task into the call. A second call would get
    // an empty pointer and dereference it.
    void own(std::unique_ptr<int> value) { got.push_back(*value); }
    // A const method taking a reference, to cover that form of Bind. The cast is valid because the
    // test's object is not const.
    void peek(const std::string& text) const { const_cast<Plain*>(this)->texts.push_back(text); }
    std::vector<int> got;
    std::vector<std::string> texts;
};

TEST_F(MainThreadQueueTest, PlainObjectTaskRunsOnceWithItsStoredArgument) {
    // Must outlive both tasks, since they do not keep it alive.
    Plain plain;
    std::string text = "copied";
    work::TaskPtr owning = work::Bind(&Plain::own, &plain, std::make_unique<int>(7));
    work::TaskPtr peeking = work::Bind(&Plain::peek, &plain, text);
    text = "changed";  // the task holds its own copy
    // Runs the task directly, without the queue. The repeated call must leave the list at one 7.
    owning->DoWork();
    owning->DoWork();  // a bound task runs once
    ASSERT_TRUE(queue->PostTask(peeking));
    step();
    EXPECT_EQ(plain.got, std::vector<int>{7});
    EXPECT_EQ(plain.texts, Entries{"copied"});
}

}  // namespace
