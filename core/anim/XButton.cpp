/*
 * Passes a button's touches and clicks on to Lua functions held as integer handlers, where 0 means
 * none. Touch events arrive through a listener the button sets on itself, clicks through the
 * overridden onTouchEnded, which runs the engine's handling first and then applies the cool-down.
 */
#include "core/anim/XButton.h"

#include "core/script/ScriptBridge.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCObject.h"
#include "engine/script/LuaStack.h"

XButton::XButton() = default;

XButton::~XButton() {
    removeScriptHandler(m_clickScriptHandler);
    m_clickScriptHandler = 0;
    removeScriptHandler(m_touchScriptHandler);
    m_touchScriptHandler = 0;
}

XButton* XButton::create() {
    XButton* button = new XButton();
    return engine::autoreleasedIf(button, button->init());
}

bool XButton::init() { return engine::Button::init(); }

void XButton::setOnClickScriptHandler(int handler) {
    // Setting the handler already held must not release it, or the stored number would refer to a
    // removed function.
    if (m_clickScriptHandler && m_clickScriptHandler != handler) removeScriptHandler(m_clickScriptHandler);
    m_clickScriptHandler = handler;
}

void XButton::removeOnClickScriptHandler() {
    removeScriptHandler(m_clickScriptHandler);
    m_clickScriptHandler = 0;
}

void XButton::registerTouchHandler(int handler) {
    if (m_touchScriptHandler && m_touchScriptHandler != handler) removeScriptHandler(m_touchScriptHandler);
    m_touchScriptHandler = handler;
    addTouchEventListener(this, toucheventselector(XButton::onOwnTouchEvent));
}

void XButton::removeTouchHandler() {
    // The listener stays registered; onOwnTouchEvent returns early once the handler is 0.
    removeScriptHandler(m_touchScriptHandler);
    m_touchScriptHandler = 0;
}

void XButton::onTouchEnded(engine::CCTouch* touch, engine::CCEvent* event) {
    engine::CCObjectHold self(this);  // a handler may close the panel holding the button
    // Read before the base call, whose touch handler runs script that could alter the focus.
    const bool focused = isFocused();
    engine::Button::onTouchEnded(touch, event);
    if (!focused) return;
    if (isCooling()) {
        engine::log("============cooling=============");
        return;
    }
    // Comes before the script call and happens even when no click handler is set.
    startCooling();
    if (m_clickScriptHandler) {
        LuaStackGuard guard;
        if (!guard) return;
        guard.stack()->pushObject(this, "XButton");
        guard.stack()->executeFunctionByHandler(m_clickScriptHandler, 1);
    }
}

void XButton::onOwnTouchEvent(engine::CCObject*, engine::TouchEventType type) {
    if (m_touchScriptHandler <= 0) return;
    engine::CCPoint at;
    switch (type) {
    case engine::TOUCH_EVENT_BEGAN: at = getTouchStartPos(); break;
    case engine::TOUCH_EVENT_MOVED: at = getTouchMovePos(); break;
    case engine::TOUCH_EVENT_ENDED: at = getTouchEndPos(); break;
    default: break;
    }
    engine::CCObjectHold self(this);
    LuaStackGuard guard;
    if (!guard) return;
    engine::LuaStack* stack = guard.stack();
    stack->pushObject(this, "XButton");
    stack->pushInt(static_cast<int>(type));
    stack->pushFloat(at.x);
    stack->pushFloat(at.y);
    // The count 4 must match the values pushed above: button, type, x and y.
    stack->executeFunctionByHandler(m_touchScriptHandler, 4);
}
