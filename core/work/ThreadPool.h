#pragma once
// A fixed number of worker threads sharing one queue of pending tasks.
//
// Start() creates the workers; PostTask() queues a task and wakes a worker;
// a worker takes the whole pending queue at once (one batch) and runs it in
// posting order, outside the lock. With one worker, tasks run in posting
// order; with more, two batches may run at the same time in either order.
// Tasks run on a worker, never on the main thread: they must not call
// scripts or touch the scene graph or textures; results go back through
// work::MainThreadQueue (see Task1.h for the rule on bound engine objects).
//
// Stop() marks the pool stopped, wakes every worker, waits until they have
// left and releases the tasks that did not run (the pending ones and the
// rest of a batch a worker was running) without running them; a worker
// finishes the task it is in first. Stop() from a task of this pool's own
// workers does not wait for that worker (it cannot join itself): the worker
// leaves once its task returns and is joined by the next Start(), Wait() or
// the destructor. A pool must not be destroyed from one of its own tasks.
//
// Locking: m_lock guards the pending queue, the worker list and the writes
// of the stopped flag; the flag is atomic because workers read it between
// tasks without the lock. Each worker's batch is private to that worker.
// Start(), Stop() and Wait() come from the thread that owns the pool (a
// Stop() from a worker excepted).
#include <atomic>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "core/work/CLock.h"
#include "core/work/Semaphore.h"
#include "core/work/Task.h"

namespace work {

class ThreadBase;

class ThreadPool {
public:
    // An empty name becomes "thread_pool"; the workers carry the name.
    ThreadPool(int count, const std::string& name = std::string());
    // Stop(), then joins any worker left.
    ~ThreadPool();

    // Does nothing (true) unless stopped. Otherwise starts the workers and
    // returns true when at least one runs. Starts none and stays stopped
    // (false, logged) when the count is not positive, when the semaphore
    // could not be created, or when no thread could be created.
    bool Start();
    // False (the task is dropped) when stopped or the task is null.
    bool PostTask(const TaskPtr& task);
    void Stop();
    // Joins every worker of a stopped pool (those a Stop() from a worker
    // left behind). On a running pool it would wait forever: it logs and
    // returns instead.
    void Wait();

    bool IsStopped() const { return m_stopped.load(std::memory_order_acquire); }
    const std::string& GetName() const { return m_name; }
    int GetCount() const { return m_count; }
    // Worker objects alive; a worker is valid until Stop() or Wait().
    size_t GetThreadCount();
    ThreadBase* GetThread(size_t index);

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

private:
    friend class ThreadBase;
    void WorkerLoop(ThreadBase* self);
    // Joins and deletes every worker except the calling one, releasing what
    // was left of their batches on this thread.
    void reap();
    bool calledFromOwnWorker() const;

    int m_count;
    std::string m_name;
    CLock m_lock;
    Semaphore m_sem;  // one unit per posted task, one per worker at Stop()
    std::deque<TaskPtr> m_pending;
    std::vector<ThreadBase*> m_threads;
    std::atomic<bool> m_stopped;
};

}  // namespace work
