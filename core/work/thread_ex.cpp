#include "core/work/thread_ex.h"

#include <atomic>
#include <cstring>

#include "core/work/AutoLock.h"
#include "core/work/CLock.h"
#include "core/work/Event.h"
#include "engine/base/CCLog.h"

using work::AutoLock;
using work::CLock;
using work::Event;

// Outlives the object when a body is still running past the owner's wait:
// the body's thread holds its own reference.
struct thread_ex::State {
    CLock lock;
    bool running = false;  // guarded by lock
    std::atomic<bool> stop{false};
    Event finished{true, true};  // manual reset; signalled while no body runs
};

namespace {
// The object whose body the calling thread runs (null elsewhere).
thread_local const thread_ex* t_body = nullptr;
}  // namespace

struct thread_ex::Start {
    thread_ex* self;
    std::shared_ptr<State> state;
};

thread_ex::thread_ex() : m_thread(), m_attr(), m_state(std::make_shared<State>()) {}

thread_ex::~thread_ex() {
    if (IsThreadRunning() && !StopThread(kDefaultStopWaitMs))
        engine::log("[c++][thread_ex] destroyed while its body still runs");
}

int thread_ex::RunThread() {
    AutoLock lock(m_state->lock);
    if (m_state->running) return 0;
    m_state->running = true;
    m_state->stop.store(false);
    m_state->finished.ResetEvent();

    pthread_attr_init(&m_attr);
    pthread_attr_setdetachstate(&m_attr, PTHREAD_CREATE_DETACHED);
    Start* start = new Start{this, m_state};
    int rc = pthread_create(&m_thread, &m_attr, &thread_ex::Entry, start);
    pthread_attr_destroy(&m_attr);
    if (rc != 0) {
        delete start;
        m_state->running = false;
        m_state->finished.SetEvent();
        engine::log("Thread: create failed: %s", strerror(rc));
        return 0;
    }
    return 1;
}

void* thread_ex::Entry(void* arg) {
    Start* start = static_cast<Start*>(arg);
    thread_ex* self = start->self;
    std::shared_ptr<State> state = std::move(start->state);
    delete start;

    t_body = self;
    self->Run();
    t_body = nullptr;

    // From here on only the shared state: the owner may free the object as
    // soon as it sees "finished".
    {
        AutoLock lock(state->lock);
        state->running = false;
        state->finished.SetEvent();
    }
    return nullptr;
}

void thread_ex::RequestStop() { m_state->stop.store(true); }

bool thread_ex::IsStopRequested() const { return m_state->stop.load(); }

bool thread_ex::IsThreadRunning() const {
    AutoLock lock(m_state->lock);
    return m_state->running;
}

bool thread_ex::WaitForExit(int ms) { return m_state->finished.Wait(ms) == 0; }

bool thread_ex::StopThread(int ms) {
    RequestStop();
    if (t_body == this) {  // the body cannot wait for itself to leave
        engine::log("[c++][thread_ex] StopThread() from its own body; not waiting");
        return false;
    }
    if (WaitForExit(ms)) return true;
    engine::log("[c++][thread_ex] thread still running after %d ms", ms);
    return false;
}
