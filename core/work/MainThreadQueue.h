#pragma once
// The main-thread task queue: a process-wide scene-graph node whose
// per-frame update (at scheduler priority -1, before default-priority
// updates) runs the tasks posted to it, on the main thread.
//
// Each frame it swaps the pending queue for its empty working queue under
// the lock, then runs the working queue in order outside the lock, taking
// each task off before running it; tasks posted meanwhile wait for the next
// frame. A task may post, Start() or Stop() (Stop drops the tasks still
// waiting in this frame's working queue).
//
// PostTask() may come from any thread and returns true when the task was
// queued; a stopped queue drops it. Start(), Stop() and Run() are for the
// main thread. The queue stops itself when the director announces its
// will-exit notification (the purge unschedules every update).
//
// Locking: m_lock guards the pending queue and the writes of the running
// flag (which change only on the main thread); the working queue is the main
// thread's alone.
//
// The one instance is created by the first getInstance() (from the main
// thread) and deliberately never destroyed: a node destroyed by a static
// destructor would reach for the scheduler after the engine is gone.
#include <atomic>
#include <deque>
#include <thread>

#include "core/work/CLock.h"
#include "core/work/Task.h"
#include "engine/scene/CCNode.h"

namespace work {

class MainThreadQueue : public engine::CCNode {
public:
    static MainThreadQueue* getInstance();

    void Start();
    void Stop();
    bool PostTask(const TaskPtr& task);
    void Run();
    bool IsRunning();
    // True on the thread that started the queue (the main thread); false
    // everywhere while it has never been started. Any thread may ask.
    static bool IsMainThread();
    // True when the queue has been started at least once (a main thread is known).
    static bool HasMainThread();

    void update(float dt) override;

private:
    MainThreadQueue();
    ~MainThreadQueue() override;
    void onWillExit(engine::CCObject* sender);

    CLock m_lock;
    std::deque<TaskPtr> m_pending;  // guarded by m_lock
    std::deque<TaskPtr> m_working;  // main thread only
    bool m_running = false;         // written under m_lock on the main thread
    static std::atomic<std::thread::id> s_mainThread;  // set by Start()
};

}  // namespace work
