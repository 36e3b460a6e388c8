#pragma once
// A tab bar: a menu in which exactly one item is shown selected (the current
// tab), drawn above the others.
//
// On enter each child gets its index as z-order and the item count becomes
// the number of children. Touch began (claimed only while waiting, with the
// menu and every ancestor visible, on a visible enabled item): every child
// shown selected is unselected and gets its index back as z-order; the item
// is shown selected with z-order = item count. Touch ended: the engine
// menu's handling (the item is unselected and activated), then the item is
// shown selected again; the menu and the item are kept alive across the
// activation, so a tab handler may rebuild the screen. Touch cancelled ends
// tracking and shows the tab that was current before the touch selected
// again (with its z-order on top). Moves change nothing.
#include "engine/menu/CCMenu.h"
#include "engine/builder/CCNodeLoader.h"

class CCTabMenu : public engine::CCMenu {
public:
    ~CCTabMenu() override;
    static CCTabMenu* create();
    void onEnter() override;
    bool ccTouchBegan(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchMoved(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchEnded(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchCancelled(engine::CCTouch* touch, engine::CCEvent* event) override;
    int getItemCount() const { return m_itemCount; }

protected:
    engine::CCMenuItem* itemForTouch(engine::CCTouch* touch) override;

private:
    int indexOf(engine::CCNode* child) const;
    int m_itemCount = 0;
    engine::CCMenuItem* m_previousTab = nullptr;  // retained while tracking
};

class CCTabMenuLoader : public engine::CCMenuLoader {
public:
    static CCTabMenuLoader* loader();
    engine::CCNode* createCCNode(engine::CCNode* parent, engine::CCBReader* reader) override;
};
