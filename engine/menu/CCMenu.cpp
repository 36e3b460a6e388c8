/*
 * Tracks one touch over the menu's items and lays the children out in a column or a row. A claimed
 * touch selects an item and moves the state to tracking; moves shift the selection, and the end, a
 * cancel or leaving the scene clears it and returns to waiting. The state gates each handler, so a
 * move, end or cancel that arrives while waiting does nothing.
 */
#include "engine/menu/CCMenu.h"

#include <cstdarg>

#include "engine/base/CCArray.h"
#include "engine/director/CCTouch.h"
#include "engine/menu/CCMenuItem.h"

namespace engine {

CCMenu::~CCMenu() {
    if (m_selectedItem) m_selectedItem->release();
}

CCMenu* CCMenu::create() { return createWithArray(nullptr); }

CCMenu* CCMenu::createWithItems(CCMenuItem* item, ...) {
    CCArray* items = CCArray::create();
    va_list args;
    va_start(args, item);
    for (CCMenuItem* i = item; i; i = va_arg(args, CCMenuItem*)) items->addObject(i);
    va_end(args);
    return createWithArray(items);
}

CCMenu* CCMenu::createWithItem(CCMenuItem* item) { return createWithItems(item, nullptr); }

CCMenu* CCMenu::createWithArray(CCArray* items) {
    CCMenu* menu = new CCMenu();
    return autoreleasedIf(menu, menu->initWithArray(items));
}

bool CCMenu::init() { return initWithArray(nullptr); }

bool CCMenu::initWithArray(CCArray* items) {
    if (!CCLayer::init()) return false;
    setTouchPriority(kCCMenuHandlerPriority);
    setTouchMode(kCCTouchesOneByOne);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    m_enabled = true;
    m_state = kCCMenuStateWaiting;
    if (items) {
        // The array index becomes the z order. Objects that are not menu items are skipped but
        // still use up their index, so items at 0 and 2 get z orders 0 and 2.
        for (unsigned i = 0; i < items->count(); ++i)
            if (auto* item = dynamic_cast<CCMenuItem*>(items->objectAtIndex(i))) addChild(item, static_cast<int>(i));
    }
    return true;
}

void CCMenu::addChild(CCNode* child) { CCLayer::addChild(child); }
void CCMenu::addChild(CCNode* child, int zOrder) { CCLayer::addChild(child, zOrder); }
void CCMenu::addChild(CCNode* child, int zOrder, int tag) {
    CCLayer::addChild(child, zOrder, tag);
}

// Change the tracked item through here, not by assignment: the destructor releases whatever the
// member holds, so the reference must have been taken.
void CCMenu::setSelectedItem(CCMenuItem* item) { setRetained(m_selectedItem, item); }

bool CCMenu::isVisibleInTree() const {
    for (const CCNode* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

CCMenuItem* CCMenu::itemForTouch(CCTouch* touch) {
    if (!touch) return nullptr;
    CCPoint location = touch->getLocation();
    const std::vector<CCNode*>& children = getChildren();
    // The test runs before the decrement, so the unsigned index stops after 0 and an empty list is
    // skipped. Where boxes overlap, the later child wins.
    for (size_t i = children.size(); i-- > 0;) {
        auto* item = dynamic_cast<CCMenuItem*>(children[i]);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        CCPoint local = item->convertToNodeSpace(location);
        const CCSize& size = item->getContentSize();
        if (CCRect(0, 0, size.width, size.height).containsPoint(local)) return item;
    }
    return nullptr;
}

bool CCMenu::ccTouchBegan(CCTouch* touch, CCEvent*) {
    if (m_state != kCCMenuStateWaiting || !m_enabled || !isVisibleInTree()) return false;
    CCMenuItem* item = itemForTouch(touch);
    if (!item) return false;
    setSelectedItem(item);
    m_state = kCCMenuStateTrackingTouch;
    item->selected();
    return true;
}

void CCMenu::ccTouchMoved(CCTouch* touch, CCEvent*) {
    if (m_state != kCCMenuStateTrackingTouch) return;
    CCMenuItem* current = itemForTouch(touch);
    // Without this, each move inside one item would unselect and reselect it. It also covers a
    // touch that stays off the items, where both are null.
    if (current == m_selectedItem) return;
    CCObjectHold keep(this);
    if (m_selectedItem) m_selectedItem->unselected();
    setSelectedItem(current);
    if (m_selectedItem) m_selectedItem->selected();
}

void CCMenu::ccTouchEnded(CCTouch*, CCEvent*) {
    if (m_state != kCCMenuStateTrackingTouch) return;
    CCObjectHold keep(this);  // the item's callback may remove the menu
    // The local pointer and its hold come before the selection is cleared, which drops the menu's
    // own reference. The state is back to waiting before the callback runs, so a callback that
    // takes the menu off the scene finds no tracking for onExit to undo.
    CCMenuItem* item = m_selectedItem;
    CCObjectHold keepItem(item);
    setSelectedItem(nullptr);
    m_state = kCCMenuStateWaiting;
    if (item) {
        item->unselected();
        item->activate();
    }
}

void CCMenu::ccTouchCancelled(CCTouch*, CCEvent*) {
    if (m_state != kCCMenuStateTrackingTouch) return;
    CCObjectHold keep(this);
    CCMenuItem* item = m_selectedItem;
    CCObjectHold keepItem(item);
    setSelectedItem(nullptr);
    m_state = kCCMenuStateWaiting;
    if (item) item->unselected();
}

void CCMenu::onExit() {
    // A menu left in tracking would refuse every later touch in ccTouchBegan, so the state is
    // reset here as on a cancel.
    if (m_state == kCCMenuStateTrackingTouch) {
        if (m_selectedItem) m_selectedItem->unselected();
        setSelectedItem(nullptr);
        m_state = kCCMenuStateWaiting;
    }
    CCLayer::onExit();
}

void CCMenu::alignItemsVertically(float padding) {
    const std::vector<CCNode*>& children = getChildren();
    // Starting at minus one padding cancels the extra one the loop adds. Heights 20 and 30 with
    // padding 5 give 55, so y starts at 27.5 and the centres land at 17.5 and -12.5. The positions
    // are centres, which matches the 0.5 anchor that menu items set.
    float height = -padding;
    for (CCNode* c : children) height += c->getContentSize().height * c->getScaleY() + padding;
    float y = height / 2.0f;
    for (CCNode* c : children) {
        float h = c->getContentSize().height * c->getScaleY();
        c->setPosition(CCPoint(0, y - h / 2.0f));
        y -= h + padding;
    }
}

void CCMenu::alignItemsHorizontally(float padding) {
    const std::vector<CCNode*>& children = getChildren();
    // The same sum along x, from left to right: widths 40 and 20 with padding 10 give 70, x starts
    // at -35 and the centres are -15 and 25.
    float width = -padding;
    for (CCNode* c : children) width += c->getContentSize().width * c->getScaleX() + padding;
    float x = -width / 2.0f;
    for (CCNode* c : children) {
        float w = c->getContentSize().width * c->getScaleX();
        c->setPosition(CCPoint(x + w / 2.0f, 0));
        x += w + padding;
    }
}

}  // namespace engine
