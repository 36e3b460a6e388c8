#pragma once
// An item that cycles through sub-items: one is shown at a time (a child),
// and each activation moves to the next one before the callbacks run. The
// sub-items are retained; the item takes the shown sub-item's size.
#include <vector>

#include "engine/menu/CCMenuItem.h"

namespace engine {

class CCMenuItemToggle : public CCMenuItem {
public:
    ~CCMenuItemToggle() override;
    static CCMenuItemToggle* create();
    static CCMenuItemToggle* create(CCMenuItem* item);
    static CCMenuItemToggle* create(CCObject* target, CallObjectFn selector, const std::vector<CCMenuItem*>& items);

    void addSubItem(CCMenuItem* item);
    const std::vector<CCMenuItem*>& getSubItems() const { return m_subItems; }
    CCMenuItem* selectedItem() const;
    unsigned int getSelectedIndex() const { return m_selectedIndex; }
    // Out-of-range indices are ignored.
    void setSelectedIndex(unsigned int index);

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

private:
    std::vector<CCMenuItem*> m_subItems;  // retained
    unsigned int m_selectedIndex = 0;
    CCMenuItem* m_shown = nullptr;  // the child
};

}  // namespace engine
