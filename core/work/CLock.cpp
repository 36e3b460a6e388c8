/*
 * Wraps a pthread mutex made recursive through an attribute object, which is needed only during
 * initialisation and is destroyed straight after.
 */
#include "core/work/CLock.h"

namespace work {

CLock::CLock() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CLock::~CLock() { pthread_mutex_destroy(&m_mutex); }

int CLock::Lock() { return pthread_mutex_lock(&m_mutex); }

int CLock::UnLock() { return pthread_mutex_unlock(&m_mutex); }

}  // namespace work
