/*
 * Wraps a process-private POSIX semaphore and turns its errno results into return codes.
 * Construction settles whether the semaphore exists, and posting, waiting and destruction all
 * check that first.
 */
#include "core/work/Semaphore.h"

#include <atomic>
#include <cerrno>

#include "core/work/WaitDeadline.h"

namespace work {

namespace {
std::atomic<int> g_failCreations{0};

bool takeInjectedFailure() {
    int n = g_failCreations.load();
    // A failed exchange reloads n, so the loop tests the fresh count and racing constructors never
    // push it below zero.
    while (n > 0)
        if (g_failCreations.compare_exchange_weak(n, n - 1)) return true;
    return false;
}
}  // namespace

void Semaphore::FailNextCreations(int count) { g_failCreations.store(count > 0 ? count : 0); }

Semaphore::Semaphore() : m_valid(false) {
    // Leaves the object invalid, so the destructor does not destroy a semaphore that was never
    // initialised.
    if (takeInjectedFailure()) return;
    m_valid = sem_init(&m_sem, 0, 0) == 0;
}

Semaphore::~Semaphore() {
    if (m_valid) sem_destroy(&m_sem);
}

int Semaphore::post(int n) {
    if (!m_valid) return -1;
    int posted = 0;
    for (; posted < n; ++posted)
        if (sem_post(&m_sem) != 0) break;
    return posted;
}

int Semaphore::wait(int ms) {
    if (!m_valid) return -1;
    if (ms < -1) ms = 0;
    if (ms == -1) {
        for (;;) {
            if (sem_wait(&m_sem) == 0) return 0;
            if (errno != EINTR) return -1;
        }
    }
    if (ms == 0) {
        for (;;) {
            if (sem_trywait(&m_sem) == 0) return 0;
            if (errno == EAGAIN) return kWaitTimeout;
            if (errno != EINTR) return -1;
        }
    }
    // An absolute time computed once, outside the loop, so repeated interruptions cannot lengthen
    // the wait.
    const timespec deadline = deadlineAfter(CLOCK_REALTIME, ms);
    for (;;) {
        if (sem_timedwait(&m_sem, &deadline) == 0) return 0;
        if (errno == ETIMEDOUT) return kWaitTimeout;
        if (errno != EINTR) return -1;
    }
}

}  // namespace work
