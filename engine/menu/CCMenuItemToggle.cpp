/*
 * Keeps a list of retained sub-items and has just the current one as a child, swapping children in
 * setSelectedIndex(). Activation advances the index with wrap-around before the base class runs
 * the callback. Selection is passed on to the current sub-item, while enabling goes to the whole
 * list.
 */
#include "engine/menu/CCMenuItemToggle.h"

namespace engine {

CCMenuItemToggle::~CCMenuItemToggle() {
    for (CCMenuItem* item : m_subItems) item->release();
}

CCMenuItemToggle* CCMenuItemToggle::create() {
    CCMenuItemToggle* item = new CCMenuItemToggle();
    return autoreleasedIf(item, item->initWithTarget(nullptr, nullptr));
}

CCMenuItemToggle* CCMenuItemToggle::create(CCMenuItem* sub) {
    CCMenuItemToggle* item = create();
    if (item && sub) item->addSubItem(sub);
    return item;
}

// The toggle is autoreleased before the sub-items are added, so it can be returned as it is. Null
// entries are skipped and take up no index.
CCMenuItemToggle* CCMenuItemToggle::create(CCObject* target, CallObjectFn selector,
                                           const std::vector<CCMenuItem*>& items) {
    CCMenuItemToggle* item = new CCMenuItemToggle();
    if (!item->initWithTarget(target, selector)) return autoreleasedIf(item, false);
    item->autorelease();
    for (CCMenuItem* sub : items)
        if (sub) item->addSubItem(sub);
    return item;
}

// The list needs its own reference because a sub-item that is not shown has no place among the
// children. The first one added is shown at once, which also gives the toggle its size.
void CCMenuItemToggle::addSubItem(CCMenuItem* item) {
    if (!item) return;
    item->retain();
    m_subItems.push_back(item);
    if (m_subItems.size() == 1) setSelectedIndex(0);
}

CCMenuItem* CCMenuItemToggle::selectedItem() const {
    return m_selectedIndex < m_subItems.size() ? m_subItems[m_selectedIndex] : nullptr;
}

void CCMenuItemToggle::setSelectedIndex(unsigned int index) {
    if (index >= m_subItems.size()) return;
    m_selectedIndex = index;
    CCMenuItem* next = m_subItems[index];
    if (next == m_shown) return;
    // Removed without cleanup, as the sub-item will be shown again later; the list's reference
    // keeps it alive meanwhile.
    if (m_shown) removeChild(m_shown, false);
    m_shown = next;
    addChild(next);
    next->setAnchorPoint(CCPoint(0, 0));
    next->setPosition(CCPoint(0, 0));
    setContentSize(next->getContentSize());
}

// The index moves first, so a callback that reads getSelectedIndex() sees the new state. With
// three sub-items, index 2 goes to (2 + 1) % 3 = 0. With none, the callback still runs; when
// disabled, nothing happens.
void CCMenuItemToggle::activate() {
    if (!m_enabled) return;
    if (!m_subItems.empty())
        setSelectedIndex(static_cast<unsigned int>((m_selectedIndex + 1) % m_subItems.size()));
    CCMenuItem::activate();
}

void CCMenuItemToggle::selected() {
    CCMenuItem::selected();
    if (CCMenuItem* item = selectedItem()) item->selected();
}

void CCMenuItemToggle::unselected() {
    CCMenuItem::unselected();
    if (CCMenuItem* item = selectedItem()) item->unselected();
}

void CCMenuItemToggle::setEnabled(bool enabled) {
    CCMenuItem::setEnabled(enabled);
    // Hidden sub-items are set too, so that one shown later already matches the toggle.
    for (CCMenuItem* item : m_subItems) item->setEnabled(enabled);
}

}  // namespace engine
