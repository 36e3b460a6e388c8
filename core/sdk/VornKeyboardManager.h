#pragma once
// The soft keyboard for scripts: the engine's keyboard notifications go to
// the edit-box script handler as (event name, keyboard height), and scripts
// can ask native code to run their show and hide functions.
//
// An input-method delegate from its creation on: sharedInstance() creates it
// on first use and it is never destroyed. Its three handlers belong to the
// script engine they were made in, so they are released (and cleared) when
// the engine exits. Main thread only.
#include "engine/director/CCIMEDispatcher.h"

class DeviceExitHook;

class VornKeyboardManager : public engine::CCIMEDelegate {
public:
    static VornKeyboardManager* sharedInstance();

    // Calls the show function with the integer n (pattern A) when it is set
    // and the Lua engine is installed; otherwise does nothing.
    void showKeyboard(int n);
    // Calls the hide function with no arguments, likewise.
    void hideKeyboard();

    // Each releases the handler it held and stores the new one.
    void setShowFun_lua(int handler);
    void setHideFun_lua(int handler);
    void registerScriptEditBoxHandler(int handler);
    // Releases the edit-box handler; notifications stop until the next one.
    void unregisterScriptEditBoxHandler();

    int getShowHandler() const { return m_showHandler; }
    int getHideHandler() const { return m_hideHandler; }
    int getEditBoxHandler() const { return m_editBoxHandler; }

    // The height the edit-box handler is given for a keyboard end frame:
    // the frame's height, or its width when that is smaller, truncated
    // toward zero (a non-finite side counts as 0; beyond the int range it
    // is clamped).
    static int keyboardHeight(const engine::CCRect& endFrame);

    // Input-method notifications: "keyboardWillShow", "keyboardDidShow",
    // "keyboardWillHide", "keyboardDidHide" with the height of info.end.
    void keyboardWillShow(const engine::CCIMEKeyboardNotificationInfo& info) override;
    void keyboardDidShow(const engine::CCIMEKeyboardNotificationInfo& info) override;
    void keyboardWillHide(const engine::CCIMEKeyboardNotificationInfo& info) override;
    void keyboardDidHide(const engine::CCIMEKeyboardNotificationInfo& info) override;

private:
    VornKeyboardManager();
    ~VornKeyboardManager() override = default;  // never destroyed

    void store(int& slot, int handler);
    void releaseAll();
    void sendToEditBox(const char* event, const engine::CCIMEKeyboardNotificationInfo& info);

    int m_editBoxHandler = 0;
    int m_showHandler = 0;
    int m_hideHandler = 0;
    DeviceExitHook* m_exitHook;
};
