/*
 * Tracks an action's target: starting sets both pointers, stopping clears only one.
 */
#include "engine/actions/CCAction.h"

namespace engine {

void CCAction::startWithTarget(CCNode* target) {
    m_originalTarget = target;
    m_target = target;
}

void CCAction::stop() { m_target = nullptr; }

}  // namespace engine
