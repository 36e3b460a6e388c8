#include "engine/editbox/CCEditBoxIME.h"

#include "engine/editbox/CCEditBox.h"

namespace engine {

CCEditBoxIME* CCEditBoxIME::sharedIME() {
    // Never freed: edit boxes destroyed at process exit still look it up.
    static CCEditBoxIME* ime = new CCEditBoxIME();
    return ime;
}

bool CCEditBoxIME::attach(CCEditBox* editBox) {
    if (!editBox) return false;
    editBox->openKeyboard();
    return editBox->isEditing();
}

bool CCEditBoxIME::insertText(const std::string& text) {
    if (!m_attached) return false;
    m_attached->insertText(text);
    return true;
}

bool CCEditBoxIME::insertText(const char* text, size_t length) {
    if (!text) return m_attached != nullptr;
    return insertText(std::string(text, length));
}

bool CCEditBoxIME::deleteBackward() {
    if (!m_attached) return false;
    m_attached->deleteBackward();
    return true;
}

bool CCEditBoxIME::pressReturn() {
    if (!m_attached) return false;
    m_attached->returnKey();
    return true;
}

bool CCEditBoxIME::detach() {
    if (!m_attached) return false;
    m_attached->closeKeyboard();
    return true;
}

void CCEditBoxIME::keyboardDidHide(const CCIMEKeyboardNotificationInfo&) {
    // The keyboard went away under the attached box: its editing ends. A box
    // that closes the keyboard itself has detached before, so nothing here.
    if (m_attached) m_attached->closeKeyboard();
}

}  // namespace engine
