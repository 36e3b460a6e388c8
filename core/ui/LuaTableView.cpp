/*
 * Connects a table view to one script event handler and keeps a scroll indicator in step with the
 * content. reloadData lets the table rebuild its rows, then resetIndicator sizes bar and track for
 * the new content length; after that, scroll steps call updateIndicator, which just moves them.
 * Touches bypass the table's own began and ended and use the scroll view's, with rowUnder finding
 * the row to report. Script code may run inside the reload, touch and scroll-step methods, so
 * these hold the view until they return.
 */
#include "core/ui/LuaTableView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/script/LuaEventHandler.h"
#include "engine/director/CCTouch.h"
#include "engine/scene/CCScale9Sprite.h"

using namespace engine;

namespace {

CCScale9Sprite* indicatorSprite(CCNode* node) { return static_cast<CCScale9Sprite*>(node); }

}  // namespace

LuaTableView* LuaTableView::createWithHandler(LuaEventHandler* handler, const CCRect& rect, CCNode* container) {
    LuaTableView* view = new LuaTableView();
    if (handler) {
        handler->retain();
        view->m_eventHandler = handler;
        view->setDataSource(handler);
    }
    if (!view->initWithViewSize(rect.size, container)) {
        // The destructor gives back the handler reference taken above.
        view->release();
        return nullptr;
    }
    view->autorelease();
    view->setVisibleRect(rect);
    if (handler) view->setDelegate(handler);
    view->reloadData();
    return view;
}

LuaTableView::~LuaTableView() {
    // The container (a child) is still alive here: take the indicator out.
    for (CCNode* part : {m_scrollNode, m_scrollBar, m_scrollTrack})
        if (part && part->getParent()) part->removeFromParentAndCleanup(true);
    setDataSource(nullptr);
    setDelegate(nullptr);
    if (m_eventHandler) m_eventHandler->release();
}

void LuaTableView::setVisibleRect(const CCRect& rect) {
    if (m_eventHandler) m_eventHandler->setVisibleRect(rect);
}

// ---- the indicator

void LuaTableView::replaceIndicatorPart(CCNode*& slot, CCNode* node, int z) {
    if (node == slot) return;
    if (slot && slot->getParent()) slot->removeFromParentAndCleanup(true);
    slot = node;
    if (node) {
        // No clean-up here: actions running on the new part survive the change of parent.
        if (node->getParent()) node->removeFromParentAndCleanup(false);
        addChild(node, z);
    }
}

void LuaTableView::setScrollNode(CCNode* node) { replaceIndicatorPart(m_scrollNode, node, 255); }
void LuaTableView::setScrollBar(CCScale9Sprite* bar) { replaceIndicatorPart(m_scrollBar, bar, 255); }
void LuaTableView::setScrollTrack(CCScale9Sprite* track) { replaceIndicatorPart(m_scrollTrack, track, 254); }

void LuaTableView::reloadData() {
    CCObjectHold hold(this);
    CCTableView::reloadData();
    resetIndicator();
}

void LuaTableView::updateIndicator() {
    if (!m_scrollBar || !m_scrollNode || !m_scrollBar->isVisible() || !m_scrollNode->isVisible() || !m_container)
        return;
    const bool vertical = getDirection() != kCCScrollViewDirectionHorizontal;
    const CCPoint offset = getContentOffset();
    const CCSize& content = m_container->getContentSize();
    const CCSize& bar = indicatorSprite(m_scrollBar)->getPreferredSize();
    const float along = vertical ? offset.y : offset.x;
    const float a = std::fabs(along);
    const float L = vertical ? m_viewSize.height : m_viewSize.width;
    const float C = vertical ? content.height : content.width;
    const float B = vertical ? bar.height : bar.width;
    // Content no longer than the view has nowhere to scroll.
    const float ratio = C - L > 0 ? static_cast<float>(1.0 - static_cast<double>(a) / (static_cast<double>(C) - L)) : 0.0f;
    // The bar moves with the content, so its position is in content coordinates. Take a view of
    // 400, content of 1000, a bar of 160 and no inset: at the top the offset is -600, the ratio 0
    // and the bar at 840, the upper end of the visible 600 to 1000. At offset 0 the ratio is 1 and
    // the bar at 0. Halfway, at -300, it sits at 420.
    const float barAt = C - (C - B) * ratio - B - m_barInset;
    const float nodeAt = along + ratio * L;
    CCPoint p = m_scrollBar->getPosition();
    m_scrollBar->setPosition(vertical ? CCPoint(p.x, barAt) : CCPoint(barAt, p.y));
    p = m_scrollNode->getPosition();
    m_scrollNode->setPosition(vertical ? CCPoint(p.x, nodeAt) : CCPoint(nodeAt, p.y));
    // The visible part begins this far into the content, so the track stays over the view.
    if (m_scrollTrack) {
        p = m_scrollTrack->getPosition();
        m_scrollTrack->setPosition(vertical ? CCPoint(p.x, a) : CCPoint(a, p.y));
    }
}

void LuaTableView::resetIndicator() {
    if (!m_scrollBar || !m_container) return;
    const bool vertical = getDirection() != kCCScrollViewDirectionHorizontal;
    const CCSize V = m_viewSize;
    const CCSize C = m_container->getContentSize();
    CCScale9Sprite* bar = indicatorSprite(m_scrollBar);
    CCScale9Sprite* track = indicatorSprite(m_scrollTrack);
    // Both sizes are read before anything is changed. Without a track T is 0, which makes the
    // sideways shift and the inset 0 as well.
    const CCSize B = bar->getPreferredSize();
    const CCSize T = track ? track->getPreferredSize() : CCSize(0, 0);
    const bool show = vertical ? V.height < C.height : V.width < C.width;
    bar->setVisible(show);
    const CCPoint anchor = vertical ? CCPoint(1, 0) : CCPoint(0, 0);
    if (show) {
        if (vertical) {
            float d = T.width > 0 ? (T.width - B.width) / 2 : 0;
            m_barInset = T.height > 0 ? (T.height - B.height) / 2 : 0;
            // The bar takes the same share of the view as the view takes of the content: 400 of
            // 1000 gives 160, less the inset at both ends. The lower bound of 0 catches an inset
            // larger than the share.
            float length = std::max(0.0f, V.height / C.height * V.height - 2 * m_barInset);
            bar->setAnchorPoint(anchor);
            bar->setPreferredSize(CCSize(B.width, length));
            bar->setPosition(CCPoint(V.width + m_scrollOffset - d, 0));
        } else {
            float d = T.height > 0 ? (T.height - B.height) / 2 : 0;
            m_barInset = T.width > 0 ? (T.width - B.width) / 2 : 0;
            float length = std::max(0.0f, V.width / C.width * V.width - 2 * m_barInset);
            bar->setAnchorPoint(anchor);
            bar->setPreferredSize(CCSize(length, B.height));
            bar->setPosition(CCPoint(0, V.height + m_scrollOffset - d));
        }
    }
    if (track) {
        track->setVisible(show);
        if (show) {
            track->setAnchorPoint(anchor);
            track->setPreferredSize(vertical ? CCSize(T.width, V.height) : CCSize(V.width, T.height));
            track->setPosition(vertical ? CCPoint(V.width + m_scrollOffset, 0) : CCPoint(0, V.height + m_scrollOffset));
        }
    }
    // The bar was put at 0 along the scroll axis; this call moves it to the present offset.
    updateIndicator();
}

// ---- touches and scrolling

CCTableViewCell* LuaTableView::rowUnder(CCTouch* touch) const {
    if (!m_container) return nullptr;
    // The row lookup needs content coordinates, so the container converts the touch, not the view.
    unsigned int idx = indexFromOffset(m_container->convertToNodeSpace(touch->getLocation()));
    return idx == CC_INVALID_INDEX ? nullptr : cellAtIndex(idx);
}

bool LuaTableView::ccTouchBegan(CCTouch* touch, CCEvent* event) {
    CCObjectHold hold(this);
    // The scroll view's own began: the table's highlight events are not sent.
    bool taken = CCScrollView::ccTouchBegan(touch, event);
    // Script events go out only while the delegate is still the handler; another delegate set
    // later gets none of them from here.
    if (taken && m_eventHandler && getDelegate() == m_eventHandler)
        if (CCTableViewCell* cell = rowUnder(touch)) m_eventHandler->tableCellTouchBegan(this, cell, touch);
    return taken;
}

void LuaTableView::ccTouchEnded(CCTouch* touch, CCEvent* event) {
    CCObjectHold hold(this);
    if (isVisible()) {
        CCTableViewCell* cell = rowUnder(touch);
        if (!cell) {
            CCPoint at = touch->getLocation();
            std::printf("LTV.touchEnded cell is null %f,%f\n", at.x, at.y);
        } else {
            // The handler may reload the table and drop this row.
            CCObjectHold holdCell(cell);
            // Read before the handler runs and before the scroll view's ended below lets go of the
            // touch.
            const bool tap = getTouchCount() == 1 && !isTouchMoved();
            const bool scripted = m_eventHandler && getDelegate() == m_eventHandler;
            if (tap) {
                if (scripted)
                    m_eventHandler->tableCellTouched(this, cell, touch);
                else if (CCTableViewDelegate* d = getDelegate())
                    d->tableCellTouched(this, cell);
            } else if (scripted) {
                m_eventHandler->tableCellTouchEnded(this, cell, touch);
            }
        }
    }
    // Hidden or not, the scroll view lets go of the touch (not the table's
    // ended: the touch is not reported twice).
    CCScrollView::ccTouchEnded(touch, event);
}

void LuaTableView::scrollViewDidScroll(CCScrollView* view) {
    CCObjectHold hold(this);
    // The table first brings in the rows for the new offset, so the handler finds them in place;
    // the indicator goes last, after whatever the script changed.
    CCTableView::scrollViewDidScroll(view);
    if (m_eventHandler) m_eventHandler->scrollViewDidScroll(static_cast<CCObject*>(this));
    updateIndicator();
}

void LuaTableView::scrollViewDidZoom(CCScrollView*) {
    if (m_eventHandler) m_eventHandler->scrollViewDidZoom(static_cast<CCObject*>(this));
}
