#pragma once
// TextField: a minimal text-input widget. It shows its text in a label, or
// the placeholder while the text is empty, or, in password mode, one copy
// of the password style text ("*" by default) per character.
//
// Input: attachWithIME() opens the keyboard (CCIMEDispatcher) and sends
// ATTACH_WITH_IME (a field attached before is detached first and sends
// DETACH_WITH_IME; the keyboard stays open); detachWithIME() closes it and sends DETACH_WITH_IME; the
// keyboard hiding while the field is attached detaches it too. A tap on the
// field attaches it. While attached, insertText appends (INSERT_TEXT) and
// deleteBackward removes the last character (DELETE_BACKWARD). Characters
// are UTF-8 code points; with the maximum length on, text beyond it is cut
// at a character boundary (setText too). Invalid UTF-8 bytes are refused
// by insertText (nothing is inserted). Main thread only.
#include <string>

#include "engine/director/CCIMEDispatcher.h"
#include "engine/gui/Widget.h"

namespace engine {

class CCLabelTTF;

enum TextFieldEventType {
    TEXTFIELD_EVENT_ATTACH_WITH_IME = 0,
    TEXTFIELD_EVENT_DETACH_WITH_IME = 1,
    TEXTFIELD_EVENT_INSERT_TEXT = 2,
    TEXTFIELD_EVENT_DELETE_BACKWARD = 3,
};

typedef void (CCObject::*SEL_TextFieldEvent)(CCObject* sender, TextFieldEventType type);
#define textfieldeventselector(_SELECTOR) static_cast<engine::SEL_TextFieldEvent>(&_SELECTOR)

class TextField : public Widget, public CCIMEDelegate {
public:
    TextField();
    ~TextField() override;

    // Autoreleased.
    static TextField* create();
    bool init() override;

    void setText(const std::string& text);
    const std::string& getStringValue() const { return m_text; }
    // Characters (UTF-8 code points) of the text.
    int getStringLength() const;
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return m_placeHolder; }
    void setFontSize(float size);
    float getFontSize() const;
    void setFontName(const std::string& name);
    const char* getFontName() const;
    void setTouchSize(const CCSize& size);
    const CCSize& getTouchSize() const { return m_touchSize; }

    void setMaxLengthEnabled(bool enabled);
    bool isMaxLengthEnabled() const { return m_maxLengthEnabled; }
    // Characters; negative counts as 0.
    void setMaxLength(int length);
    int getMaxLength() const { return m_maxLength; }
    void setPasswordEnabled(bool enabled);
    bool isPasswordEnabled() const { return m_passwordEnabled; }
    // Its first character (UTF-8) is shown per character; "" keeps "*".
    void setPasswordStyleText(const std::string& styleText);
    const std::string& getPasswordStyleText() const { return m_passwordStyleText; }
    // What the label shows.
    std::string getDisplayedText() const;

    // ---- input
    void attachWithIME();
    void detachWithIME();
    bool isAttachedWithIME() const { return m_attached; }
    // False when nothing was inserted (not attached, invalid UTF-8, full).
    bool insertText(const std::string& text);
    // False when not attached or the text is empty.
    bool deleteBackward();

    // ---- the text-field family (one native listener or one script handler)
    void addEventListenerTextField(CCObject* target, SEL_TextFieldEvent selector);
    // The field owns the handler; it is called with (field, event type).
    void addEventListenerTextFieldScript(int handler);

    CCLabelTTF* getLabelRenderer() const { return m_textFieldRenderer; }

    std::string getDescription() const override { return "TextField"; }
    const char* getScriptTypeName() const override { return "TextField"; }
    void initRenderer() override;
    CCNode* getVirtualRenderer() override;
    CCSize getVirtualRendererSize() const override;
    void ignoreContentAdaptWithSize(bool ignore) override;
    void onSizeChanged() override;
    void onTouchEnded(CCTouch* touch, CCEvent* event) override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void keyboardDidHide(const CCIMEKeyboardNotificationInfo& info) override;

protected:
    void textFieldDisplayChanged();
    std::string cutToMaxLength(const std::string& text) const;
    void sendTextFieldEvent(TextFieldEventType type);

    CCLabelTTF* m_textFieldRenderer = nullptr;  // renderer node
    std::string m_text;
    std::string m_placeHolder;
    CCSize m_touchSize;
    bool m_maxLengthEnabled = false;
    int m_maxLength = 0;
    bool m_passwordEnabled = false;
    std::string m_passwordStyleText = "*";
    bool m_attached = false;
    bool m_closingKeyboard = false;

    CCObject* m_textFieldListener = nullptr;  // not retained
    SEL_TextFieldEvent m_textFieldSelector = nullptr;
    int m_textFieldScriptHandler = 0;
};

}  // namespace engine
