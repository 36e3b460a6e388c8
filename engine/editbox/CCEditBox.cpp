/*
 * Keeps the text and settings of an input box, mirrors them into a label and runs its editing
 * session. Setters and typed input change the members, and refreshLabel() derives the shown text
 * and colour from them. A session is held in two states that move together: m_editing here and the
 * box attached to the shared CCEditBoxIME. Both are updated before the delegate and then the
 * script handler are called; as either may close the box or open another, the code tests the state
 * again afterwards.
 */
#include "engine/editbox/CCEditBox.h"

#include <vector>

#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCIMEDispatcher.h"
#include "engine/director/CCTouch.h"
#include "engine/editbox/CCEditBoxDelegate.h"
#include "engine/editbox/CCEditBoxIME.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/scene/CCScale9Sprite.h"

namespace engine {

namespace {
// Left padding of the text label inside the box.
const float kEditBoxLabelInset = 5.0f;
}  // namespace

CCEditBox::CCEditBox() {}

CCEditBox::~CCEditBox() {
    // Detached without calling anybody: the delegate may be gone already.
    m_delegate = nullptr;
    CCEditBoxIME* ime = CCEditBoxIME::sharedIME();
    if (ime->getAttachedEditBox() == this) {
        // Detach before closing: keyboardDidHide() on the input method calls closeKeyboard() on an
        // attached box, which here would be one being destroyed.
        ime->setAttached(nullptr);
        m_editing = false;
        CCIMEDispatcher::sharedDispatcher()->closeKeyboard();
    }
    releaseScriptHandler(m_scriptEditBoxHandler);
    if (m_background) m_background->release();
}

CCEditBox* CCEditBox::create(const CCSize& size, CCScale9Sprite* normalBackground) {
    CCEditBox* box = new CCEditBox();
    if (!box->initWithSizeAndBackgroundSprite(size, normalBackground)) {
        box->release();
        return nullptr;
    }
    box->autorelease();
    return box;
}

bool CCEditBox::initWithSizeAndBackgroundSprite(const CCSize& size, CCScale9Sprite* normalBackground) {
    if (!CCNodeRGBA::init()) return false;
    if (m_background) return false;  // initialised once
    CCScale9Sprite* background = normalBackground ? normalBackground : CCScale9Sprite::create();
    if (!background) return false;
    background->retain();
    m_background = background;
    m_background->setAnchorPoint(CCPoint(0, 0));
    addChild(m_background, -1);
    m_label = CCLabelTTF::create("", m_fontName.c_str(), static_cast<float>(m_fontSize));
    if (m_label) {
        m_label->setAnchorPoint(CCPoint(0, 0.5f));
        addChild(m_label, 1);
    }
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    // Only after the children exist, because the override below stretches the background and
    // places the label.
    setContentSize(size);
    refreshLabel();
    return true;
}

void CCEditBox::registerScriptEditBoxHandler(int handler) {
    // Registering the current handler again must not release it, or the box would keep a released
    // id.
    if (handler == m_scriptEditBoxHandler) return;
    releaseScriptHandler(m_scriptEditBoxHandler);
    m_scriptEditBoxHandler = handler;
}

void CCEditBox::unregisterScriptEditBoxHandler() { releaseScriptHandler(m_scriptEditBoxHandler); }

// ---- settings

void CCEditBox::setText(const char* text) {
    m_text = text ? text : "";
    refreshLabel();
}

void CCEditBox::setPlaceHolder(const char* text) {
    m_placeHolder = text ? text : "";
    refreshLabel();
}

void CCEditBox::setFont(const char* fontName, int fontSize) {
    m_fontName = fontName ? fontName : "";
    m_fontSize = fontSize < 1 ? 1 : fontSize;
    if (m_label) {
        m_label->setFontName(m_fontName.c_str());
        m_label->setFontSize(static_cast<float>(m_fontSize));
    }
}

void CCEditBox::setFontName(const char* fontName) { setFont(fontName, m_fontSize); }

void CCEditBox::setFontSize(int fontSize) { setFont(m_fontName.c_str(), fontSize); }

void CCEditBox::setFontColor(const ccColor3B& color) {
    m_fontColor = color;
    refreshLabel();
}

void CCEditBox::setPlaceholderFontColor(const ccColor3B& color) {
    m_placeholderFontColor = color;
    refreshLabel();
}

void CCEditBox::setInputFlag(EditBoxInputFlag flag) {
    m_inputFlag = flag;
    refreshLabel();
}

// Members are assigned directly so that the label is refreshed once at the end; the font goes
// through setFont() because refreshLabel() does not pass it on.
void CCEditBox::copySettingsFrom(const CCEditBox* other) {
    if (!other || other == this) return;
    m_text = other->m_text;
    m_placeHolder = other->m_placeHolder;
    setFont(other->m_fontName.c_str(), other->m_fontSize);
    m_fontColor = other->m_fontColor;
    m_placeholderFontColor = other->m_placeholderFontColor;
    m_maxLength = other->m_maxLength;
    m_inputMode = other->m_inputMode;
    m_inputFlag = other->m_inputFlag;
    m_returnType = other->m_returnType;
    refreshLabel();
}

// The placeholder is never masked. A password "añb" is four bytes but three characters and shows
// as "***".
std::string CCEditBox::getDisplayedText() const {
    if (m_text.empty()) return m_placeHolder;
    if (isPasswordInput()) return std::string(static_cast<size_t>(utf8Length(m_text)), '*');
    return m_text;
}

void CCEditBox::refreshLabel() {
    if (!m_label) return;
    m_label->setString(getDisplayedText().c_str());
    m_label->setColor(m_text.empty() ? m_placeholderFontColor : m_fontColor);
}

// The guards let this run before init has made the children. With a height of 40 the label sits at
// (5, 20).
void CCEditBox::setContentSize(const CCSize& size) {
    CCNodeRGBA::setContentSize(size);
    if (m_background) {
        m_background->setPosition(CCPoint(0, 0));
        m_background->setPreferredSize(size);
    }
    if (m_label) m_label->setPosition(CCPoint(kEditBoxLabelInset, size.height * 0.5f));
}

void CCEditBox::setColor(const ccColor3B& color) {
    CCNodeRGBA::setColor(color);
    if (m_background) m_background->setColor(color);
}

void CCEditBox::setOpacity(uint8_t opacity) {
    CCNodeRGBA::setOpacity(opacity);
    if (m_background) m_background->setOpacity(opacity);
    if (m_label) m_label->setOpacity(opacity);
}

// ---- editing

void CCEditBox::sendScript(const char* event) {
    if (!m_scriptEditBoxHandler) return;
    invokeScript(m_scriptEditBoxHandler, {ScriptArg::String(event), ScriptArg::Object(this, "CCEditBox")});
}

// A box already editing answers true without asking the delegate again. The result is m_editing
// rather than the delegate's answer, because a callback during opening may have closed the box.
bool CCEditBox::touchDownAction() {
    if (m_editing) return true;
    retain();
    autorelease();  // a delegate may release the box: it lives to the end of the frame
    bool allowed = m_delegate ? m_delegate->onEditboxTouchDown(this) : true;
    if (allowed) openKeyboard();
    return m_editing;
}

void CCEditBox::openKeyboard() {
    if (m_editing) return;
    retain();
    autorelease();
    CCEditBoxIME* ime = CCEditBoxIME::sharedIME();
    if (CCEditBox* other = ime->getAttachedEditBox()) {
        if (other != this) {
            other->retain();
            other->autorelease();
            // Detached before its delegate hears of it, so a box found attached after the
            // callbacks must have been attached by them. Example: A is attached and B opens; if
            // A's did end opens C, B returns without editing.
            ime->setAttached(nullptr);
            other->m_editing = false;
            // The keyboard stays: it passes from the other box to this one.
            if (other->m_delegate) other->m_delegate->editBoxEditingDidEnd(other);
            other->sendScript("ended");
            if (ime->getAttachedEditBox()) return;  // its did end attached a box: that one keeps it
        }
    }
    m_editing = true;
    ime->setAttached(this);
    if (m_delegate) m_delegate->editBoxEditingDidBegin(this);
    if (m_editing) sendScript("began");
    // A callback may have closed it again, or passed it on.
    if (m_editing && ime->getAttachedEditBox() == this) CCIMEDispatcher::sharedDispatcher()->openKeyboard();
}

void CCEditBox::closeKeyboard() {
    if (!m_editing) return;
    retain();
    autorelease();
    endEditing();
}

// The state is cleared first, so a callback that closes the box again does nothing and one that
// reopens it starts a new session. In that case the attached box found at the end keeps the
// keyboard open.
void CCEditBox::endEditing() {
    CCEditBoxIME* ime = CCEditBoxIME::sharedIME();
    m_editing = false;
    if (ime->getAttachedEditBox() == this) ime->setAttached(nullptr);
    if (m_delegate) m_delegate->editBoxEditingDidEnd(this);
    sendScript("ended");
    if (!ime->getAttachedEditBox()) CCIMEDispatcher::sharedDispatcher()->closeKeyboard();
}

void CCEditBox::notifyTextChanged() {
    refreshLabel();
    const std::string text = m_text;  // a copy: the callback may change the box
    if (m_delegate) m_delegate->editBoxTextChanged(this, text);
    sendScript("changed");
}

void CCEditBox::insertText(const std::string& input) {
    if (!m_editing) return;
    retain();
    autorelease();
    // Only the part before the first line feed is typed and the rest is dropped: "ab\ncd" adds
    // "ab" and then presses return.
    size_t lineFeed = input.find('\n');
    std::string typed = utf8Valid(input.substr(0, lineFeed));
    if (typed.size() != input.substr(0, lineFeed).size())
        log("CCEditBox: typed text had invalid UTF-8 bytes; they were dropped");
    if (m_maxLength > 0 && m_maxLength != kEditBoxNoMaxLength) {
        // Room is negative when code set a text longer than the maximum; that text stays and
        // nothing is added.
        int room = m_maxLength - utf8Length(m_text);
        if (room <= 0) {
            typed.clear();
        } else if (utf8Length(typed) > room) {
            // Cut after `room` characters (the text is valid UTF-8 now).
            size_t cut = 0;
            int seen = 0;
            // The test comes before counting, so the last character keeps its continuation bytes.
            // With room 2, "éab" (C3 A9 61 62) stops at the b with cut 3, leaving "éa".
            while (cut < typed.size()) {
                if ((static_cast<unsigned char>(typed[cut]) & 0xC0) != 0x80) {
                    if (seen == room) break;
                    ++seen;
                }
                ++cut;
            }
            typed.resize(cut);
        }
    }
    if (!typed.empty()) {
        m_text += typed;
        notifyTextChanged();
    }
    // The change callback may have ended editing, in which case the return key is not reported.
    if (lineFeed != std::string::npos && m_editing) returnKey();
}

void CCEditBox::deleteBackward() {
    if (!m_editing || m_text.empty()) return;
    retain();
    autorelease();
    size_t end = m_text.size();
    // Steps back over continuation bytes to the lead byte, so a whole character goes: in "aé" (61
    // C3 A9) start moves from 2 to 1 and "a" remains.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(m_text[start]) & 0xC0) == 0x80) --start;
    m_text.erase(start);
    notifyTextChanged();
}

void CCEditBox::returnKey() {
    if (!m_editing) return;
    retain();
    autorelease();
    if (m_delegate) m_delegate->editBoxReturn(this);
    sendScript("return");
    // Skipped when a callback already closed the box, whose end would otherwise be reported twice.
    if (m_editing) endEditing();
}

// ---- touches

bool CCEditBox::ccTouchBegan(CCTouch* touch, CCEvent*) {
    m_touchInside = touch && isVisible() && hitTest(touch->getLocation());
    return m_touchInside;
}

// Only the two ends of the touch are tested, so one that leaves the box and comes back is still a
// tap.
void CCEditBox::ccTouchEnded(CCTouch* touch, CCEvent*) {
    bool tap = m_touchInside && touch && hitTest(touch->getLocation());
    m_touchInside = false;
    if (tap) touchDownAction();
}

// ---- UTF-8

int CCEditBox::utf8Length(const std::string& text) {
    int count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::string CCEditBox::utf8Valid(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = 0;
        unsigned int cp = 0;
        // The ranges leave len at 0 for stray continuation bytes, for C0 and C1, which could only
        // begin over-long forms, and for F5 and above, past U+10FFFF.
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok) {
            // E0 80 80 decodes to 0, which needs only one byte; ED A0 80 gives the surrogate
            // 0xD800; F4 90 80 80 gives 0x110000. All three are refused here.
            if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                (cp >= 0xD800 && cp <= 0xDFFF))
                ok = false;
        }
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            ++i;  // drop the byte and resynchronise
        }
    }
    return out;
}

}  // namespace engine
