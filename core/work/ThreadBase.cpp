/*
 * Runs a pool's worker loop on a joinable POSIX thread. Start creates the thread; Entry records
 * the worker in a thread-local pointer, runs the loop and then signals the finished event; Wait
 * joins. A join resets the handle and both flags, so Start can be called again.
 */
#include "core/work/ThreadBase.h"

#include <cstring>

#include "core/work/ThreadPool.h"
#include "engine/base/CCLog.h"

namespace work {

namespace {
// The worker object of the calling thread (null off pool workers). Kept per
// thread so that "am I this worker?" reads nothing another thread writes.
thread_local ThreadBase* t_current = nullptr;
}  // namespace

ThreadBase* ThreadBase::Current() { return t_current; }

ThreadBase::ThreadBase(ThreadPool* pool, const std::string& name) : m_thread(), m_pool(pool), m_name(name) {}

ThreadBase::~ThreadBase() {
    if (m_started && !IsCurrentThread()) Wait(-1);
}

std::string ThreadBase::OsThreadName(const std::string& name) {
    const size_t kMax = 15;
    if (name.size() <= kMax) return name;
    // name[cut] is the first byte dropped; while it continues a character, the cut moves back.
    // With 14 ASCII bytes and then a two-byte character, cut goes from 15 to 14 and the whole
    // character is dropped.
    size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

bool ThreadBase::Start() {
    if (m_started) return false;
    int rc = pthread_create(&m_thread, nullptr, &ThreadBase::Entry, this);
    if (rc != 0) {
        engine::log("[c++][ThreadBase] %s: thread create failed: %s", m_name.c_str(), strerror(rc));
        m_thread = pthread_t();
        return false;
    }
    m_started = true;
    m_running = true;
    return true;
}

bool ThreadBase::IsCurrentThread() const { return t_current == this; }

int ThreadBase::Wait(int ms) {
    if (!m_started) return 0;
    if (IsCurrentThread()) return -1;
    // The event only bounds the wait; the join below is still needed to release the thread.
    if (ms != -1 && m_finished.Wait(ms) != 0) return -1;
    pthread_join(m_thread, nullptr);
    m_thread = pthread_t();
    m_started = false;
    m_running = false;
    return 0;
}

void* ThreadBase::Entry(void* arg) {
    ThreadBase* self = static_cast<ThreadBase*>(arg);
    t_current = self;
    if (!self->m_name.empty()) pthread_setname_np(pthread_self(), OsThreadName(self->m_name).c_str());
    self->m_pool->WorkerLoop(self);
    t_current = nullptr;
    self->m_finished.SetEvent();
    return nullptr;
}

}  // namespace work
