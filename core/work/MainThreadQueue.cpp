#include "core/work/MainThreadQueue.h"

#include "core/work/AutoLock.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCNotificationCenter.h"
#include "engine/director/CCScheduler.h"

namespace work {

MainThreadQueue* MainThreadQueue::getInstance() {
    // Initialised once even if two threads race to the first call.
    static MainThreadQueue* instance = new MainThreadQueue();
    return instance;
}

std::atomic<std::thread::id> MainThreadQueue::s_mainThread{std::thread::id()};

bool MainThreadQueue::IsMainThread() {
    std::thread::id main = s_mainThread.load(std::memory_order_acquire);
    return main != std::thread::id() && main == std::this_thread::get_id();
}

bool MainThreadQueue::HasMainThread() { return s_mainThread.load(std::memory_order_acquire) != std::thread::id(); }

MainThreadQueue::MainThreadQueue() {}

MainThreadQueue::~MainThreadQueue() {}

void MainThreadQueue::Start() {
    s_mainThread.store(std::this_thread::get_id(), std::memory_order_release);
    {
        AutoLock lock(m_lock);
        m_running = true;
    }
    // Scheduling and subscribing again while running changes nothing (one
    // entry each), but mends a queue whose update or observer someone else
    // removed (a purged notification centre, an unscheduleAll).
    engine::CCDirector::sharedDirector()->getScheduler()->scheduleUpdateForTarget(this, -1, false);
    engine::CCNotificationCenter::sharedNotificationCenter()->addObserver(
        this, static_cast<engine::CallObjectFn>(&MainThreadQueue::onWillExit), engine::kDirectorWillExitNotification,
        nullptr);
}

void MainThreadQueue::Stop() {
    std::deque<TaskPtr> pending, working;
    {
        AutoLock lock(m_lock);
        if (!m_running) return;
        m_running = false;
        pending.swap(m_pending);
    }
    working.swap(m_working);
    engine::CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(this);
    engine::CCNotificationCenter::sharedNotificationCenter()->removeObserver(this,
                                                                             engine::kDirectorWillExitNotification);
    // Dropped here, outside the lock: a task's destructor may post.
}

bool MainThreadQueue::PostTask(const TaskPtr& task) {
    if (!task) return false;
    AutoLock lock(m_lock);
    if (!m_running) return false;
    m_pending.push_back(task);
    return true;
}

bool MainThreadQueue::IsRunning() {
    AutoLock lock(m_lock);
    return m_running;
}

void MainThreadQueue::Run() {
    {
        AutoLock lock(m_lock);
        if (m_working.empty()) {
            m_working.swap(m_pending);
        } else {  // Run() from inside a task: keep the order of what is left
            m_working.insert(m_working.end(), m_pending.begin(), m_pending.end());
            m_pending.clear();
        }
    }
    // Taken off before it runs: a task that calls Stop() empties the queue
    // under this loop without invalidating it.
    while (!m_working.empty()) {
        TaskPtr task = std::move(m_working.front());
        m_working.pop_front();
        task->DoWork();
    }
}

void MainThreadQueue::update(float dt) {
    (void)dt;
    if (m_running)
        Run();
    else
        engine::CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(this);
}

void MainThreadQueue::onWillExit(engine::CCObject* sender) {
    (void)sender;
    Stop();
}

}  // namespace work
