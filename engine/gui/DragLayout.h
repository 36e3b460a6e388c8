#pragma once
// A panel that drags its content: the shared touch plumbing of the scroll
// view and the page view. The panel's own touches and its descendants'
// (through the child-touch hook) run the drag steps: a taken touch-began the
// press step, every move the move step, an end or cancel the release step.
// The hook first applies the kind's own policy (interceptTouchEvent), then
// passes the phase on to the panel's widget parent, so containers further up
// (a page view holding a list) follow the same touch; the panel holds itself
// across it. While on stage the panel gets frame updates (update(dt)).
//
// Main thread only.
#include "engine/gui/Layout.h"

namespace engine {

class DragLayout : public Layout {
public:
    bool onTouchBegan(CCTouch* touch, CCEvent* event) override;
    void onTouchMoved(CCTouch* touch, CCEvent* event) override;
    void onTouchEnded(CCTouch* touch, CCEvent* event) override;
    void onTouchCancelled(CCTouch* touch, CCEvent* event) override;
    void checkChildInfo(int phase, Widget* sender, const CCPoint& point) override;
    void onEnter() override;

protected:
    DragLayout() = default;

    // The drag steps, with the touch's world location.
    virtual void handlePressLogic(const CCPoint& worldPoint) = 0;
    virtual void handleMoveLogic(const CCPoint& worldPoint) = 0;
    virtual void handleReleaseLogic(const CCPoint& worldPoint) = 0;
    // The child-touch hook's policy (phase 0 began, 1 moved, 2 ended, 3 cancelled).
    virtual void interceptTouchEvent(int phase, Widget* sender, const CCPoint& worldPoint) = 0;
};

}  // namespace engine
