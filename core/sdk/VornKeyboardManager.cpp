/*
 * Passes keyboard notifications and native show or hide requests to three Lua functions held as
 * handler ids. The setters go through store(), which also subscribes the exit hook, so that
 * releaseAll() empties the slots when the script engine goes away. Calls into Lua share one
 * pattern: a positive handler, a usable stack guard, arguments pushed in order, then a call with
 * their count.
 */
#include "core/sdk/VornKeyboardManager.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "core/script/ScriptBridge.h"
#include "core/sdk/DeviceExitHook.h"
#include "engine/script/LuaStack.h"

VornKeyboardManager* VornKeyboardManager::sharedInstance() {
    static VornKeyboardManager* instance = new VornKeyboardManager();
    return instance;
}

// The hook's lambda holds this pointer, which stays valid because the instance is never destroyed.
VornKeyboardManager::VornKeyboardManager() : m_exitHook(new DeviceExitHook([this] { releaseAll(); })) {}

void VornKeyboardManager::store(int& slot, int handler) {
    replaceScriptHandler(slot, handler);
    // Storing 0 leaves nothing in this slot to release at exit, so it needs no subscription.
    if (slot) m_exitHook->subscribe();
}

void VornKeyboardManager::releaseAll() {
    // Clear each slot before releasing: nothing may call a released id.
    for (int* slot : {&m_editBoxHandler, &m_showHandler, &m_hideHandler}) {
        int handler = *slot;
        *slot = 0;
        removeScriptHandler(handler);
    }
}

void VornKeyboardManager::setShowFun_lua(int handler) { store(m_showHandler, handler); }

void VornKeyboardManager::setHideFun_lua(int handler) { store(m_hideHandler, handler); }

void VornKeyboardManager::registerScriptEditBoxHandler(int handler) { store(m_editBoxHandler, handler); }

void VornKeyboardManager::unregisterScriptEditBoxHandler() {
    int handler = m_editBoxHandler;
    m_editBoxHandler = 0;
    removeScriptHandler(handler);
}

void VornKeyboardManager::showKeyboard(int n) {
    if (m_showHandler <= 0) return;
    LuaStackGuard guard;  // null stack: the installed engine is not the Lua engine
    if (!guard) return;
    guard.stack()->pushInt(n);
    guard.stack()->executeFunctionByHandler(m_showHandler, 1);
}

void VornKeyboardManager::hideKeyboard() {
    if (m_hideHandler <= 0) return;
    LuaStackGuard guard;
    if (!guard) return;
    guard.stack()->executeFunctionByHandler(m_hideHandler, 0);
}

namespace {
// Drops the fraction toward zero: 252.9 gives 252 and -3.7 gives -3. NaN and infinities give 0.
int truncated(float side) {
    if (!std::isfinite(side)) return 0;
    double d = std::trunc(static_cast<double>(side));
    // Casting a double outside the int range is undefined behaviour, so both ends are clamped
    // first.
    if (d >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}
}  // namespace

int VornKeyboardManager::keyboardHeight(const engine::CCRect& endFrame) {
    int height = truncated(endFrame.size.height);
    int width = truncated(endFrame.size.width);
    // A frame 320 wide and 216 high gives 216, and so does one 216 wide and 320 high.
    return width < height ? width : height;
}

void VornKeyboardManager::sendToEditBox(const char* event, const engine::CCIMEKeyboardNotificationInfo& info) {
    if (m_editBoxHandler <= 0) return;
    LuaStackGuard guard;
    if (!guard) return;
    // The pushes set the Lua parameter order, and the 2 passed below must match their number.
    guard.stack()->pushString(event);
    guard.stack()->pushInt(keyboardHeight(info.end));
    guard.stack()->executeFunctionByHandler(m_editBoxHandler, 2);
}

void VornKeyboardManager::keyboardWillShow(const engine::CCIMEKeyboardNotificationInfo& info) {
    sendToEditBox("keyboardWillShow", info);
}

void VornKeyboardManager::keyboardDidShow(const engine::CCIMEKeyboardNotificationInfo& info) {
    sendToEditBox("keyboardDidShow", info);
}

void VornKeyboardManager::keyboardWillHide(const engine::CCIMEKeyboardNotificationInfo& info) {
    sendToEditBox("keyboardWillHide", info);
}

void VornKeyboardManager::keyboardDidHide(const engine::CCIMEKeyboardNotificationInfo& info) {
    sendToEditBox("keyboardDidHide", info);
}
