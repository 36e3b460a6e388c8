// Move-by and move-to share their interpolation; one file keeps them together.
#include "engine/actions/CCMoveBy.h"
#include "engine/actions/CCMoveTo.h"
#include "engine/scene/CCNode.h"

namespace engine {

CCMoveBy* CCMoveBy::create(float duration, const CCPoint& delta) { return createInitialised<CCMoveBy>(duration, delta); }

bool CCMoveBy::initWithDuration(float duration, const CCPoint& delta) {
    m_delta = delta;
    return CCActionInterval::initWithDuration(duration);
}

void CCMoveBy::startWithTarget(CCNode* target) {
    CCActionInterval::startWithTarget(target);
    // Read at the start and not in the init, so a restarted action moves on from wherever the
    // target then is.
    if (target) m_startPosition = target->getPosition();
}

void CCMoveBy::update(float t) {
    // Computed from the start and not from the last position, so rounding does not build up over
    // the steps. With start x 10 and delta x 100, t = 0.25 gives 35.
    if (m_target) m_target->setPosition(m_startPosition + m_delta * t);
}

CCActionInterval* CCMoveBy::reverse() const { return create(m_duration, -m_delta); }

CCObject* CCMoveBy::copy() const { return copyInitialised<CCMoveBy>(m_duration, m_delta); }

CCMoveTo* CCMoveTo::create(float duration, const CCPoint& position) {
    return createInitialised<CCMoveTo>(duration, position);
}

bool CCMoveTo::initWithDuration(float duration, const CCPoint& position) {
    m_endPosition = position;
    // Passes over CCMoveBy's init, because the delta is unknown until the start position is.
    return CCActionInterval::initWithDuration(duration);
}

void CCMoveTo::startWithTarget(CCNode* target) {
    CCMoveBy::startWithTarget(target);
    // Must follow the base call, which records the start position: from x 30 to x 100 the delta is
    // 70.
    m_delta = m_endPosition - m_startPosition;
}

void CCMoveTo::update(float t) {
    if (!m_target) return;
    // Exactly the end position at the end, whatever the rounding.
    m_target->setPosition(t >= 1 ? m_endPosition : m_startPosition + m_delta * t);
}

// Hands on the end position, not the delta, which belongs to one particular start.
CCObject* CCMoveTo::copy() const { return copyInitialised<CCMoveTo>(m_duration, m_endPosition); }

}  // namespace engine
