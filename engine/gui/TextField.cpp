/*
 * Holds a field's text as UTF-8 bytes and shows a derived string (the text, the placeholder or a
 * mask) in one label. Setters that alter the string or the font end in textFieldDisplayChanged,
 * which refills the label and then reports its size to the widget. Keyboard input reaches
 * insertText and deleteBackward, which work only while the field is attached. One file-wide
 * pointer names the attached field, so attaching a second field first detaches the other. Events
 * go out after the state has changed, with the field retained, because a listener may drop the
 * last reference to it.
 */
#include "engine/gui/TextField.h"

#include "engine/base/ScriptEngine.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/label/CCLabelTypes.h"

namespace engine {

namespace {

const int kTextFieldRendererZ = -1;

// The field the keyboard types into (at most one; not retained: a field
// leaves it when it detaches or is destroyed).
TextField* textFieldWithIme = nullptr;

// Byte length of the UTF-8 sequence starting with lead (0: not a lead byte).
size_t textFieldSequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only start overlong forms, and F5 upward would
    // pass U+10FFFF, the last code point.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The byte offsets where each character of valid UTF-8 text starts; false
// for invalid text.
bool textFieldCharacterStarts(const std::string& text, std::vector<size_t>* starts) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        uint32_t cp = utf8DecodeOne(text.data(), text.size(), &pos);
        if (cp == kUtf8Replacement) {
            // A real U+FFFD is three bytes EF BF BD; anything else is invalid.
            if (pos - start != 3 || static_cast<unsigned char>(text[start]) != 0xEF) return false;
        }
        // The decoder must have moved forward by exactly the length the lead byte promises; this
        // also keeps the loop from standing still. On failure starts may already hold some
        // offsets, so a caller must not use them.
        if (pos <= start || textFieldSequenceLength(static_cast<unsigned char>(text[start])) != pos - start)
            return false;
        if (starts) starts->push_back(start);
    }
    return true;
}

}  // namespace

TextField::TextField() = default;

TextField::~TextField() {
    releaseScriptHandler(m_textFieldScriptHandler);
    // The pointer is not retained, so it has to be cleared here or the next attachWithIME would
    // touch a destroyed field. The keyboard is closed as well, but no detach event is sent from a
    // field that is being destroyed.
    if (textFieldWithIme == this) textFieldWithIme = nullptr;
    if (m_attached) {
        m_attached = false;
        m_closingKeyboard = true;
        CCIMEDispatcher::sharedDispatcher()->closeKeyboard();
    }
}

TextField* TextField::create() {
    TextField* t = new TextField();
    return autoreleasedIf(t, t->init());
}

bool TextField::init() {
    if (!Widget::init()) return false;
    setTouchEnabled(true);
    ignoreContentAdaptWithSize(true);
    return true;
}

void TextField::initRenderer() {
    m_textFieldRenderer = CCLabelTTF::create();
    m_textFieldRenderer->setAnchorPoint(CCPoint(0.5f, 0.5f));
    addRendererNode(m_textFieldRenderer, kTextFieldRendererZ);
}

CCNode* TextField::getVirtualRenderer() { return m_textFieldRenderer; }

CCSize TextField::getVirtualRendererSize() const {
    return m_textFieldRenderer ? m_textFieldRenderer->getContentSize() : CCSize();
}

int TextField::getStringLength() const { return static_cast<int>(utf8Decode(m_text).size()); }

std::string TextField::cutToMaxLength(const std::string& text) const {
    if (!m_maxLengthEnabled) return text;
    std::vector<size_t> starts;
    if (!textFieldCharacterStarts(text, &starts)) {
        // Invalid text: cut by decoded characters as far as they go.
        starts.clear();
        size_t pos = 0;
        while (pos < text.size()) {
            starts.push_back(pos);
            size_t before = pos;
            utf8DecodeOne(text.data(), text.size(), &pos);
            if (pos <= before) break;
        }
    }
    // setMaxLength keeps the limit at 0 or more, so the cast is sound, and past this test the
    // index below is in range. With a limit of 2, "aéb" has starts 0, 1 and 3, so the first 3
    // bytes, "aé", are kept. A limit of 0 gives an empty string.
    if (starts.size() <= static_cast<size_t>(m_maxLength)) return text;
    return text.substr(0, starts[static_cast<size_t>(m_maxLength)]);
}

std::string TextField::getDisplayedText() const {
    if (m_text.empty()) return m_placeHolder;
    if (!m_passwordEnabled) return m_text;
    std::string one = "*";
    std::vector<size_t> starts;
    if (!m_passwordStyleText.empty() && textFieldCharacterStarts(m_passwordStyleText, &starts)) {
        // The second character's start is where the first one ends: for the style "é*" the starts
        // are 0 and 2, so the two bytes of "é" are taken. An empty or invalid style falls back to
        // "*".
        size_t end = starts.size() > 1 ? starts[1] : m_passwordStyleText.size();
        one = m_passwordStyleText.substr(0, end);
    }
    std::string shown;
    int count = getStringLength();
    for (int i = 0; i < count; ++i) shown += one;
    return shown;
}

void TextField::textFieldDisplayChanged() {
    // The string goes in first, so that the size read on the next line is that of the new content.
    m_textFieldRenderer->setString(getDisplayedText().c_str());
    updateContentSizeWithTextureSize(m_textFieldRenderer->getContentSize());
}

void TextField::setText(const std::string& text) {
    // Sends no event, unlike insertText, so a listener may call it without being called back for
    // it.
    m_text = cutToMaxLength(text);
    textFieldDisplayChanged();
}

void TextField::setPlaceHolder(const std::string& text) {
    m_placeHolder = text;
    textFieldDisplayChanged();
}

void TextField::setFontSize(float size) {
    m_textFieldRenderer->setFontSize(size);
    textFieldDisplayChanged();
}

float TextField::getFontSize() const { return m_textFieldRenderer->getFontSize(); }

void TextField::setFontName(const std::string& name) {
    m_textFieldRenderer->setFontName(name.c_str());
    textFieldDisplayChanged();
}

const char* TextField::getFontName() const { return m_textFieldRenderer->getFontName(); }

void TextField::setTouchSize(const CCSize& size) { m_touchSize = size; }

void TextField::setMaxLengthEnabled(bool enabled) {
    m_maxLengthEnabled = enabled;
    // Runs the current text through the limit again, so a text that is already too long is cut at
    // once. Characters cut this way are gone; turning the limit off does not bring them back.
    setText(m_text);
}

void TextField::setMaxLength(int length) {
    m_maxLength = length < 0 ? 0 : length;
    setText(m_text);
}

void TextField::setPasswordEnabled(bool enabled) {
    m_passwordEnabled = enabled;
    textFieldDisplayChanged();
}

void TextField::setPasswordStyleText(const std::string& styleText) {
    m_passwordStyleText = styleText.empty() ? "*" : styleText;
    textFieldDisplayChanged();
}

void TextField::ignoreContentAdaptWithSize(bool ignore) {
    // The label's area follows the widget only while it does not ignore its size.
    if (ignore && m_textFieldRenderer) m_textFieldRenderer->setDimensions(CCSize());
    Widget::ignoreContentAdaptWithSize(ignore);
}

void TextField::onSizeChanged() {
    Widget::onSizeChanged();
    const CCSize& size = getContentSize();
    // A field that ignores its size takes it from the label, so fixing the label's area here would
    // stop it from following the text.
    if (!m_ignoreSize) m_textFieldRenderer->setDimensions(size);
    // The label's anchor is its middle, so half the size centres it: a 200 by 40 field puts it at
    // (100, 20).
    m_textFieldRenderer->setPosition(CCPoint(size.width * 0.5f, size.height * 0.5f));
}

// ---- input

void TextField::attachWithIME() {
    if (m_attached) return;
    retain();
    // The keyboard types into one field: the one that had it lets it go.
    if (TextField* other = textFieldWithIme) {
        other->retain();
        // The other field is marked detached before its listener runs, so the listener sees the
        // final state and a detachWithIME call on that field returns at once. The keyboard is not
        // closed, since this field is about to use it. The retain keeps the other field alive
        // through its listener.
        other->m_attached = false;
        textFieldWithIme = nullptr;
        other->sendTextFieldEvent(TEXTFIELD_EVENT_DETACH_WITH_IME);
        other->autorelease();
    }
    m_attached = true;
    textFieldWithIme = this;
    CCIMEDispatcher::sharedDispatcher()->openKeyboard();
    sendTextFieldEvent(TEXTFIELD_EVENT_ATTACH_WITH_IME);
    autorelease();
}

void TextField::detachWithIME() {
    if (!m_attached) return;
    // Cleared before the keyboard closes, so a nested call returns at the test above and the
    // detach event is sent once.
    m_attached = false;
    if (textFieldWithIme == this) textFieldWithIme = nullptr;
    retain();
    m_closingKeyboard = true;
    CCIMEDispatcher::sharedDispatcher()->closeKeyboard();
    m_closingKeyboard = false;
    sendTextFieldEvent(TEXTFIELD_EVENT_DETACH_WITH_IME);
    autorelease();
}

void TextField::keyboardDidHide(const CCIMEKeyboardNotificationInfo&) {
    // Hiding that detachWithIME itself started is ignored here; what remains is a keyboard that
    // went away by other means, which must still detach the field and tell its listener.
    if (m_closingKeyboard || !m_attached) return;
    detachWithIME();
}

bool TextField::insertText(const std::string& text) {
    if (!m_attached || text.empty() || !textFieldCharacterStarts(text, nullptr)) return false;
    std::string next = cutToMaxLength(m_text + text);
    // No growth means the limit left no room. Partial room still counts: with a limit of 3, "ab"
    // plus "cde" becomes "abc" and returns true, while "abc" plus "d" stays "abc" and returns
    // false.
    if (next.size() <= m_text.size()) return false;
    m_text = next;
    retain();
    textFieldDisplayChanged();
    sendTextFieldEvent(TEXTFIELD_EVENT_INSERT_TEXT);
    autorelease();
    return true;
}

bool TextField::deleteBackward() {
    if (!m_attached || m_text.empty()) return false;
    std::vector<size_t> starts;
    // Erasing from the last start removes a whole character: "aé" has starts 0 and 1, so both
    // bytes of "é" go. setText accepts invalid UTF-8, where no such boundary is known, and then a
    // single byte is removed.
    if (textFieldCharacterStarts(m_text, &starts) && !starts.empty())
        m_text.erase(starts.back());
    else
        m_text.pop_back();
    retain();
    textFieldDisplayChanged();
    sendTextFieldEvent(TEXTFIELD_EVENT_DELETE_BACKWARD);
    autorelease();
    return true;
}

void TextField::onTouchEnded(CCTouch* touch, CCEvent* event) {
    // The focus is read before the base class handles the release, so the choice rests on the
    // state the touch ended in. m_enabled is read afterwards, so a listener that disables the
    // field during that call also stops the keyboard from opening.
    bool tapped = m_focus;
    retain();
    Widget::onTouchEnded(touch, event);
    if (tapped && m_enabled) attachWithIME();
    autorelease();
}

void TextField::addEventListenerTextField(CCObject* target, SEL_TextFieldEvent selector) {
    releaseScriptHandler(m_textFieldScriptHandler);
    m_textFieldListener = target;
    m_textFieldSelector = target ? selector : nullptr;
}

void TextField::addEventListenerTextFieldScript(int handler) {
    releaseScriptHandler(m_textFieldScriptHandler);
    // The native pair must be cleared, because sendTextFieldEvent tries it first and would never
    // reach the script handler.
    m_textFieldListener = nullptr;
    m_textFieldSelector = nullptr;
    m_textFieldScriptHandler = handler;
}

void TextField::sendTextFieldEvent(TextFieldEventType type) {
    if (m_textFieldListener && m_textFieldSelector) {
        retain();
        (m_textFieldListener->*m_textFieldSelector)(this, type);
        autorelease();
    } else if (m_textFieldScriptHandler) {
        invokeWidgetScript(m_textFieldScriptHandler, {ScriptArg::Int(type)});
    }
}

// ---- cloning

Widget* TextField::createCloneInstance() { return TextField::create(); }

void TextField::copySpecialProperties(Widget* model) {
    TextField* other = dynamic_cast<TextField*>(model);
    if (!other) return;
    m_textFieldRenderer->setFontName(other->getFontName());
    m_textFieldRenderer->setFontSize(other->getFontSize());
    m_placeHolder = other->m_placeHolder;
    m_maxLengthEnabled = other->m_maxLengthEnabled;
    m_maxLength = other->m_maxLength;
    m_passwordEnabled = other->m_passwordEnabled;
    m_passwordStyleText = other->m_passwordStyleText;
    m_touchSize = other->m_touchSize;
    // Comes last, so the text is cut and masked by the copied settings, and this one refresh also
    // covers the font and placeholder set above. Listeners and the keyboard attachment are not
    // copied.
    setText(other->m_text);
}

}  // namespace engine
