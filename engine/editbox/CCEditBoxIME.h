#pragma once
// The input-method stand-in: the one keyboard of the process, attached to
// at most one edit box at a time. The host and tests play the player's part
// through it: attach a box (as a permitted tap would), type text, delete
// backward, press return, detach (close the keyboard). Each operation acts
// on the attached box and returns false when there is none.
//
// The keyboard itself is the input-method dispatcher (CCIMEDispatcher.h):
// boxes open and close it there, which posts the will/did show and hide
// notifications with the dispatcher's keyboard frame. The stand-in listens
// too: when someone else closes the keyboard (the host's keyboard events),
// the attached box's editing ends (did end), as on a phone.
//
// The attached box is not retained; a box leaves when it is destroyed.
// Never destroyed. Main thread only.
#include <cstddef>
#include <string>

#include "engine/director/CCIMEDispatcher.h"

namespace engine {

class CCEditBox;

class CCEditBoxIME : public CCIMEDelegate {
public:
    static CCEditBoxIME* sharedIME();

    CCEditBox* getAttachedEditBox() const { return m_attached; }
    // Opens the box's keyboard (no delegate question); false for null.
    bool attach(CCEditBox* editBox);
    bool insertText(const std::string& text);
    bool insertText(const char* text, size_t length);
    bool deleteBackward();
    bool pressReturn();
    // Closes the keyboard without the return key.
    bool detach();

    void keyboardDidHide(const CCIMEKeyboardNotificationInfo& info) override;

private:
    friend class CCEditBox;
    CCEditBoxIME() = default;
    ~CCEditBoxIME() override = default;
    void setAttached(CCEditBox* editBox) { m_attached = editBox; }

    CCEditBox* m_attached = nullptr;
};

}  // namespace engine
