#pragma once
// The game's text field: a widget hosting the engine's edit box (the
// platform's text input), so that players type with the system keyboard.
// It reports the editing steps to one native listener (the layer base uses
// it) and to its own script handler.
//
// Each edit-box step calls the listener (when set) with (this field, kind),
// then the script handler with (kind, this field as "CCSTextFieldEx", text):
//   did begin 0 "", did end 1 "", text changed 2 (the new text), return 3 "",
//   touch down 4 "" (the keyboard is about to open; the listener is not
//   called). The script's result is the handler's first result (a number
//   truncated, a boolean 0/1, anything else 0); 1 when there is no handler
//   or no Lua engine. A tap opens the keyboard only when the touch-down
//   result is non-zero, so a handler that returns nothing for kind 4 keeps
//   it closed.
//
// Lifetimes: the field and its edit box stay alive across the listener and
// script calls (retained, then autoreleased), so a handler may remove or
// destroy the field, in "return" and "did end" as anywhere. When the field
// is destroyed it first takes itself off the edit box (no later keyboard
// step reaches it) and closes the box's keyboard, then releases the box and
// the script handler.
//
// Password: setPasswordEnabled(true/false) switches the edit box's password
// input on and off and isPasswordEnabled() reports it; the style text is
// kept for reading and leaves the field's text alone (the box masks).
// Maximum length: in characters; ≤ 0 means no limit (2147483647), so
// isMaxLengthEnabled() is then false.
//
// Main thread only.
#include <string>

#include "engine/editbox/CCEditBox.h"
#include "engine/editbox/CCEditBoxDelegate.h"
#include "engine/gui/Widget.h"

enum CCSTextFiledExEventType {
    CCSTEXTFIELDEX_EVENT_ATTACH_WITH_IME = 0,
    CCSTEXTFIELDEX_EVENT_DETACH_WITH_IME = 1,
    CCSTEXTFIELDEX_EVENT_TEXT_CHANGE = 2,
    CCSTEXTFIELDEX_EVENT_RETURN = 3,
    CCSTEXTFIELDEX_EVENT_TOUCH_DOWN = 4,
};

typedef void (engine::CCObject::*SEL_TextFieldExEvent)(engine::CCObject* sender, CCSTextFiledExEventType type);
#define textfieldexeventselector(_SELECTOR) static_cast<SEL_TextFieldExEvent>(&_SELECTOR)

class CCSTextFieldEx : public engine::Widget, public engine::CCEditBoxDelegate {
public:
    // No limit.
    static constexpr int kNoMaxLength = engine::kEditBoxNoMaxLength;

    CCSTextFieldEx();
    ~CCSTextFieldEx() override;

    // Autoreleased; 200 x 100 without a size.
    static CCSTextFieldEx* create();
    static CCSTextFieldEx* create(const engine::CCSize& size);
    using engine::Widget::init;
    virtual bool init(const engine::CCSize& size);
    virtual void didNotSelectSelf() {}
    virtual void setOpacity(int opacity);

    // ---- edit-box steps
    void editBoxEditingDidBegin(engine::CCEditBox* editBox) override;
    void editBoxEditingDidEnd(engine::CCEditBox* editBox) override;
    void editBoxTextChanged(engine::CCEditBox* editBox, const std::string& text) override;
    void editBoxReturn(engine::CCEditBox* editBox) override;
    bool onEditboxTouchDown(engine::CCEditBox* editBox) override;

    // ---- script-visible
    void setTouchSize(const engine::CCSize&) {}
    void setText(const char* text);
    void setPlaceHolder(const char* text);
    void setFontSize(int size);
    void setFontName(const char* name);
    const char* getStringValue() const;
    void setMaxLengthEnabled(bool enabled);
    bool isMaxLengthEnabled() const;
    void setMaxLength(int length);
    int getMaxLength() const;
    void setPasswordEnabled(bool enabled);
    bool isPasswordEnabled() const;
    void setPasswordStyleText(const char* text);
    const char* getPasswordStyleText() const { return m_passwordStyleText.c_str(); }
    void update(float dt) override {}
    // The field owns the handler; the previous one is released.
    void registerScriptHandler(int handler);
    int getScriptHandler() const { return m_scriptHandler; }
    engine::CCEditBox* getRenderEditbox() const { return m_editBox; }

    // ---- native
    // Replaces the listener (a null target clears it); the target is not retained.
    void addEventListener(engine::CCObject* target, SEL_TextFieldExEvent selector);
    void setReturnType(engine::KeyboardReturnType type);
    engine::CCNode* getVirtualRenderer() override;
    std::string getDescription() const override;
    const char* getScriptTypeName() const override { return "CCSTextFieldEx"; }
    void setOpacity(uint8_t opacity) override;
    void setColor(const engine::ccColor3B& color) override;
    void setAnchorPoint(const engine::CCPoint& anchor) override;
    void initRenderer() override;
    void onSizeChanged() override;
    engine::Widget* createCloneInstance() override;
    // Clones the other field's edit-box settings when it is a text field.
    void copySpecialProperties(engine::Widget* model) override;

private:
    // The tap on the field: the edit box's touch-down action.
    void onFieldClicked(engine::CCObject* sender);
    // Listener, then script, with both objects kept alive.
    void sendEvent(CCSTextFiledExEventType kind, const std::string& text);
    int sendScriptEvent(CCSTextFiledExEventType kind, const std::string& text);
    void placeEditBox();

    engine::CCEditBox* m_editBox = nullptr;  // retained, a renderer node
    engine::CCObject* m_listener = nullptr;  // not retained
    SEL_TextFieldExEvent m_listenerSelector = nullptr;
    int m_scriptHandler = 0;
    std::string m_passwordStyleText;
};
