/*
 * A menu that works as a row of tabs: the chosen item stays selected after the touch and is drawn
 * above its neighbours. Touch-down moves the selection at once and remembers the tab that had it;
 * touch-up makes the change final, and a cancelled touch gives the selection back. Unselected
 * items use their child index as z-order and the selected one uses the item count taken in
 * onEnter, so the menu must be entered with its items in place.
 */
#include "core/ui/CCTabMenu.h"

#include "engine/director/CCTouch.h"
#include "engine/menu/CCMenuItem.h"

using namespace engine;

CCTabMenu::~CCTabMenu() {
    if (m_previousTab) m_previousTab->release();
}

CCTabMenu* CCTabMenu::create() {
    CCTabMenu* menu = new CCTabMenu();
    return autoreleasedIf(menu, menu->initWithArray(nullptr));
}

int CCTabMenu::indexOf(CCNode* child) const {
    const std::vector<CCNode*>& children = getChildren();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == child) return static_cast<int>(i);
    // Also the answer for a node that is not a child, so check the parent before calling.
    return 0;
}

void CCTabMenu::onEnter() {
    CCMenu::onEnter();
    const std::vector<CCNode*> children = getChildren();
    if (children.empty()) return;
    // Three items get z-orders 0, 1 and 2, and the selected one later gets 3. The loop runs over a
    // copy, so reordering cannot disturb it.
    for (size_t i = 0; i < children.size(); ++i) reorderChild(children[i], static_cast<int>(i));
    m_itemCount = static_cast<int>(children.size());
}

CCMenuItem* CCTabMenu::itemForTouch(CCTouch* touch) {
    if (!touch) return nullptr;
    CCPoint location = touch->getLocation();
    const std::vector<CCNode*>& children = getChildren();
    // Runs from the last child back, so the later of two overlapping items wins. Hidden and
    // disabled items let the touch through to those beneath.
    for (size_t i = children.size(); i-- > 0;) {
        auto* item = dynamic_cast<CCMenuItem*>(children[i]);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        const CCSize& size = item->getContentSize();
        if (CCRect(0, 0, size.width, size.height).containsPoint(item->convertToNodeSpace(location))) return item;
    }
    return nullptr;
}

bool CCTabMenu::ccTouchBegan(CCTouch* touch, CCEvent*) {
    if (m_state != kCCMenuStateWaiting || !isVisibleInTree()) return false;
    CCMenuItem* item = itemForTouch(touch);
    if (!item) return false;
    CCMenuItem* previous = nullptr;
    const std::vector<CCNode*> children = getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        auto* child = dynamic_cast<CCMenuItem*>(children[i]);
        if (!child || !child->isSelected()) continue;
        // Every selected item is cleared, but only the first is remembered. Touching the current
        // tab makes it both previous and new, so a cancel selects it again.
        if (!previous) previous = child;
        child->unselected();
        reorderChild(child, static_cast<int>(i));
    }
    setRetained(m_previousTab, previous);
    setSelectedItem(item);
    m_state = kCCMenuStateTrackingTouch;
    item->selected();
    reorderChild(item, m_itemCount);
    return true;
}

// Left empty so that dragging does not change the tab picked at touch-down.
void CCTabMenu::ccTouchMoved(CCTouch*, CCEvent*) {}

void CCTabMenu::ccTouchEnded(CCTouch* touch, CCEvent* event) {
    if (m_state != kCCMenuStateTrackingTouch) return;
    CCObjectHold keepMenu(this);  // a tab handler may rebuild the screen
    CCMenuItem* item = m_selectedItem;
    // Held because the handler may drop the item, which is still needed after the base call.
    CCObjectHold keepItem(item);
    setRetained(m_previousTab, static_cast<CCMenuItem*>(nullptr));
    CCMenu::ccTouchEnded(touch, event);
    if (item) item->selected();
}

void CCTabMenu::ccTouchCancelled(CCTouch*, CCEvent*) {
    if (m_state != kCCMenuStateTrackingTouch) return;
    CCObjectHold keepMenu(this);
    if (m_selectedItem) {
        m_selectedItem->unselected();
        if (m_selectedItem->getParent() == this) reorderChild(m_selectedItem, indexOf(m_selectedItem));
    }
    setSelectedItem(nullptr);
    m_state = kCCMenuStateWaiting;
    CCMenuItem* previous = m_previousTab;
    // Taken before the member is cleared, as that may release the last reference.
    CCObjectHold keepPrevious(previous);
    setRetained(m_previousTab, static_cast<CCMenuItem*>(nullptr));
    if (previous && previous->getParent() == this) {
        previous->selected();
        reorderChild(previous, m_itemCount);
    }
}

CCTabMenuLoader* CCTabMenuLoader::loader() { return autoreleasedIf(new CCTabMenuLoader(), true); }
// The new menu starts empty; its items are added afterwards and numbered by onEnter.
CCNode* CCTabMenuLoader::createCCNode(CCNode*, CCBReader*) { return CCTabMenu::create(); }
