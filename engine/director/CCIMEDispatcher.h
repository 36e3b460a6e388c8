#pragma once
// The input-method dispatcher: the soft keyboard's will show / did show /
// will hide / did hide notifications, each with the keyboard's begin and end
// frames, delivered to every input-method delegate.
//
// A delegate registers itself when it is constructed and leaves when it is
// destroyed, so it hears every notification from its creation on. Delegates
// are called in registration order. A dispatch walks a snapshot of the list
// in which removal is marked: a delegate removed (or destroyed) during a
// dispatch is not called afterwards, not even by the dispatch running at the
// time; one added during a dispatch hears the next notification.
//
// There is no native keyboard on this platform: the host or a test plays the
// platform's part, either by dispatching notifications with frames of its
// choice, or by setting the keyboard's frame and opening and closing the
// keyboard (openKeyboard posts will show then did show, closeKeyboard will
// hide then did hide). Main thread only.
//
// The delegate interface and the notification record live here with the
// dispatcher: neither has a use without it.
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/base/CCGeometry.h"

namespace engine {

struct CCIMEKeyboardNotificationInfo {
    CCRect begin;           // the keyboard's frame when the animation starts
    CCRect end;             // its frame when the animation ends (the "end frame")
    float duration = 0.0f;  // seconds
};

class CCIMEDelegate {
public:
    virtual ~CCIMEDelegate();

    virtual void keyboardWillShow(const CCIMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidShow(const CCIMEKeyboardNotificationInfo& info) {}
    virtual void keyboardWillHide(const CCIMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidHide(const CCIMEKeyboardNotificationInfo& info) {}

protected:
    // Registers with the shared dispatcher.
    CCIMEDelegate();
    CCIMEDelegate(const CCIMEDelegate&) = delete;
    CCIMEDelegate& operator=(const CCIMEDelegate&) = delete;
};

class CCIMEDispatcher {
public:
    enum class Notification { WillShow, DidShow, WillHide, DidHide };

    // The one dispatcher. It is never destroyed, so delegates that live
    // until the process ends can still leave it from their destructors.
    static CCIMEDispatcher* sharedDispatcher();

    // Appends a delegate; null and registered delegates are ignored.
    void addDelegate(CCIMEDelegate* delegate);
    // Removes a delegate (unknown ones are ignored); safe during a dispatch.
    void removeDelegate(CCIMEDelegate* delegate);
    bool hasDelegate(const CCIMEDelegate* delegate) const;
    size_t delegateCount() const { return m_delegates.size(); }

    // Delivers one notification to every delegate.
    void dispatch(Notification which, const CCIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillShow(const CCIMEKeyboardNotificationInfo& info) { dispatch(Notification::WillShow, info); }
    void dispatchKeyboardDidShow(const CCIMEKeyboardNotificationInfo& info) { dispatch(Notification::DidShow, info); }
    void dispatchKeyboardWillHide(const CCIMEKeyboardNotificationInfo& info) { dispatch(Notification::WillHide, info); }
    void dispatchKeyboardDidHide(const CCIMEKeyboardNotificationInfo& info) { dispatch(Notification::DidHide, info); }

    // The keyboard's frame when open (default: empty, so a keyboard nobody
    // sized reports a height of 0).
    void setKeyboardFrame(const CCRect& frame) { m_keyboardFrame = frame; }
    const CCRect& getKeyboardFrame() const { return m_keyboardFrame; }
    bool isKeyboardOpen() const { return m_keyboardOpen; }
    // Opens the keyboard: will show and did show, from below the screen
    // (begin: the frame moved down by its height) to the frame (end). Does
    // nothing when it is open. A delegate that closes the keyboard during
    // will show cancels the did show.
    void openKeyboard();
    // Closes it: will hide and did hide, from the frame (begin) to below the
    // screen (end: the same size, moved down by its height). Does nothing
    // when it is closed; reopening during will hide cancels the did hide.
    void closeKeyboard();

    // The duration the open and close animations report.
    static constexpr float kAnimationDuration = 0.25f;

private:
    CCIMEDispatcher() = default;
    ~CCIMEDispatcher() = default;

    struct Entry {
        CCIMEDelegate* delegate;
        bool removed;
    };
    std::vector<std::shared_ptr<Entry>> m_delegates;
    CCRect m_keyboardFrame;
    bool m_keyboardOpen = false;
};

}  // namespace engine
