#pragma once
// A layer: a window-sized node that can take touches and key-pad events.
// Sized like a scene at init. Touch and key-pad dispatch are attached
// through the virtual register/unregister hooks, which run while the layer
// runs with touches enabled: on enter, on exit, and when the touch settings
// change while running. Here they only hold the state.
#include "engine/scene/CCNode.h"

namespace engine {

enum { kCCTouchesAllAtOnce = 0, kCCTouchesOneByOne = 1 };

class CCLayer : public CCNode {
public:
    static CCLayer* create();
    bool init() override;

    void onEnter() override;
    void onExit() override;

    virtual void registerWithTouchDispatcher() {}
    virtual void unregisterWithTouchDispatcher() {}

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_touchEnabled; }
    virtual void setTouchPriority(int priority);
    int getTouchPriority() const { return m_touchPriority; }
    virtual void setTouchMode(int mode);
    int getTouchMode() const { return m_touchMode; }
    virtual void setKeypadEnabled(bool enabled) { m_keypadEnabled = enabled; }
    bool isKeypadEnabled() const { return m_keypadEnabled; }

private:
    // Re-registers a live registration after a setting changed.
    void reregister();

    bool m_touchEnabled = false;
    int m_touchPriority = 0;
    int m_touchMode = kCCTouchesAllAtOnce;
    bool m_keypadEnabled = false;
};

}  // namespace engine
