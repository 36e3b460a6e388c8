#pragma once
// CCInputDelegate: the input switches of an object that takes touches (and,
// on platforms that have them, the accelerometer and key-pad) without being
// a layer. Script-visible in UIInterface with the base CCTouchDelegate; the
// HTML text widgets and other input-taking classes derive from it.
//
// Touches are real: setTouchEnabled(true) registers the delegate with the
// director's touch dispatcher, one by one (targeted, not swallowing) or all
// at once as the touch mode says, at its touch priority; false, a change of
// mode or priority while enabled, and the destructor re-register or remove
// it. The touch callbacks are the subclass's (CCTouchDelegate's defaults
// claim nothing). The accelerometer and key-pad switches are kept and
// reported back only: this platform has no accelerometer, and key-pad
// events reach layers (CCLayer::setKeypadEnabled). Main thread only.
#include "engine/director/CCTouchDelegate.h"

class CCInputDelegate : public engine::CCTouchDelegate {
public:
    CCInputDelegate() = default;
    ~CCInputDelegate() override;

    bool isTouchEnabled() const { return m_touchEnabled; }
    void setTouchEnabled(bool enabled);
    bool isAccelerometerEnabled() const { return m_accelerometerEnabled; }
    void setAccelerometerEnabled(bool enabled) { m_accelerometerEnabled = enabled; }
    bool isKeypadEnabled() const { return m_keypadEnabled; }
    void setKeypadEnabled(bool enabled) { m_keypadEnabled = enabled; }
    // kCCTouchesAllAtOnce (0) or kCCTouchesOneByOne (1, the default);
    // other values are ignored.
    void setTouchMode(int mode);
    int getTouchMode() const { return m_touchMode; }
    void setTouchPriority(int priority);
    int getTouchPriority() const { return m_touchPriority; }

    CCInputDelegate(const CCInputDelegate&) = delete;
    CCInputDelegate& operator=(const CCInputDelegate&) = delete;

private:
    void registerWithDispatcher();
    void unregisterFromDispatcher();

    bool m_touchEnabled = false;
    bool m_accelerometerEnabled = false;
    bool m_keypadEnabled = false;
    int m_touchMode = engine::kCCTouchesOneByOne;
    int m_touchPriority = 0;
};
