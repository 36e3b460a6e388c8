// work::Task1 and an engine object bound to it: the last reference always
// goes on the main thread, whichever thread ran the task.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/work/Event.h"
#include "core/work/MainThreadQueue.h"
#include "core/work/Task1.h"
#include "core/work/ThreadPool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "tests/core/work/WorkTestUtil.h"
#include "tests/support/ScriptHost.h"

namespace {

using work_test::kBoundMs;

// Notes the thread its destructor runs on.
class Bound : public engine::CCObject {
public:
    explicit Bound(std::atomic<std::thread::id>* diedOn) : m_diedOn(diedOn) {}
    ~Bound() override { m_diedOn->store(std::this_thread::get_id()); }
    void consume(std::shared_ptr<int> data) {
        seen = *data;
        ran.SetEvent();
    }
    std::atomic<int> seen{0};
    work::Event ran{true, false};

private:
    std::atomic<std::thread::id>* m_diedOn;
};

class Task1Test : public ::testing::Test {
protected:
    void SetUp() override {
        vorn_test::resetEngineState();
        engine::CCGLView* view = engine::CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        engine::CCDirector::sharedDirector()->setOpenGLView(view);
        queue = work::MainThreadQueue::getInstance();
        queue->Start();
        mainId = std::this_thread::get_id();
    }
    void TearDown() override {
        queue->Stop();
        vorn_test::resetEngineState();
    }
    static void step() { engine::CCDirector::sharedDirector()->stepFrame(1.0f / 60); }

    work::MainThreadQueue* queue = nullptr;
    std::thread::id mainId;
    std::atomic<std::thread::id> diedOn{std::thread::id()};
};

TEST_F(Task1Test, LastReferenceOfAPoolTaskGoesOnTheMainThread) {
    EXPECT_TRUE(work::MainThreadQueue::IsMainThread());
    work::ThreadPool pool(1, "task1_test");
    ASSERT_TRUE(pool.Start());
    Bound* bound = new Bound(&diedOn);
    work::TaskPtr task = work::Bind(&Bound::consume, bound, std::make_shared<int>(5));
    bound->release();  // the task holds the only reference now
    ASSERT_TRUE(pool.PostTask(task));
    task.reset();
    ASSERT_EQ(0, bound->ran.Wait(kBoundMs));
    // The worker has finished with it (the pool holds no task any more) ...
    pool.Stop();
    EXPECT_EQ(std::thread::id(), diedOn.load());  // ... and it is still alive
    EXPECT_EQ(5, bound->seen.load());
    step();  // the release posted to the main-thread queue runs
    EXPECT_EQ(mainId, diedOn.load());
}

TEST_F(Task1Test, TaskDestroyedOnAWorkerUnrunAlsoReleasesOnTheMainThread) {
    Bound* bound = new Bound(&diedOn);
    work::TaskPtr task = work::Bind(&Bound::consume, bound, std::make_shared<int>(1));
    bound->release();
    // The last owner of the task lets it go on another thread without running it.
    std::thread worker([t = std::move(task)]() mutable { t.reset(); });
    worker.join();
    EXPECT_EQ(std::thread::id(), diedOn.load());
    step();
    EXPECT_EQ(mainId, diedOn.load());
}

TEST_F(Task1Test, OnTheMainThreadTheReferenceGoesAtOnce) {
    Bound* bound = new Bound(&diedOn);
    work::TaskPtr task = work::Bind(&Bound::consume, bound, std::make_shared<int>(3));
    bound->release();
    ASSERT_TRUE(queue->PostTask(task));
    task.reset();
    step();  // runs it and drops the reference in the same frame
    EXPECT_EQ(mainId, diedOn.load());
}

TEST_F(Task1Test, AStoppedQueueLeavesTheReleaseToTheThreadThatEndsTheTask) {
    queue->Stop();
    Bound* bound = new Bound(&diedOn);
    work::TaskPtr task = work::Bind(&Bound::consume, bound, std::make_shared<int>(2));
    bound->release();
    std::thread::id workerId;
    std::thread worker([&, t = std::move(task)]() mutable {
        workerId = std::this_thread::get_id();
        t->DoWork();
    });
    worker.join();
    EXPECT_EQ(workerId, diedOn.load());  // nothing to hand it to: not leaked
}

}  // namespace
