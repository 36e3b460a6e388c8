#include "core/work/ThreadPool.h"

#include "core/work/AutoLock.h"
#include "core/work/ThreadBase.h"
#include "engine/base/CCLog.h"

namespace work {

namespace {
const char* const kDefaultName = "thread_pool";
}

ThreadPool::ThreadPool(int count, const std::string& name)
    : m_count(count), m_name(name.empty() ? kDefaultName : name), m_stopped(true) {}

ThreadPool::~ThreadPool() {
    if (calledFromOwnWorker())
        engine::log("[c++][ThreadPool] %s: destroyed from one of its own tasks; that worker is left running",
                    m_name.c_str());
    Stop();
    reap();
}

bool ThreadPool::calledFromOwnWorker() const {
    ThreadBase* current = ThreadBase::Current();
    return current && current->GetPool() == this;
}

bool ThreadPool::Start() {
    if (!IsStopped()) return true;
    reap();
    if (GetThreadCount() != 0) {
        engine::log("[c++][ThreadPool] %s: Start() from a worker that is still leaving; not started", m_name.c_str());
        return false;
    }
    if (m_count <= 0) {
        engine::log("[c++][ThreadPool] %s: no worker to start (count %d)", m_name.c_str(), m_count);
        return false;
    }
    if (!m_sem.isValid()) {
        // Waits on a semaphore that does not exist fail at once: workers
        // would spin. Better no pool than a busy one.
        engine::log("[c++][ThreadPool] %s: semaphore unavailable, no worker started", m_name.c_str());
        return false;
    }
    // Units a previous run left behind (tasks dropped by Stop, wake-ups of
    // workers that left mid-batch) would only wake the new workers for
    // nothing.
    while (m_sem.wait(0) == 0) {
    }
    // Running before the first worker exists: a worker that looked at the
    // flag first would take the pool for stopped and leave.
    {
        AutoLock lock(m_lock);
        m_stopped.store(false, std::memory_order_release);
    }
    size_t started = 0;
    for (int i = 0; i < m_count; ++i) {
        ThreadBase* worker = new ThreadBase(this, m_name);
        if (!worker->Start()) {
            delete worker;
            continue;
        }
        ++started;
        AutoLock lock(m_lock);
        m_threads.push_back(worker);
    }
    if (started == 0) {
        engine::log("[c++][ThreadPool] %s: no worker thread could be created", m_name.c_str());
        std::deque<TaskPtr> dropped;
        {
            AutoLock lock(m_lock);
            m_stopped.store(true, std::memory_order_release);
            dropped.swap(m_pending);
        }
        return false;
    }
    return true;
}

bool ThreadPool::PostTask(const TaskPtr& task) {
    if (!task) return false;
    AutoLock lock(m_lock);
    if (IsStopped()) return false;
    m_pending.push_back(task);
    m_sem.post(1);
    return true;
}

void ThreadPool::Stop() {
    size_t workers = 0;
    {
        AutoLock lock(m_lock);
        if (IsStopped()) return;
        m_stopped.store(true, std::memory_order_release);
        workers = m_threads.size();
    }
    if (calledFromOwnWorker())
        engine::log("[c++][ThreadPool] %s: Stop() from its own worker; that worker is joined later",
                    m_name.c_str());
    m_sem.post(static_cast<int>(workers));
    reap();
    std::deque<TaskPtr> dropped;
    {
        AutoLock lock(m_lock);
        dropped.swap(m_pending);
    }
    // Released here, outside the lock: a task's destructor may post.
    dropped.clear();
}

void ThreadPool::Wait() {
    if (!IsStopped()) {
        engine::log("[c++][ThreadPool] %s: Wait() on a running pool ignored (its workers never end)",
                    m_name.c_str());
        return;
    }
    reap();
}

void ThreadPool::reap() {
    std::vector<ThreadBase*> all;
    {
        AutoLock lock(m_lock);
        all.swap(m_threads);
    }
    std::vector<ThreadBase*> keep;
    for (ThreadBase* worker : all) {
        if (worker->IsCurrentThread()) {
            keep.push_back(worker);
            continue;
        }
        worker->Wait(-1);
        std::deque<TaskPtr> rest;
        rest.swap(worker->m_working);
        delete worker;
        rest.clear();
    }
    if (!keep.empty()) {
        AutoLock lock(m_lock);
        m_threads.insert(m_threads.end(), keep.begin(), keep.end());
    }
}

size_t ThreadPool::GetThreadCount() {
    AutoLock lock(m_lock);
    return m_threads.size();
}

ThreadBase* ThreadPool::GetThread(size_t index) {
    AutoLock lock(m_lock);
    return index < m_threads.size() ? m_threads[index] : nullptr;
}

void ThreadPool::WorkerLoop(ThreadBase* self) {
    for (;;) {
        // Checked before waiting too: a worker that stopped its own pool must
        // not count on a wake-up unit being left for it.
        if (IsStopped()) return;
        int rc = m_sem.wait(-1);
        if (rc != 0) {
            // EINTR is retried inside wait(): this is a lasting failure.
            engine::log("[c++][ThreadPool] %s: semaphore wait failed (%d); worker leaves", m_name.c_str(), rc);
            return;
        }
        if (IsStopped()) return;
        {
            AutoLock lock(m_lock);
            self->m_working.swap(m_pending);
        }
        while (!self->m_working.empty()) {
            // The rest of the batch stays for the pool to release.
            if (IsStopped()) return;
            TaskPtr task = std::move(self->m_working.front());
            self->m_working.pop_front();
            task->DoWork();
            task.reset();
        }
    }
}

}  // namespace work
