#pragma once
// thread_ex: the base of objects that run one body, Run(), on a detached
// thread (the network and socket managers, the download engine and the
// download queues derive from it).
//
// RunThread() starts the body and returns 1, or returns 0 when it did not:
// when the thread could not be created ("Thread: create failed: <reason>"
// is logged and the body never runs) or when the body of an earlier
// RunThread() still runs (the call is ignored). A caller that sets a
// "running" flag of its own before RunThread() clears it again on 0, so
// that its next request retries. A body that ends itself clears the owner's
// flag (under the owner's lock) just before it returns; a RunThread() that
// falls into those last instructions gets 0 although the owner's flag said
// "not running": the owner then waits briefly for the old body to leave
// (WaitForExit with a short bound) and calls RunThread() again.
//
// Stopping: the stop flag is atomic; the body polls IsStopRequested() (or
// its own flag) and returns. The body's last act is to signal "finished"
// on a state block it shares with this object, so no member is touched
// after it. The owner's stop path (onEngineExit, its destructor) calls
// StopThread(ms): request stop, then wait up to ms for the body to leave.
// When it returns false the body is still inside the object: the owner
// logs and keeps the object alive (leaks it) rather than freeing it.
//
// A subclass stops its body in its own destructor (the body runs the
// subclass's code, which is gone once ~thread_ex runs); ~thread_ex stops and
// waits once more as the last safety net and logs when a body is still
// running.
#include <pthread.h>

#include <memory>

class thread_ex {
public:
    static const int kDefaultStopWaitMs = 5000;

    thread_ex();

    virtual void Run() = 0;
    virtual int RunThread();
    virtual ~thread_ex();

    // Owner side.
    void RequestStop();
    // True once the body has left (at once when none runs); ms = -1 waits
    // without limit.
    bool WaitForExit(int ms);
    // RequestStop(), then WaitForExit(ms); false (logged) on time-out.
    bool StopThread(int ms = kDefaultStopWaitMs);
    bool IsThreadRunning() const;

    // Body side.
    bool IsStopRequested() const;

    thread_ex(const thread_ex&) = delete;
    thread_ex& operator=(const thread_ex&) = delete;

private:
    struct State;
    struct Start;
    static void* Entry(void* start);

    pthread_t m_thread;
    pthread_attr_t m_attr;
    std::shared_ptr<State> m_state;  // shared with the running body
};
