#pragma once
// The observer of an edit box (CCEditBox.h). Every operation has a default
// that does nothing; onEditboxTouchDown is the edit box's question whether a
// tap may open the keyboard, and answers true by default.
//
// An edit box does not own its delegate: an owner that dies before its edit
// box clears the delegate first (setDelegate(nullptr)). Main thread only.
#include <string>

namespace engine {

class CCEditBox;

class CCEditBoxDelegate {
public:
    virtual ~CCEditBoxDelegate() {}

    // The keyboard is attached to the box (before it shows).
    virtual void editBoxEditingDidBegin(CCEditBox* editBox) {}
    // The keyboard left the box (after the return key, or when it closed).
    virtual void editBoxEditingDidEnd(CCEditBox* editBox) {}
    // Typed or deleted text changed the box's text; text is the new text.
    virtual void editBoxTextChanged(CCEditBox* editBox, const std::string& text) {}
    // The keyboard's return key.
    virtual void editBoxReturn(CCEditBox* editBox) {}
    // A tap asks whether the keyboard may open.
    virtual bool onEditboxTouchDown(CCEditBox* editBox) { return true; }
};

}  // namespace engine
