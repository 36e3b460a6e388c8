#pragma once
// An event: a signalled flag with a condition variable.
//
// Manual reset: once set it stays signalled, releasing every Wait, until
// ResetEvent. Auto reset: each SetEvent releases one Wait, which clears the
// flag before it returns (ResetEvent does nothing for this kind).
//
// Wait(ms) returns 0 when signalled and -1 when the time-out passed; -1 for
// ms waits without limit, other negative values are taken as 0 (a check
// without waiting). Waits loop on the flag, so a spurious wake-up never
// passes for a signal. Deadlines run on the monotonic clock: a change of the
// wall clock neither stretches nor shortens a wait.
#include <pthread.h>

namespace work {

class Event {
public:
    Event();  // auto reset, not signalled
    Event(bool manualReset, bool initialState);
    ~Event();

    void SetEvent();
    void ResetEvent();
    bool GetSingal();
    int Wait(int ms);

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

private:
    void init();

    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    bool m_manualReset;
    bool m_signalled;  // guarded by m_mutex
};

}  // namespace work
