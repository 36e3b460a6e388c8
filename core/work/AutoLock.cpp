/*
 * Ties locking to construction and unlocking to destruction, ignoring both result codes.
 */
#include "core/work/AutoLock.h"

#include "core/work/CLock.h"

namespace work {

AutoLock::AutoLock(CLock& lock) : m_lock(lock) { m_lock.Lock(); }

AutoLock::~AutoLock() { m_lock.UnLock(); }

}  // namespace work
