#pragma once
// The engine's button with script handlers and a click cool-down.
//
// Touch ended: the button notes whether it held the focus and runs the
// widget's own touch-ended handling (its release or cancel event, which a
// registered touch handler receives). When it held the focus: while the
// cool-down runs, "============cooling=============" is logged and nothing
// else happens; otherwise the cool-down starts and the click handler gets
// the button. The button keeps itself alive through all of that, so a
// handler that closes its panel does not free it underneath.
//
// Touch handler (registerTouchHandler): called with the button, the event
// (0 began, 1 moved, 2 ended, 3 cancelled) and x, y: the touch's start,
// latest move or end position, (0, 0) for a cancel.
//
// Handlers are owned: replaced, removed or released with the button.
#include "engine/gui/Button.h"

class XButton : public engine::Button {
public:
    XButton();
    ~XButton() override;

    // Autoreleased; null when the button initialisation fails.
    static XButton* create();
    bool init() override;

    void setOnClickScriptHandler(int handler);
    void removeOnClickScriptHandler();
    void registerTouchHandler(int handler);
    void removeTouchHandler();
    int getClickScriptHandler() const { return m_clickScriptHandler; }
    int getTouchScriptHandler() const { return m_touchScriptHandler; }

    void onTouchEnded(engine::CCTouch* touch, engine::CCEvent* event) override;

    const char* getScriptTypeName() const override { return "XButton"; }

private:
    void onOwnTouchEvent(engine::CCObject* sender, engine::TouchEventType type);

    int m_clickScriptHandler = 0;
    int m_touchScriptHandler = 0;
};
