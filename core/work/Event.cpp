/*
 * Builds the event from a mutex, a condition variable and a flag that both constructors set before
 * sharing one initialisation. Setters change the flag under the mutex and waiters recheck it
 * there, so a signal sent before a wait begins is not lost.
 */
#include "core/work/Event.h"

#include <cerrno>

#include "core/work/WaitDeadline.h"

namespace work {

Event::Event() : m_manualReset(false), m_signalled(false) { init(); }

Event::Event(bool manualReset, bool initialState) : m_manualReset(manualReset), m_signalled(initialState) { init(); }

void Event::init() {
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must be the same clock Wait uses to compute its deadline, or time-outs would be measured
    // against an unrelated time.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
}

Event::~Event() {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

void Event::SetEvent() {
    pthread_mutex_lock(&m_mutex);
    // The flag is no counter: two calls before any Wait on an auto-reset event release just one.
    m_signalled = true;
    if (m_manualReset)
        pthread_cond_broadcast(&m_cond);
    else
        pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

void Event::ResetEvent() {
    if (!m_manualReset) return;
    pthread_mutex_lock(&m_mutex);
    m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
}

bool Event::GetSingal() {
    pthread_mutex_lock(&m_mutex);
    bool signalled = m_signalled;
    pthread_mutex_unlock(&m_mutex);
    return signalled;
}

int Event::Wait(int ms) {
    if (ms < -1) ms = 0;
    pthread_mutex_lock(&m_mutex);
    if (!m_signalled && ms != 0) {
        if (ms == -1) {
            while (!m_signalled) pthread_cond_wait(&m_cond, &m_mutex);
        } else {
            const timespec deadline = deadlineAfter(CLOCK_MONOTONIC, ms);
            while (!m_signalled) {
                int rc = pthread_cond_timedwait(&m_cond, &m_mutex, &deadline);
                if (rc == ETIMEDOUT) break;
                if (rc != 0 && rc != EINTR) break;  // EINVAL: nothing sensible left to wait for
            }
        }
    }
    // The flag decides, not the reason the loop ended, so a signal that arrives together with the
    // time-out still returns 0.
    int result = m_signalled ? 0 : -1;
    if (m_signalled && !m_manualReset) m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
    return result;
}

}  // namespace work
