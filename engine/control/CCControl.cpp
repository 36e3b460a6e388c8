/*
 * Keeps a list of target-action pairs and a script handler slot for each event bit, and dispatches
 * events to them. Registration, removal and sending take a mask and walk its bits, while the
 * lookups for a single event go through controlEventIndex. The state setters store a flag and call
 * needsLayout, so a subclass can refresh its look.
 */
#include "engine/control/CCControl.h"

#include "engine/base/ScriptEngine.h"
#include "engine/director/CCTouch.h"

namespace engine {

CCControl::CCControl() = default;

CCControl::~CCControl() {
    for (int& h : m_scriptHandlers) releaseScriptHandler(h);
}

CCControl* CCControl::create() {
    CCControl* c = new CCControl();
    return autoreleasedIf(c, c->init());
}

bool CCControl::init() {
    if (!CCLayer::init()) return false;
    setContentSize(CCSize());
    setTouchMode(kCCTouchesOneByOne);
    setTouchPriority(1);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    // Written to the field rather than through the virtual setEnabled, so needsLayout does not run
    // during init.
    m_enabled = true;
    return true;
}

void CCControl::setEnabled(bool enabled) {
    m_enabled = enabled;
    needsLayout();
}
void CCControl::setSelected(bool selected) {
    m_selected = selected;
    needsLayout();
}
void CCControl::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    needsLayout();
}

CCControlState CCControl::getState() const {
    // The flags can be set together, so the order decides: disabled wins over highlighted, and
    // highlighted over selected.
    if (!m_enabled) return CCControlStateDisabled;
    if (m_highlighted) return CCControlStateHighlighted;
    if (m_selected) return CCControlStateSelected;
    return CCControlStateNormal;
}

int CCControl::controlEventIndex(CCControlEvent event) {
    for (int i = 0; i < kControlEventTotalNumber; ++i)
        if (event == (1u << i)) return i;
    return -1;
}

void CCControl::addTargetWithActionForControlEvents(CCObject* target, ControlFn action, CCControlEvent events) {
    if (!target || !action) return;
    // Pairs are not checked for duplicates: one added twice is called twice, and removing it takes
    // out both.
    for (int i = 0; i < kControlEventTotalNumber; ++i)
        if (events & (1u << i)) m_invocations[i].push_back({target, action});
}

void CCControl::removeTargetWithActionForControlEvents(CCObject* target, ControlFn action, CCControlEvent events) {
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        if (!(events & (1u << i))) continue;
        auto& list = m_invocations[i];
        for (auto it = list.begin(); it != list.end();) {
            bool match = (!target || it->target == target) && (!action || it->action == action);
            it = match ? list.erase(it) : it + 1;
        }
    }
}

size_t CCControl::targetCountForControlEvent(CCControlEvent event) const {
    int i = controlEventIndex(event);
    return i < 0 ? 0 : m_invocations[i].size();
}

void CCControl::sendActionsForControlEvents(CCControlEvent events) {
    CCObjectHold keep(this);  // a handler may remove the control
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        CCControlEvent event = 1u << i;
        if (!(events & event)) continue;
        // Iterating over a copy keeps the loop valid when an action changes the list. A pair added
        // meanwhile is not in the copy and waits for the next send.
        std::vector<ControlInvocation> calls = m_invocations[i];
        for (const ControlInvocation& call : calls) {
            // Skip pairs removed by an earlier call of this round.
            bool still = false;
            for (const ControlInvocation& now : m_invocations[i])
                if (now.target == call.target && now.action == call.action) still = true;
            if (!still) continue;
            CCObjectHold keepTarget(call.target);
            (call.target->*call.action)(this, event);
        }
        // Read after the targets have run, so a script handler they registered or removed for this
        // event already counts.
        if (m_scriptHandlers[i])
            invokeScript(m_scriptHandlers[i], {ScriptArg::Int(event), ScriptArg::Object(this, "CCControl")});
    }
}

void CCControl::registerControlEventHandler(int handler, CCControlEvent events) {
    bool used = false;
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        if (!(events & (1u << i))) continue;
        // The slot already holds this handler; going on would release the very handler being
        // registered.
        if (m_scriptHandlers[i] == handler) {
            used = true;
            continue;
        }
        int old = m_scriptHandlers[i];
        // Cleared first so that the scan below finds old only in other slots. If old is 0, the
        // cleared slot itself matches and nothing is released.
        m_scriptHandlers[i] = 0;
        // One handler may serve several events: release the old one only
        // when no other event still uses it.
        bool shared = false;
        for (int h : m_scriptHandlers) shared = shared || (h == old);
        if (!shared) releaseScriptHandler(old);
        m_scriptHandlers[i] = handler;
        used = true;
    }
    // Ownership passed to the control with the call, so a handler that found no slot, as with a
    // mask of 0, is released at once.
    if (!used) releaseScriptHandler(handler);
}

void CCControl::unregisterControlEventHandler(CCControlEvent events) {
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        if (!(events & (1u << i)) || !m_scriptHandlers[i]) continue;
        int old = m_scriptHandlers[i];
        // With handler 7 in slots 0 and 5, a mask of 33 clears slot 0 and keeps 7 because slot 5
        // still has it, then clears slot 5 and releases it once.
        m_scriptHandlers[i] = 0;
        bool shared = false;
        for (int h : m_scriptHandlers) shared = shared || (h == old);
        if (!shared) releaseScriptHandler(old);
    }
}

int CCControl::getControlEventHandler(CCControlEvent event) const {
    int i = controlEventIndex(event);
    return i < 0 ? 0 : m_scriptHandlers[i];
}

CCPoint CCControl::getTouchLocation(CCTouch* touch) const {
    return touch ? convertToNodeSpace(touch->getLocation()) : CCPoint();
}

bool CCControl::isTouchInside(CCTouch* touch) const {
    // Checked here because getTouchLocation answers null with a default point, which would then be
    // tested against the box like a real touch.
    if (!touch) return false;
    CCPoint p = getTouchLocation(touch);
    const CCSize& s = getContentSize();
    return CCRect(0, 0, s.width, s.height).containsPoint(p);
}

bool CCControl::hasVisibleParents() const {
    for (const CCNode* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

}  // namespace engine
