#pragma once
// A menu: a layer whose children are menu items and which tracks one touch
// at a time. It takes touches one by one at priority kCCMenuHandlerPriority
// (−128) and swallows the touches it claims.
//
// States: waiting → tracking at a claimed touch began; back to waiting at
// touch ended (the item is unselected and activated), touch cancelled (the
// item is unselected, nothing is activated) and on leaving the scene. In
// began the touch is claimed only while waiting, with the menu enabled and
// visible and every ancestor visible, and only when itemForTouch finds an
// item. While tracking, a move shows selected the item under the touch (or
// none, off every item); ended activates the item under the touch, if any.
// The tracked item is retained while tracked, so removing it (or the menu,
// from the item's callback) is safe.
//
// itemForTouch: children from the last to the first, the first visible,
// enabled menu item whose box (origin 0, 0, its content size) contains the
// touch converted to its node space. Subclasses may replace it and read and
// write the state and the tracked item.
#include "engine/base/CCObject.h"
#include "engine/scene/CCLayer.h"

namespace engine {

class CCArray;
class CCMenuItem;
class CCTouch;

enum { kCCMenuHandlerPriority = -128 };
enum tCCMenuState { kCCMenuStateWaiting, kCCMenuStateTrackingTouch };

class CCMenu : public CCLayer {
public:
    ~CCMenu() override;
    static CCMenu* create();
    // A null-terminated list of items (createWithItems(nullptr) is empty).
    static CCMenu* createWithItems(CCMenuItem* item, ...);
    static CCMenu* createWithItem(CCMenuItem* item);
    static CCMenu* createWithArray(CCArray* items);
    bool init() override;
    bool initWithArray(CCArray* items);

    void addChild(CCNode* child) override;
    void addChild(CCNode* child, int zOrder) override;
    void addChild(CCNode* child, int zOrder, int tag) override;

    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    tCCMenuState getState() const { return m_state; }
    CCMenuItem* getSelectedItem() const { return m_selectedItem; }

    // Layout of the items around the menu's origin.
    void alignItemsVertically(float padding = 5.0f);
    void alignItemsHorizontally(float padding = 5.0f);

    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
    void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;
    void onExit() override;

    // True when this node and every ancestor are visible.
    bool isVisibleInTree() const;

protected:
    virtual CCMenuItem* itemForTouch(CCTouch* touch);
    // Stores the tracked item (retained; null clears it).
    void setSelectedItem(CCMenuItem* item);

    tCCMenuState m_state = kCCMenuStateWaiting;
    CCMenuItem* m_selectedItem = nullptr;  // retained while tracked
    bool m_enabled = true;
};

}  // namespace engine
