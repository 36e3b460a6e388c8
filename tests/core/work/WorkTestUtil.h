#pragma once
// Helpers shared by the thread-primitive tests.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/work/Task.h"

namespace work_test {

// How long a test waits for a thread before it calls the wait failed.
constexpr int kBoundMs = 10000;

typedef std::chrono::steady_clock Clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Polls a condition another thread makes true; false when the bound passed.
inline bool waitUntil(const std::function<bool()>& condition, int boundMs = 10000) {
    Clock::time_point start = Clock::now();
    while (!condition()) {
        if (msSince(start) > boundMs) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A task running a function; counts its destruction when asked to.
class FnTask : public work::Task {
public:
    FnTask(std::function<void()> fn, std::atomic<int>* destroyed) : m_fn(std::move(fn)), m_destroyed(destroyed) {}
    ~FnTask() override {
        if (m_destroyed) m_destroyed->fetch_add(1);
    }
    void DoWork() override { m_fn(); }

private:
    std::function<void()> m_fn;
    std::atomic<int>* m_destroyed;
};

inline work::TaskPtr makeTask(std::function<void()> fn, std::atomic<int>* destroyed = nullptr) {
    return std::make_shared<FnTask>(std::move(fn), destroyed);
}

// What ran, in order, from any thread.
class Journal {
public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> entries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.size();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// While alive, every thread created with default attributes asks for a
// stack of 7/8 of the address space, which no process of any word size can
// map, so pthread_create fails (EAGAIN).
class ThreadCreationFails {
public:
    ThreadCreationFails() {
        pthread_getattr_default_np(&m_saved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::numeric_limits<size_t>::max() / 8 * 7);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadCreationFails() {
        pthread_setattr_default_np(&m_saved);
        pthread_attr_destroy(&m_saved);
    }
    ThreadCreationFails(const ThreadCreationFails&) = delete;
    ThreadCreationFails& operator=(const ThreadCreationFails&) = delete;

private:
    pthread_attr_t m_saved;
};

}  // namespace work_test
