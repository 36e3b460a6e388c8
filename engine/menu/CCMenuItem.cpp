/*
 * Holds an item's selected and enabled flags together with two optional callbacks, a member
 * function on a target and a script handler. The menu flips the selected flag while it tracks a
 * touch and calls activate when the touch ends on the item.
 */
#include "engine/menu/CCMenuItem.h"

#include "engine/base/ScriptEngine.h"

namespace engine {

CCMenuItem::CCMenuItem() { setAnchorPoint(CCPoint(0.5f, 0.5f)); }

CCMenuItem::~CCMenuItem() { releaseScriptHandler(m_scriptTapHandler); }

CCMenuItem* CCMenuItem::create() { return create(nullptr, nullptr); }

CCMenuItem* CCMenuItem::create(CCObject* target, CallObjectFn selector) {
    CCMenuItem* item = new CCMenuItem();
    return autoreleasedIf(item, item->initWithTarget(target, selector));
}

bool CCMenuItem::initWithTarget(CCObject* target, CallObjectFn selector) {
    if (!CCNodeRGBA::init()) return false;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setTarget(target, selector);
    m_enabled = true;
    m_selected = false;
    return true;
}

void CCMenuItem::setTarget(CCObject* target, CallObjectFn selector) {
    m_target = target;
    m_selector = selector;
}

void CCMenuItem::activate() {
    if (!m_enabled) return;
    CCObjectHold keep(this);  // a callback may remove the item or its menu
    if (m_target && m_selector) (m_target->*m_selector)(this);
    // The handler is read after the target's callback, so one registered there already runs now.
    // The enabled flag is not checked again, so disabling the item there does not stop it.
    if (m_scriptTapHandler)
        invokeScript(m_scriptTapHandler, {ScriptArg::Int(getTag()), ScriptArg::Object(this, "CCMenuItem")});
}

void CCMenuItem::selected() { m_selected = true; }
void CCMenuItem::unselected() { m_selected = false; }
void CCMenuItem::setEnabled(bool enabled) { m_enabled = enabled; }

CCRect CCMenuItem::rect() const {
    const CCSize& size = getContentSize();
    const CCPoint& anchor = getAnchorPoint();
    const CCPoint& pos = getPosition();
    // With position (100, 50), size 40 x 20 and anchor 0.5, the box starts at (80, 40).
    return CCRect(pos.x - size.width * anchor.x, pos.y - size.height * anchor.y, size.width, size.height);
}

void CCMenuItem::registerScriptTapHandler(int handler) {
    // Registering the same handler again must not release it, or the item would go on to store a
    // released handler.
    if (handler == m_scriptTapHandler) return;
    releaseScriptHandler(m_scriptTapHandler);
    m_scriptTapHandler = handler;
}

void CCMenuItem::unregisterScriptTapHandler() { releaseScriptHandler(m_scriptTapHandler); }

}  // namespace engine
