/*
 * Applies the full progress in a single step, then reports done; starting again clears the flag,
 * so the action can be rerun.
 */
#include "engine/actions/CCActionInstant.h"

namespace engine {

void CCActionInstant::startWithTarget(CCNode* target) {
    CCFiniteTimeAction::startWithTarget(target);
    m_done = false;
}

void CCActionInstant::step(float) {
    update(1.0f);
    m_done = true;
}

CCFiniteTimeAction* CCActionInstant::reverse() const {
    CCFiniteTimeAction* copied = copyAction();
    if (copied) copied->autorelease();
    return copied;
}

}  // namespace engine
