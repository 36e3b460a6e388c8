/*
 * Forwards an action's life cycle to the inner action, which create() guarantees to be present, so
 * the calls need no null check.
 */
#include "engine/timeline/PausableAction.h"

#include "engine/base/CCLog.h"

namespace engine {

PausableAction::~PausableAction() {
    if (m_inner) m_inner->release();
}

PausableAction* PausableAction::create(CCAction* inner) {
    if (!inner) {
        log("PausableAction: no action to wrap");
        return nullptr;
    }
    PausableAction* action = new PausableAction();
    inner->retain();
    action->m_inner = inner;
    action->autorelease();
    return action;
}

bool PausableAction::isDone() const { return m_inner->isDone(); }

void PausableAction::startWithTarget(CCNode* target) {
    CCAction::startWithTarget(target);
    m_inner->startWithTarget(target);
}

void PausableAction::stop() {
    m_inner->stop();
    CCAction::stop();
}

void PausableAction::step(float dt) {
    // Time that passes while paused is dropped, not saved up, so the inner action does not jump on
    // resuming.
    if (!m_paused) m_inner->step(dt);
}

}  // namespace engine
