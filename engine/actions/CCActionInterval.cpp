/*
 * Turns frame deltas into a progress value that is handed to update(). step() adds to m_elapsed
 * and passes on progress(), and isDone() compares the same time with the same tolerance, so the
 * final 1 and the end of the action fall on one step.
 */
#include "engine/actions/CCActionInterval.h"

#include <cmath>

namespace engine {

bool CCActionInterval::initWithDuration(float duration) {
    setDuration(duration);
    m_elapsed = 0;
    m_firstStep = true;
    return true;
}

bool CCActionInterval::timeReached(double elapsed, double end) {
    return elapsed >= end - 1e-6 * (1.0 + std::fabs(end));
}

float CCActionInterval::partProgress(double time, double start, double duration) {
    // Tested before the division, so a part of zero duration jumps from 0 to 1 at its start and is
    // not divided by.
    if (timeReached(time, start + duration)) return 1.0f;
    if (duration <= 0 || time <= start) return 0.0f;
    return static_cast<float>((time - start) / duration);
}

float CCActionInterval::progress() const { return partProgress(m_elapsed, 0.0, m_duration); }

bool CCActionInterval::isDone() const { return !m_firstStep && timeReached(m_elapsed, m_duration); }

void CCActionInterval::startWithTarget(CCNode* target) {
    CCFiniteTimeAction::startWithTarget(target);
    m_elapsed = 0;
    m_firstStep = true;
}

void CCActionInterval::step(float dt) {
    // A NaN, infinite or negative delta adds no time, yet the step still calls update().
    if (std::isfinite(dt) && dt > 0) m_elapsed += dt;
    if (m_firstStep) {
        m_firstStep = false;
        update(timeReached(m_elapsed, m_duration) ? 1.0f : 0.0f);
        return;
    }
    update(progress());
}

}  // namespace engine
