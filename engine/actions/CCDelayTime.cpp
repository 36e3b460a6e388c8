/*
 * Builds timed waits that differ only in m_duration, so reversing and copying both just make
 * another of equal length.
 */
#include "engine/actions/CCDelayTime.h"

namespace engine {

CCDelayTime* CCDelayTime::create(float duration) { return createInitialised<CCDelayTime>(duration); }

CCActionInterval* CCDelayTime::reverse() const { return create(m_duration); }

CCObject* CCDelayTime::copy() const { return copyInitialised<CCDelayTime>(m_duration); }

}  // namespace engine
