#pragma once
// A counting semaphore starting at 0 (POSIX unnamed semaphore).
//
// post(n) raises the count by n, one unit at a time, and returns the number
// of units posted (n, or fewer if the system refused one); -1 when the
// semaphore could not be created.
//
// wait(ms) → 0 when a unit was taken, kWaitTimeout (258) when the time-out
// passed, -1 on any other error (and at once when the semaphore could not be
// created). ms = -1 waits without limit (0 or -1); ms = 0 tries without
// waiting (0 or 258); other negative values are taken as 0. A wait
// interrupted by a signal resumes with the same deadline. The deadline is
// on the real-time clock, which is the one sem_timedwait takes.
#include <semaphore.h>

namespace work {

class Semaphore {
public:
    static const int kWaitTimeout = 258;

    Semaphore();
    ~Semaphore();

    int post(int n = 1);
    int wait(int ms = -1);
    bool isValid() const { return m_valid; }

    // Test seam: the next `count` semaphores constructed in the process
    // behave as if the system had refused to create them.
    static void FailNextCreations(int count);

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

private:
    sem_t m_sem;
    bool m_valid;  // written once by the constructor
};

}  // namespace work
