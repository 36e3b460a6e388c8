#pragma once
// The edit box: a single-line text input on a nine-slice background, shown
// as a label of its text (masked in password input, the placeholder while
// empty). There is no native text input on this platform: the keyboard is
// the input-method stand-in (CCEditBoxIME.h), which the host and tests drive.
//
// Editing, step by step:
//   tap (touchDownAction)  -> delegate onEditboxTouchDown; when it answers
//                             true the keyboard opens (openKeyboard):
//   openKeyboard           -> the box is attached to the input method,
//                             delegate editBoxEditingDidBegin, script
//                             "began", then the keyboard posts will show and
//                             did show with the dispatcher's keyboard frame
//                             (CCIMEDispatcher::setKeyboardFrame);
//   typed text / delete    -> the text changes: editBoxTextChanged(new
//                             text), script "changed";
//   return key             -> editBoxReturn, script "return", then as
//                             closeKeyboard;
//   closeKeyboard          -> the box is detached, editBoxEditingDidEnd,
//                             script "ended", then the keyboard posts will
//                             hide and did hide (unless another box took it
//                             over meanwhile).
// Opening a box while another one is attached ends the other's editing
// first (its did end), and the keyboard stays open.
//
// Text: any UTF-8 bytes set by code are kept as given; typed text has its
// invalid UTF-8 bytes dropped, and the maximum length (in UTF-8 characters)
// cuts what is typed beyond it. A maximum ≤ 0 or kEditBoxNoMaxLength is no
// limit; the default is kEditBoxNoMaxLength.
//
// Touches: disabled by default (a widget that hosts the box calls
// touchDownAction itself). Enabled, a touch that begins and ends inside the
// box is a tap.
//
// Lifetimes: every call out (delegate, script handler, keyboard
// notifications) runs with the box retained and autoreleased, so a callback
// may release it; the box reads its delegate again after each call, so a
// callback may clear it. A box destroyed while attached detaches itself and
// closes the keyboard without calling anyone of its own. The delegate is not
// owned; the script handler is, and is released with the box. Main thread
// only.
#include <climits>
#include <string>

#include "engine/base/ccTypes.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCEditBoxDelegate;
class CCLabelTTF;
class CCScale9Sprite;

// Kinds of keyboard; stored and reported, not enforced.
enum EditBoxInputMode {
    kEditBoxInputModeAny = 0,
    kEditBoxInputModeEmailAddr,
    kEditBoxInputModeNumeric,
    kEditBoxInputModePhoneNumber,
    kEditBoxInputModeUrl,
    kEditBoxInputModeDecimal,
    kEditBoxInputModeSingleLine,
};

// How typed text is treated. Password masks the shown text and keeps the
// keyboard from learning it; sensitive keeps it from learning only.
enum EditBoxInputFlag {
    kEditBoxInputFlagPassword = 0,
    kEditBoxInputFlagSensitive,
    kEditBoxInputFlagInitialCapsWord,
    kEditBoxInputFlagInitialCapsSentence,
    kEditBoxInputFlagInitialCapsAllCharacters,
};

// The label of the keyboard's return key.
enum KeyboardReturnType {
    kKeyboardReturnTypeDefault = 0,
    kKeyboardReturnTypeDone,
    kKeyboardReturnTypeSend,
    kKeyboardReturnTypeSearch,
    kKeyboardReturnTypeGo,
};

static const int kEditBoxNoMaxLength = INT_MAX;  // 2147483647
// The input flag of a new box (ordinary text).
static const EditBoxInputFlag kEditBoxDefaultInputFlag = kEditBoxInputFlagInitialCapsSentence;

class CCEditBox : public CCNodeRGBA {
public:
    CCEditBox();
    ~CCEditBox() override;

    // Autoreleased; the background (retained, may be null: an empty
    // nine-slice sprite is made) is stretched to the size.
    static CCEditBox* create(const CCSize& size, CCScale9Sprite* normalBackground);
    virtual bool initWithSizeAndBackgroundSprite(const CCSize& size, CCScale9Sprite* normalBackground);

    void setDelegate(CCEditBoxDelegate* delegate) { m_delegate = delegate; }
    CCEditBoxDelegate* getDelegate() const { return m_delegate; }
    // The box owns the handler: (event, this box as "CCEditBox") with event
    // "began", "changed", "ended" or "return".
    void registerScriptEditBoxHandler(int handler);
    void unregisterScriptEditBoxHandler();
    int getScriptEditBoxHandler() const { return m_scriptEditBoxHandler; }

    // ---- settings (readable, so that a box can be cloned: copySettingsFrom)
    // Null is the empty text. Code-set text is not cut to the maximum.
    void setText(const char* text);
    const char* getText() const { return m_text.c_str(); }
    void setPlaceHolder(const char* text);
    const char* getPlaceHolder() const { return m_placeHolder.c_str(); }
    void setFont(const char* fontName, int fontSize);
    void setFontName(const char* fontName);
    const char* getFontName() const { return m_fontName.c_str(); }
    // Sizes below 1 are 1.
    void setFontSize(int fontSize);
    int getFontSize() const { return m_fontSize; }
    void setFontColor(const ccColor3B& color);
    const ccColor3B& getFontColor() const { return m_fontColor; }
    void setPlaceholderFontColor(const ccColor3B& color);
    const ccColor3B& getPlaceholderFontColor() const { return m_placeholderFontColor; }
    void setMaxLength(int maxLength) { m_maxLength = maxLength; }
    int getMaxLength() const { return m_maxLength; }
    void setInputMode(EditBoxInputMode mode) { m_inputMode = mode; }
    EditBoxInputMode getInputMode() const { return m_inputMode; }
    void setInputFlag(EditBoxInputFlag flag);
    EditBoxInputFlag getInputFlag() const { return m_inputFlag; }
    bool isPasswordInput() const { return m_inputFlag == kEditBoxInputFlagPassword; }
    void setReturnType(KeyboardReturnType type) { m_returnType = type; }
    KeyboardReturnType getReturnType() const { return m_returnType; }
    // Copies every setting above (text included) from another box; not the
    // size, the delegate or the handler.
    void copySettingsFrom(const CCEditBox* other);

    // The text as shown: the placeholder while empty, one '*' per character
    // in password input, else the text.
    std::string getDisplayedText() const;
    CCScale9Sprite* getBackgroundSprite() const { return m_background; }
    CCLabelTTF* getLabel() const { return m_label; }

    // The size also stretches the background and places the label.
    void setContentSize(const CCSize& size) override;
    void setColor(const ccColor3B& color) override;
    void setOpacity(uint8_t opacity) override;

    // ---- editing (see the header comment)
    // Asks the delegate and opens the keyboard when allowed; whether the
    // box is editing afterwards.
    bool touchDownAction();
    void openKeyboard();
    void closeKeyboard();
    bool isEditing() const { return m_editing; }

    // Input from the keyboard (the input method calls these on the attached
    // box; they do nothing while the box is not editing). insertText takes
    // a line feed as the return key.
    void insertText(const std::string& text);
    void deleteBackward();
    void returnKey();

    // UTF-8 helpers: the characters of a text (lead bytes), and the text
    // without its invalid bytes (bad lead bytes, missing or stray
    // continuation bytes, over-long forms, surrogates, beyond U+10FFFF).
    static int utf8Length(const std::string& text);
    static std::string utf8Valid(const std::string& text);

    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override;

private:
    // Ends editing; closes the keyboard when no other box has it by then.
    void endEditing();
    void sendScript(const char* event);
    void refreshLabel();
    void notifyTextChanged();

    CCEditBoxDelegate* m_delegate = nullptr;  // not owned
    int m_scriptEditBoxHandler = 0;
    CCScale9Sprite* m_background = nullptr;  // retained, a child
    CCLabelTTF* m_label = nullptr;           // a child
    std::string m_text;
    std::string m_placeHolder;
    std::string m_fontName;
    int m_fontSize = 20;
    ccColor3B m_fontColor = ccWHITE;
    ccColor3B m_placeholderFontColor = ccc3(127, 127, 127);
    int m_maxLength = kEditBoxNoMaxLength;
    EditBoxInputMode m_inputMode = kEditBoxInputModeSingleLine;
    EditBoxInputFlag m_inputFlag = kEditBoxDefaultInputFlag;
    KeyboardReturnType m_returnType = kKeyboardReturnTypeDefault;
    bool m_editing = false;
    bool m_touchInside = false;
};

}  // namespace engine
