// Show, hide and remove-self; one file keeps the small instants together.
#include "engine/actions/CCHide.h"
#include "engine/actions/CCRemoveSelf.h"
#include "engine/actions/CCShow.h"
#include "engine/scene/CCNode.h"

namespace engine {

// A new object starts with count 1; autorelease hands that count to the pool, so a caller who
// wants to keep the action must retain it.
CCShow* CCShow::create() { return static_cast<CCShow*>((new CCShow())->autorelease()); }

// The progress value is ignored: one call applies the whole effect.
void CCShow::update(float) {
    if (m_target) m_target->setVisible(true);
}

CCFiniteTimeAction* CCShow::reverse() const { return CCHide::create(); }

CCHide* CCHide::create() { return static_cast<CCHide*>((new CCHide())->autorelease()); }

void CCHide::update(float) {
    if (m_target) m_target->setVisible(false);
}

CCFiniteTimeAction* CCHide::reverse() const { return CCShow::create(); }

CCRemoveSelf* CCRemoveSelf::create(bool cleanup) {
    CCRemoveSelf* remove = new CCRemoveSelf();
    remove->m_cleanup = cleanup;
    return static_cast<CCRemoveSelf*>(remove->autorelease());
}

void CCRemoveSelf::update(float) {
    // Removal with clean-up can stop this very action, so nothing of the object is touched after
    // the call.
    if (m_target) m_target->removeFromParentAndCleanup(m_cleanup);
}

// Carries the clean-up choice over. The copy is not autoreleased: the caller owns its count of 1.
CCObject* CCRemoveSelf::copy() const {
    CCRemoveSelf* remove = new CCRemoveSelf();
    remove->m_cleanup = m_cleanup;
    return remove;
}

}  // namespace engine
