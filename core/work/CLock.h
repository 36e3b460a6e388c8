#pragma once
// A recursive mutex: the thread that holds it may lock it again; every Lock
// needs its UnLock. Results are the POSIX codes (0 on success).
#include <pthread.h>

namespace work {

class CLock {
public:
    CLock();
    ~CLock();

    int Lock();
    int UnLock();

    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    pthread_mutex_t m_mutex;
};

}  // namespace work
