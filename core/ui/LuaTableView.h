#pragma once
// A table view whose data source and delegate are one LuaEventHandler (it
// holds a reference to it for its whole life), so every table question and
// event reaches a single script function; with an optional scroll indicator:
// a marker node, a bar and a track (nine-slice sprites), kept inside the
// scrolling content at z-orders 255, 255 and 254. The view does not retain
// them: being children keeps them alive.
//
// Taps: a touch that ends on a row without moving (one touch tracked) is
// "cellTouched"; one that moved, or with several touches, is
// "cellTouchEnded"; a touch that begins on a row is "cellTouchBegan". A
// scroll step tells the handler "scroll" twice while the table has rows (the
// table's own notice, then this view's), once while it is empty.
//
// Main thread only.
#include "engine/extension/CCTableView.h"

class LuaEventHandler;
namespace engine {
class CCScale9Sprite;
}

class LuaTableView : public engine::CCTableView {
public:
    // Autoreleased. A null handler gives a table of no rows and no delegate.
    static LuaTableView* createWithHandler(LuaEventHandler* handler, const engine::CCRect& rect,
                                           engine::CCNode* container = nullptr);
    ~LuaTableView() override;

    // The handler's visible rectangle (nothing without a handler).
    void setVisibleRect(const engine::CCRect& rect);
    // Each removes the previous one (with clean-up) and adds the new one;
    // null clears the slot; the node already in the slot changes nothing.
    void setScrollNode(engine::CCNode* node);
    void setScrollBar(engine::CCScale9Sprite* bar);
    void setScrollTrack(engine::CCScale9Sprite* track);
    // Distance of bar and track beyond the view's far side; used at the next reload.
    void setScrollOffset(float offset) { m_scrollOffset = offset; }
    float getBarInset() const { return m_barInset; }

    // The table's reload, then the indicator's reset.
    void reloadData() override;

    bool ccTouchBegan(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchEnded(engine::CCTouch* touch, engine::CCEvent* event) override;
    void scrollViewDidScroll(engine::CCScrollView* view) override;
    void scrollViewDidZoom(engine::CCScrollView* view) override;

private:
    LuaTableView() = default;
    void updateIndicator();
    void resetIndicator();
    engine::CCTableViewCell* rowUnder(engine::CCTouch* touch) const;
    void replaceIndicatorPart(engine::CCNode*& slot, engine::CCNode* node, int z);

    LuaEventHandler* m_eventHandler = nullptr;  // retained
    engine::CCNode* m_scrollNode = nullptr;
    engine::CCNode* m_scrollBar = nullptr;    // a CCScale9Sprite
    engine::CCNode* m_scrollTrack = nullptr;  // a CCScale9Sprite
    float m_scrollOffset = 0;
    float m_barInset = 0;
};
