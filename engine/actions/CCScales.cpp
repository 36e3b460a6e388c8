// Scale-to and scale-by share their interpolation; one file keeps them together.
#include "engine/actions/CCScaleBy.h"
#include "engine/actions/CCScaleTo.h"
#include "engine/scene/CCNode.h"

namespace engine {

namespace {
// Returns the end value itself from t = 1 on, since from + (to - from) can miss it by rounding.
// From 1 to 3, t = 0.25 gives 1.5.
float lerp(float from, float to, float t) { return t >= 1 ? to : from + (to - from) * t; }
}  // namespace

CCScaleTo* CCScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }

CCScaleTo* CCScaleTo::create(float duration, float scaleX, float scaleY) {
    return createInitialised<CCScaleTo>(duration, scaleX, scaleY);
}

bool CCScaleTo::initWithDuration(float duration, float scaleX, float scaleY) {
    m_endX = scaleX;
    m_endY = scaleY;
    return CCActionInterval::initWithDuration(duration);
}

void CCScaleTo::startWithTarget(CCNode* target) {
    CCActionInterval::startWithTarget(target);
    if (!target) return;
    // The interpolation starts from the scale found here, so a restart goes on from the target's
    // current scale.
    m_startX = target->getScaleX();
    m_startY = target->getScaleY();
}

void CCScaleTo::update(float t) {
    if (!m_target) return;
    m_target->setScaleX(lerp(m_startX, m_endX, t));
    m_target->setScaleY(lerp(m_startY, m_endY, t));
}

CCObject* CCScaleTo::copy() const { return copyInitialised<CCScaleTo>(m_duration, m_endX, m_endY); }

CCScaleBy* CCScaleBy::create(float duration, float scale) { return create(duration, scale, scale); }

CCScaleBy* CCScaleBy::create(float duration, float scaleX, float scaleY) {
    return createInitialised<CCScaleBy>(duration, scaleX, scaleY);
}

bool CCScaleBy::initWithDuration(float duration, float scaleX, float scaleY) {
    m_byX = scaleX;
    m_byY = scaleY;
    // The factors serve as end scales only until the start replaces them with products.
    return CCScaleTo::initWithDuration(duration, scaleX, scaleY);
}

void CCScaleBy::startWithTarget(CCNode* target) {
    CCScaleTo::startWithTarget(target);
    // The base call must come first, as it reads the start scale. A start of 2 with factor 1.5
    // ends at 3; started again from there, it ends at 4.5. The factors are kept apart from the end
    // scales so that they survive this overwriting.
    m_endX = m_startX * m_byX;
    m_endY = m_startY * m_byY;
}

CCActionInterval* CCScaleBy::reverse() const {
    // One zero factor is enough to refuse, because its inverse would be infinite.
    if (m_byX == 0 || m_byY == 0) return nullptr;
    return create(m_duration, 1.0f / m_byX, 1.0f / m_byY);
}

// Copies the factors, not the end scales, which after a start hold products that fit one target
// only.
CCObject* CCScaleBy::copy() const { return copyInitialised<CCScaleBy>(m_duration, m_byX, m_byY); }

}  // namespace engine
