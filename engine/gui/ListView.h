#pragma once
// A scroll view whose children are items placed one after another along its
// direction (vertical: top down; horizontal: left to right), items margin
// points apart, aligned across by the gravity.
//
// Placement (refreshView): the inner container's length is the items'
// lengths plus (count − 1) × margin, at least the view's. Vertical: item k's
// top edge lies at inner height − (lengths of the items before it) − k ×
// margin; across, LEFT puts its left edge at 0, RIGHT its right edge at the
// inner width, CENTER_HORIZONTAL its centre at half the inner width.
// Horizontal: item k's left edge lies at (the lengths before it) + k ×
// margin; TOP puts its top edge at the inner height, BOTTOM its bottom edge
// at 0, CENTER_VERTICAL its centre at half the height. A gravity of the other
// axis counts as the centre. Edges honour each item's anchor point.
// A change of the items, the margin, the gravity, the direction or the view's
// size marks the placement out of date; it runs at the next refreshView(),
// sortAllChildren() (before each visit) or frame.
//
// Selection: a touch that begins on an item (or inside one) makes that item
// the selected one and sends LISTVIEW_ONSELECTEDITEM_START; the touch's end
// sends LISTVIEW_ONSELECTEDITEM_END unless the touch became a scroll (a
// cancelled touch sends nothing more). Events
// go to the listener, then the script listener, with the view held alive
// across them.
//
// Main thread only.
#include <string>

#include "engine/gui/ScrollView.h"

namespace engine {

enum ListViewGravity {
    LISTVIEW_GRAVITY_LEFT = 0,
    LISTVIEW_GRAVITY_RIGHT = 1,
    LISTVIEW_GRAVITY_CENTER_HORIZONTAL = 2,
    LISTVIEW_GRAVITY_TOP = 3,
    LISTVIEW_GRAVITY_BOTTOM = 4,
    LISTVIEW_GRAVITY_CENTER_VERTICAL = 5,
};

enum ListViewEventType {
    LISTVIEW_ONSELECTEDITEM_START = 0,
    LISTVIEW_ONSELECTEDITEM_END = 1,
};

typedef void (CCObject::*SEL_ListViewEvent)(CCObject* sender, ListViewEventType type);
#define listvieweventselector(_SELECTOR) (engine::SEL_ListViewEvent)(&_SELECTOR)

class CCArray;

class ListView : public ScrollView {
public:
    ListView();
    ~ListView() override;
    static ListView* create();
    bool init() override;

    std::string getDescription() const override { return "ListView"; }
    const char* getScriptTypeName() const override { return "ListView"; }

    // ---- items
    // The model the default items are cloned from (retained; null clears).
    void setItemModel(Widget* model);
    Widget* getItemModel() const { return m_model; }
    // Without a model: nothing (logged).
    void pushBackDefaultItem();
    void insertDefaultItem(int index);
    // A null item or one that already has a parent is refused (logged).
    void pushBackCustomItem(Widget* item);
    // An index at or past the end appends; a negative one inserts first.
    void insertCustomItem(Widget* item, int index);
    // Out of range: nothing (logged).
    void removeItem(int index);
    void removeLastItem();
    void removeAllItems();
    // Null out of range.
    Widget* getItem(int index) const;
    CCArray* getItems() const { return m_items; }
    // -1 when the item is not in the list.
    int getIndex(Widget* item) const;
    int getItemCount() const;

    // ---- placement
    void setGravity(ListViewGravity gravity);
    ListViewGravity getGravity() const { return m_gravity; }
    void setItemsMargin(float margin);
    float getItemsMargin() const { return m_itemsMargin; }
    // Vertical or horizontal only (others are refused, logged).
    void setDirection(SCROLLVIEW_DIR direction) override;
    void requestRefreshView() { m_refreshDirty = true; }
    void refreshView();

    // ---- selection
    int getCurSelectedIndex() const { return m_curSelectedIndex; }
    // One family: a native listener or a script handler (owned); a
    // registration replaces the previous one of either form.
    void addEventListenerListView(CCObject* target, SEL_ListViewEvent selector);
    void addListViewEventScriptListener(int handler);

    // Children of a list are its items.
    using ScrollView::addChild;
    void addChild(CCNode* child, int zOrder, int tag) override;
    void removeChild(CCNode* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // The list places its items itself: the type is kept, the inner
    // container stays absolute.
    void setLayoutType(LayoutType type) override;
    void sortAllChildren() override;
    void update(float dt) override;

protected:
    void onSizeChanged() override;
    void interceptTouchEvent(int phase, Widget* sender, const CCPoint& worldPoint) override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;
    void selectedItemEvent(ListViewEventType type);

    CCArray* m_items = nullptr;  // retained; the items in order
    Widget* m_model = nullptr;   // retained
    ListViewGravity m_gravity = LISTVIEW_GRAVITY_CENTER_HORIZONTAL;
    float m_itemsMargin = 0;
    bool m_refreshDirty = true;
    int m_curSelectedIndex = -1;
    bool m_selectionPending = false;

    CCObject* m_listViewListener = nullptr;  // not retained
    SEL_ListViewEvent m_listViewSelector = nullptr;
    int m_listViewScriptHandler = 0;
};

}  // namespace engine
