#pragma once
// A layer: a window-sized node that takes touches and key-pad events. Sized
// like a scene at init. Touches work as for every node (see CCNode.h); a
// layer starts in all-at-once mode, priority 0, swallowing when one-by-one.
// Key-pad: while the layer runs with the key-pad enabled it is a delegate of
// the director's key-pad dispatcher; its callbacks call the layer's script
// key-pad handler with "backClicked" or "menuClicked".
#include "engine/director/CCKeypadDelegate.h"
#include "engine/scene/CCNode.h"

namespace engine {

class CCLayer : public CCNode, public CCKeypadDelegate {
public:
    CCLayer();
    ~CCLayer() override;
    static CCLayer* create();
    bool init() override;

    void onEnter() override;
    void onExit() override;

    virtual void setKeypadEnabled(bool enabled);
    bool isKeypadEnabled() const { return m_keypadEnabled; }
    // The layer owns the handler.
    void registerScriptKeypadHandler(int handler);
    void unregisterScriptKeypadHandler();
    int getScriptKeypadHandler() const { return m_scriptKeypadHandler; }
    void keyBackClicked() override;
    void keyMenuClicked() override;

private:
    bool m_keypadEnabled = false;
    int m_scriptKeypadHandler = 0;
};

}  // namespace engine
