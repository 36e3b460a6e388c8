/*
 * Shows a current/total pair as a bar and a text. The builder file first binds the sprite and
 * label through onAssignCCBMemberVariable; setProgress then gets the timer from getProgressTimer,
 * which converts the sprite on first use. Sprite, label and timer are each retained here and
 * released in the destructor.
 */
#include "core/ui/CCProgress.h"

#include <cmath>
#include <cstdio>

#include "engine/base/CCLog.h"
#include "engine/control/CCProgressTimer.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/scene/CCSprite.h"

using namespace engine;

CCProgress::~CCProgress() {
    if (m_sprite) m_sprite->release();
    if (m_label) m_label->release();
    if (m_timer) m_timer->release();
}

CCProgress* CCProgress::create() {
    CCProgress* p = new CCProgress();
    return autoreleasedIf(p, p->init());
}

bool CCProgress::onAssignCCBMemberVariable(CCObject* target, const char* name, CCNode* node) {
    if (target != this || !name) return false;
    std::string key = name;
    if (key == "sprite") {
        CCSprite* sprite = dynamic_cast<CCSprite*>(node);
        VORN_ASSERT_LOG(sprite != nullptr, __FILE__);
        setRetained(m_sprite, sprite);
        return true;
    }
    if (key == "labelttf") {
        CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(node);
        VORN_ASSERT_LOG(label != nullptr, __FILE__);
        setRetained(m_label, label);
        return true;
    }
    return false;
}

CCProgressTimer* CCProgress::getProgressTimer() {
    if (m_timer || !m_sprite) return m_timer;  // one timer at most; none without a sprite
    CCObjectHold keep(m_sprite);
    // The sprite leaves the tree because from now on the timer draws it.
    m_sprite->removeFromParentAndCleanup(true);
    m_timer = CCProgressTimer::create(m_sprite);
    if (!m_timer) return nullptr;
    m_timer->retain();  // kept even if a script removes it from this node
    m_timer->setType(kCCProgressTimerTypeBar);
    m_sprite->setAnchorPoint(CCPoint(0, 0));
    // A midpoint at the left edge with a change rate of 1 in x and 0 in y makes the bar grow
    // rightwards at full height.
    m_timer->setMidpoint(CCPoint(0, 0));
    m_timer->setBarChangeRate(CCPoint(1, 0));
    m_timer->setAnchorPoint(CCPoint(0, 0));
    addChild(m_timer, -1);
    return m_timer;
}

void CCProgress::setProgress(int current, int total, const char* text) {
    // The cast avoids integer division: 30 of 120 gives 25, where whole numbers would give 0.
    // Values above the total are not clamped here.
    double percentage = total > 0 ? static_cast<double>(current) / total * 100.0 : 0.0;
    if (CCProgressTimer* timer = getProgressTimer()) timer->setPercentage(static_cast<float>(percentage));
    if (!m_label) return;
    if (text && *text) {
        m_label->setString(text);
    } else {
        // Two ints of up to 11 characters, the slash and the end mark need 24 bytes, so 32 always
        // suffice.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d/%d", current, total);
        m_label->setString(buf);
    }
}

CCProgressLoader* CCProgressLoader::loader() { return autoreleasedIf(new CCProgressLoader(), true); }
CCNode* CCProgressLoader::createCCNode(CCNode*, CCBReader*) { return CCProgress::create(); }
