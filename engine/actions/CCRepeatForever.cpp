/*
 * Loops an inner interval action by driving it directly: each step goes to the inner action, which
 * is restarted on the same target once it is done. The wrapper's own duration is just that of one
 * cycle and does not end it. Starting and stopping are passed on, so the inner action runs only
 * while the wrapper does.
 */
#include "engine/actions/CCRepeatForever.h"

#include <cmath>

#include "engine/base/CCLog.h"

namespace engine {

CCRepeatForever::~CCRepeatForever() { safeRelease(m_inner); }

CCRepeatForever* CCRepeatForever::create(CCActionInterval* action) {
    CCRepeatForever* repeat = new CCRepeatForever();
    return autoreleasedIf(repeat, repeat->initWithAction(action));
}

bool CCRepeatForever::initWithAction(CCActionInterval* action) {
    if (!action) {
        log("CCRepeatForever: null action");
        return false;
    }
    setRetained(m_inner, action);
    return CCActionInterval::initWithDuration(action->getDuration());
}

void CCRepeatForever::startWithTarget(CCNode* target) {
    CCActionInterval::startWithTarget(target);
    m_inner->startWithTarget(target);
}

void CCRepeatForever::stop() {
    m_inner->stop();
    CCActionInterval::stop();
}

void CCRepeatForever::step(float dt) {
    // Kept in a local because the inner step can stop this action and clear m_target.
    CCNode* target = m_target;
    if (!target) return;
    m_inner->step(dt);
    // If the step stopped this action, a restart would set the inner one going again on a target
    // already given up.
    if (!m_target || !m_inner->isDone()) return;
    double duration = m_inner->getDuration();
    // Read before the restart, which begins a new cycle.
    double over = m_inner->getElapsedTime() - duration;
    m_inner->stop();
    m_inner->startWithTarget(target);
    // A zero duration has no phase to carry, and fmod by zero would give NaN.
    if (duration <= 0) return;
    // Missed whole cycles are dropped; the phase is kept.
    over = over > 0 ? std::fmod(over, duration) : 0.0;
    // With a duration of 2 and 5.5 elapsed, 3.5 is left over; one whole cycle is dropped and the
    // new one is stepped by 1.5.
    m_inner->step(static_cast<float>(over));
}

CCActionInterval* CCRepeatForever::reverse() const {
    CCActionInterval* reversed = m_inner->reverse();
    return reversed ? create(reversed) : nullptr;
}

CCObject* CCRepeatForever::copy() const {
    CCActionInterval* inner = static_cast<CCActionInterval*>(m_inner->copy());
    if (!inner) return nullptr;
    CCRepeatForever* repeat = new CCRepeatForever();
    repeat->initWithAction(inner);
    // The new repeat has retained the inner copy, so the count from copy() is dropped.
    inner->release();
    return repeat;
}

}  // namespace engine
