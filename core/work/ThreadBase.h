#pragma once
// One worker thread of a ThreadPool: a joinable POSIX thread that runs the
// pool's worker loop, named after the pool.
//
// The handle, the running flag and the name belong to the thread that owns
// the pool (normally the main thread); the worker itself touches only its
// finished event and its working list.
#include <pthread.h>

#include <deque>
#include <string>

#include "core/work/Event.h"
#include "core/work/Task.h"

namespace work {

class ThreadPool;

class ThreadBase {
public:
    ThreadBase(ThreadPool* pool, const std::string& name);
    // Joins a thread still started (the pool stops its workers first).
    ~ThreadBase();

    // Creates the thread when there is none yet. Marks the worker running and
    // keeps the handle only when creation succeeded; false (logged) when it
    // failed or a thread exists already.
    bool Start();

    // If the thread was started: with ms other than -1, first waits up to ms
    // for the finished event and returns -1 if it did not come; then joins
    // the thread, forgets its handle and returns 0. With -1 it joins at once.
    // Returns 0 when no thread was started. Called on the worker itself it
    // does not join (that would deadlock) and returns -1.
    int Wait(int ms = -1);

    bool IsStarted() const { return m_started; }
    bool IsRunning() const { return m_running; }
    bool IsCurrentThread() const;
    // The worker the calling thread is, or null.
    static ThreadBase* Current();
    ThreadPool* GetPool() const { return m_pool; }
    const std::string& GetName() const { return m_name; }

    // The name the OS thread gets: at most 15 bytes (the limit Linux and
    // bionic share; bionic refuses longer names instead of cutting them),
    // cut before a UTF-8 continuation byte.
    static std::string OsThreadName(const std::string& name);

    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;

private:
    friend class ThreadPool;
    static void* Entry(void* self);

    pthread_t m_thread;
    bool m_started = false;  // m_thread is a live, unjoined handle
    ThreadPool* m_pool;
    std::string m_name;
    Event m_finished;  // auto reset; set by the worker as it leaves
    bool m_running = false;
    // The batch this worker took from the pool. Private to the worker while
    // it runs; after the join, the pool releases what is left in it.
    std::deque<TaskPtr> m_working;
};

}  // namespace work
