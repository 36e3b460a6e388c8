/*
 * Feeds a panel's own touches into the drag steps its subclasses supply, each time after Layout
 * has handled the touch. Touches on descendants arrive through checkChildInfo instead, where the
 * subclass policy runs before the phase is passed on.
 */
#include "engine/gui/DragLayout.h"

#include "engine/director/CCTouch.h"

namespace engine {

void DragLayout::checkChildInfo(int phase, Widget* sender, const CCPoint& point) {
    retain();  // the hooks below may run listeners
    interceptTouchEvent(phase, sender, point);
    Layout::checkChildInfo(phase, sender, point);
    autorelease();
}

bool DragLayout::onTouchBegan(CCTouch* touch, CCEvent* event) {
    const bool taken = Layout::onTouchBegan(touch, event);
    // A touch the panel does not take starts no drag.
    if (taken) handlePressLogic(touch->getLocation());
    return taken;
}

void DragLayout::onTouchMoved(CCTouch* touch, CCEvent* event) {
    Layout::onTouchMoved(touch, event);
    handleMoveLogic(touch->getLocation());
}

void DragLayout::onTouchEnded(CCTouch* touch, CCEvent* event) {
    Layout::onTouchEnded(touch, event);
    handleReleaseLogic(touch->getLocation());
}

// A cancel runs the same step as an end, so a drag that was begun is also finished.
void DragLayout::onTouchCancelled(CCTouch* touch, CCEvent* event) {
    Layout::onTouchCancelled(touch, event);
    handleReleaseLogic(touch->getLocation());
}

void DragLayout::onEnter() {
    Layout::onEnter();
    scheduleUpdate();
}

}  // namespace engine
