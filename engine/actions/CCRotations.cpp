// Rotate-to and rotate-by; one file keeps them together.
#include <cmath>

#include "engine/actions/CCRotateBy.h"
#include "engine/actions/CCRotateTo.h"
#include "engine/scene/CCNode.h"

namespace engine {

CCRotateTo* CCRotateTo::create(float duration, float degrees) { return createInitialised<CCRotateTo>(duration, degrees); }

bool CCRotateTo::initWithDuration(float duration, float degrees) {
    m_end = degrees;
    return CCActionInterval::initWithDuration(duration);
}

void CCRotateTo::startWithTarget(CCNode* target) {
    CCActionInterval::startWithTarget(target);
    if (!target) return;
    m_start = target->getRotation();
    // The shorter way: the difference brought into [-180, 180].
    float diff = std::fmod(m_end - m_start, 360.0f);
    // fmod leaves a value strictly between -360 and 360, so one correction is enough. From 350 to
    // 10 the difference is -340, which becomes +20. Exactly 180 or -180 is kept, so a half turn
    // follows the sign of the difference.
    if (diff > 180) diff -= 360;
    if (diff < -180) diff += 360;
    m_diff = diff;
}

void CCRotateTo::update(float t) {
    // The end value is set outright because start plus difference can be a whole turn away from
    // it: 350 + 20 is 370, while 10 was asked for.
    if (m_target) m_target->setRotation(t >= 1 ? m_end : m_start + m_diff * t);
}

// Only the end angle is copied; start and difference are worked out when the copy starts.
CCObject* CCRotateTo::copy() const { return copyInitialised<CCRotateTo>(m_duration, m_end); }

CCRotateBy* CCRotateBy::create(float duration, float degrees) { return createInitialised<CCRotateBy>(duration, degrees); }

bool CCRotateBy::initWithDuration(float duration, float degrees) {
    m_angle = degrees;
    return CCActionInterval::initWithDuration(duration);
}

void CCRotateBy::startWithTarget(CCNode* target) {
    CCActionInterval::startWithTarget(target);
    // Taken anew at each start, so repetitions add up.
    if (target) m_start = target->getRotation();
}

void CCRotateBy::update(float t) {
    // The angle is not wrapped: from 30 by 720 degrees, the halfway point is 390.
    if (m_target) m_target->setRotation(m_start + m_angle * t);
}

CCActionInterval* CCRotateBy::reverse() const { return create(m_duration, -m_angle); }

CCObject* CCRotateBy::copy() const { return copyInitialised<CCRotateBy>(m_duration, m_angle); }

}  // namespace engine
