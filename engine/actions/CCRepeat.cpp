/*
 * Repeats an action by presenting the one retained object to the base series as a row of equally
 * long parts. The start of a part is its index times the duration, and partsReachedAt() inverts
 * that to count the parts completed at a given time.
 */
#include "engine/actions/CCRepeat.h"

#include <cmath>

#include "engine/base/CCLog.h"

namespace engine {

CCRepeat::~CCRepeat() { safeRelease(m_inner); }

CCRepeat* CCRepeat::create(CCFiniteTimeAction* action, unsigned int times) {
    CCRepeat* repeat = new CCRepeat();
    return autoreleasedIf(repeat, repeat->initWithAction(action, times));
}

bool CCRepeat::initWithAction(CCFiniteTimeAction* action, unsigned int times) {
    if (!action) {
        log("CCRepeat: null action");
        return false;
    }
    setRetained(m_inner, action);
    m_times = times;
    // Multiplied in double and rounded to float once.
    return CCActionInterval::initWithDuration(static_cast<float>(action->getDuration() * static_cast<double>(times)));
}

size_t CCRepeat::partsReachedAt(double time) const {
    double d = m_inner->getDuration();
    // With no length every repetition is over at once; this also keeps the division below away
    // from zero.
    if (d <= 0) return m_times;
    double whole = std::floor(time / d);
    if (whole < 0) whole = 0;
    // Compared while still a double, since casting a value too big for size_t is undefined.
    if (whole >= m_times) return m_times;
    size_t k = static_cast<size_t>(whole);
    // For d = 2 and a time a hair under 6, floor gives 2, but the boundary at 6 counts as reached
    // and the result is 3.
    if (timeReached(time, (k + 1) * d)) ++k;  // on a boundary within tolerance
    return k < m_times ? k : m_times;
}

CCActionInterval* CCRepeat::reverse() const {
    CCFiniteTimeAction* reversed = m_inner->reverse();
    return reversed ? create(reversed, m_times) : nullptr;
}

CCObject* CCRepeat::copy() const {
    CCFiniteTimeAction* inner = m_inner->copyAction();
    if (!inner) return nullptr;
    CCRepeat* repeat = new CCRepeat();
    repeat->initWithAction(inner, m_times);
    // The init took its own count, so the one from copyAction() is given up.
    inner->release();
    return repeat;
}

}  // namespace engine
