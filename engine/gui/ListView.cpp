/*
 * Keeps an ordered array of items alongside the scroll view's inner container and places the items
 * one after another. Adding or removing goes through overrides that update both the array and the
 * container, then set m_refreshDirty; the placement itself is deferred to refreshView, which
 * sortAllChildren and update run while the flag is set. Touches reported by descendants are traced
 * back to an item and turned into start and end selection events.
 */
#include "engine/gui/ListView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/base/CCArray.h"
#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"

namespace engine {

ListView::ListView() = default;

ListView::~ListView() {
    releaseScriptHandler(m_listViewScriptHandler);
    safeRelease(m_items);
    safeRelease(m_model);
}

ListView* ListView::create() {
    ListView* view = new ListView();
    return autoreleasedIf(view, view->init());
}

bool ListView::init() {
    // The array is set up before the base init, so that overrides reached from there already find
    // it. CCArray::create returns an autoreleased array, hence the retain; the test keeps a
    // repeated init from replacing it.
    if (!m_items) {
        m_items = CCArray::create();
        m_items->retain();
    }
    if (!ScrollView::init()) return false;
    setDirection(SCROLLVIEW_DIR_VERTICAL);
    return true;
}

// ---- items ------------------------------------------------------------------

void ListView::setItemModel(Widget* model) { setRetained(m_model, model); }

void ListView::pushBackDefaultItem() { insertDefaultItem(getItemCount()); }

void ListView::insertDefaultItem(int index) {
    if (!m_model) {
        log("ListView::insertDefaultItem: no item model");
        return;
    }
    Widget* item = m_model->clone();
    if (item) insertCustomItem(item, index);
}

void ListView::pushBackCustomItem(Widget* item) { insertCustomItem(item, getItemCount()); }

void ListView::insertCustomItem(Widget* item, int index) {
    if (!item) {
        log("ListView::insertCustomItem: item is null");
        return;
    }
    if (item->getParent()) {
        log("ListView::insertCustomItem: the item already has a parent");
        return;
    }
    const int count = getItemCount();
    // Out-of-range indexes are clamped: with 3 items, -5 becomes 0 and 9 becomes 3, which appends.
    if (index < 0) index = 0;
    if (index > count) index = count;
    m_items->insertObject(item, static_cast<unsigned>(index));
    // The base version is called directly, because this class's own addChild would append at the
    // end of the array rather than honour the index.
    ScrollView::addChild(item, item->getZOrder(), item->getTag());
    m_refreshDirty = true;
}

void ListView::addChild(CCNode* child, int zOrder, int tag) {
    Widget* item = dynamic_cast<Widget*>(child);
    // Only a parentless widget that is not yet listed becomes an item, and only once the inner
    // container exists. Everything else, such as a plain node, goes to the scroll view without
    // entering the array.
    if (item && !child->getParent() && m_items && m_innerContainer && !m_items->containsObject(item)) {
        m_items->addObject(item);
        ScrollView::addChild(child, zOrder, tag);
        m_refreshDirty = true;
        return;
    }
    ScrollView::addChild(child, zOrder, tag);
}

void ListView::removeChild(CCNode* child, bool cleanup) {
    Widget* item = dynamic_cast<Widget*>(child);
    if (item && m_items && m_items->containsObject(item)) {
        // Holds the item while the array and then the container let go of it, since the pointer is
        // still used after the first removal.
        item->retain();
        m_items->removeObject(item);
        ScrollView::removeChild(child, cleanup);
        item->release();
        // The index is dropped only when it falls past the new end: with 3 items and index 2
        // selected, removing one leaves a count of 2 and resets it to -1.
        if (m_curSelectedIndex >= getItemCount()) m_curSelectedIndex = -1;
        m_refreshDirty = true;
        return;
    }
    ScrollView::removeChild(child, cleanup);
}

void ListView::removeAllChildrenWithCleanup(bool cleanup) {
    if (m_items) m_items->removeAllObjects();
    m_curSelectedIndex = -1;
    m_refreshDirty = true;
    ScrollView::removeAllChildrenWithCleanup(cleanup);
}

void ListView::removeItem(int index) {
    Widget* item = getItem(index);
    if (!item) {
        log("ListView::removeItem: index %d out of range (%d items)", index, getItemCount());
        return;
    }
    removeChild(item, true);
}

// On an empty list this asks for index -1, which removeItem logs and ignores.
void ListView::removeLastItem() { removeItem(getItemCount() - 1); }

void ListView::removeAllItems() { removeAllChildrenWithCleanup(true); }

Widget* ListView::getItem(int index) const {
    if (!m_items || index < 0 || index >= getItemCount()) return nullptr;
    return static_cast<Widget*>(m_items->objectAtIndex(static_cast<unsigned>(index)));
}

int ListView::getIndex(Widget* item) const {
    if (!item || !m_items) return -1;
    const unsigned i = m_items->indexOfObject(item);
    // CCArray reports a missing object as UINT_MAX, translated here to the -1 that callers test
    // for.
    return i == UINT_MAX ? -1 : static_cast<int>(i);
}

int ListView::getItemCount() const { return m_items ? static_cast<int>(m_items->count()) : 0; }

// ---- placement --------------------------------------------------------------

void ListView::setGravity(ListViewGravity gravity) {
    // Only values outside the enum are refused. A gravity meant for the other axis is accepted,
    // and refreshView treats it as centred.
    if (gravity < LISTVIEW_GRAVITY_LEFT || gravity > LISTVIEW_GRAVITY_CENTER_VERTICAL) {
        log("ListView::setGravity: unknown gravity %d", static_cast<int>(gravity));
        return;
    }
    m_gravity = gravity;
    m_refreshDirty = true;
}

void ListView::setItemsMargin(float margin) {
    // A NaN or infinite margin would spread into the container size and the item positions.
    // Negative margins pass and make items overlap.
    if (!std::isfinite(margin)) {
        log("ListView::setItemsMargin: not a number");
        return;
    }
    m_itemsMargin = margin;
    m_refreshDirty = true;
}

void ListView::setDirection(SCROLLVIEW_DIR direction) {
    if (direction != SCROLLVIEW_DIR_VERTICAL && direction != SCROLLVIEW_DIR_HORIZONTAL) {
        log("ListView::setDirection: a list is vertical or horizontal (%d)", static_cast<int>(direction));
        return;
    }
    ScrollView::setDirection(direction);
    m_refreshDirty = true;
}

void ListView::onSizeChanged() {
    ScrollView::onSizeChanged();
    m_refreshDirty = true;
}

void ListView::refreshView() {
    // Cleared first, so that a change flagged while the placement runs stays pending for the next
    // pass.
    m_refreshDirty = false;
    if (!m_innerContainer || !m_items) return;
    // Items whose nodes were taken out of the list by other means leave it.
    for (int i = getItemCount() - 1; i >= 0; --i)
        if (getItem(i)->getParent() != m_innerContainer) m_items->removeObjectAtIndex(static_cast<unsigned>(i));
    const int count = getItemCount();
    const bool vertical = m_direction == SCROLLVIEW_DIR_VERTICAL;
    float total = 0;
    for (int i = 0; i < count; ++i) {
        const CCSize s = getItem(i)->getSize();
        total += vertical ? s.height : s.width;
    }
    // Margins lie only between items: three items 40 high with a margin of 10 need 3 × 40 + 2 × 10
    // = 140.
    if (count > 1) total += m_itemsMargin * (count - 1);
    const CCSize view = getSize();
    setInnerContainerSize(vertical ? CCSize(view.width, total) : CCSize(total, view.height));
    // Read back because the container may be longer than requested; a short list in a taller view
    // must start from the real top edge.
    const CCSize inner = getInnerContainerSize();

    float cursor = vertical ? inner.height : 0.0f;
    for (int i = 0; i < count; ++i) {
        Widget* item = getItem(i);
        const CCSize s = item->getSize();
        const CCPoint a = item->getAnchorPoint();
        const float w = s.width * item->getScaleX(), h = s.height * item->getScaleY();
        CCPoint pos;
        if (vertical) {
            // The cursor is the item's top edge, and y grows upwards. With an inner height of 200,
            // an unscaled item 40 high anchored at 0.5 gets y = 200 - 20 = 180; with a margin of
            // 10 the cursor moves to 150 and an equal next item gets 130.
            pos.y = cursor - h * (1.0f - a.y);
            switch (m_gravity) {
                case LISTVIEW_GRAVITY_LEFT: pos.x = w * a.x; break;
                case LISTVIEW_GRAVITY_RIGHT: pos.x = inner.width - w * (1.0f - a.x); break;
                // For an inner width of 300 and an item 100 wide anchored at 0.5, this gives 100 +
                // 50 = 150, against 50 for LEFT and 250 for RIGHT.
                default: pos.x = (inner.width - w) / 2.0f + w * a.x; break;
            }
            cursor -= h + m_itemsMargin;
        } else {
            pos.x = cursor + w * a.x;
            switch (m_gravity) {
                case LISTVIEW_GRAVITY_TOP: pos.y = inner.height - h * (1.0f - a.y); break;
                case LISTVIEW_GRAVITY_BOTTOM: pos.y = h * a.y; break;
                default: pos.y = (inner.height - h) / 2.0f + h * a.y; break;
            }
            cursor += w + m_itemsMargin;
        }
        item->setPosition(pos);
    }
}

// Only stores the type and does not pass it to the inner container, where another layout would
// compete with the positions set by refreshView.
void ListView::setLayoutType(LayoutType type) { m_layoutType = type; }

void ListView::sortAllChildren() {
    if (m_refreshDirty) refreshView();
    ScrollView::sortAllChildren();
}

void ListView::update(float dt) {
    // Placement comes before the scroll step, so that the step works with the current container
    // size.
    if (m_refreshDirty) refreshView();
    ScrollView::update(dt);
}

// ---- selection --------------------------------------------------------------

void ListView::addEventListenerListView(CCObject* target, SEL_ListViewEvent selector) {
    releaseScriptHandler(m_listViewScriptHandler);
    // The target is not retained, so it has to stay alive for as long as it is registered.
    m_listViewListener = target;
    m_listViewSelector = selector;
}

void ListView::addListViewEventScriptListener(int handler) {
    m_listViewListener = nullptr;
    m_listViewSelector = nullptr;
    // Registering the same handler again must not release it, as it would then be stored after
    // being given up.
    if (handler == m_listViewScriptHandler) return;
    releaseScriptHandler(m_listViewScriptHandler);
    m_listViewScriptHandler = handler;
}

void ListView::selectedItemEvent(ListViewEventType type) {
    retain();  // a handler may remove the view
    if (m_listViewListener && m_listViewSelector) (m_listViewListener->*m_listViewSelector)(this, type);
    if (m_listViewScriptHandler) invokeWidgetScript(m_listViewScriptHandler, {ScriptArg::Int(type)});
    autorelease();
}

void ListView::interceptTouchEvent(int phase, Widget* sender, const CCPoint& worldPoint) {
    retain();
    ScrollView::interceptTouchEvent(phase, sender, worldPoint);
    if (phase == WIDGET_TOUCH_PHASE_BEGAN) {
        // The item the sender belongs to.
        int index = -1;
        // Climbs from the touched widget to the direct child of the inner container, so a button
        // nested inside an item selects that item. A touch on the list itself or on a child that
        // is not an item leaves the index at -1: the earlier selection stays and no events follow.
        for (CCNode* node = sender; node && m_innerContainer; node = node->getParent()) {
            if (node->getParent() == m_innerContainer) {
                index = getIndex(dynamic_cast<Widget*>(node));
                break;
            }
        }
        m_selectionPending = index >= 0;
        if (m_selectionPending) {
            // Set before the event goes out, so that a handler can read the new index from
            // getCurSelectedIndex.
            m_curSelectedIndex = index;
            selectedItemEvent(LISTVIEW_ONSELECTEDITEM_START);
        }
    } else if (phase == WIDGET_TOUCH_PHASE_ENDED) {
        const bool send = m_selectionPending && !m_dragMoved;
        // Cleared before sending, so that the state is already settled if the handler calls back
        // into the list.
        m_selectionPending = false;
        if (send) selectedItemEvent(LISTVIEW_ONSELECTEDITEM_END);
    } else if (phase == WIDGET_TOUCH_PHASE_CANCELED) {
        m_selectionPending = false;
    }
    autorelease();
}

// ---- cloning ----------------------------------------------------------------

Widget* ListView::createCloneInstance() { return ListView::create(); }

void ListView::copySpecialProperties(Widget* model) {
    ScrollView::copySpecialProperties(model);
    ListView* other = dynamic_cast<ListView*>(model);
    if (!other) return;
    // The item model is shared with the source list, not cloned. Listeners and the selected index
    // are not copied here.
    setItemModel(other->m_model);
    setGravity(other->m_gravity);
    setItemsMargin(other->m_itemsMargin);
}

void ListView::copyClonedWidgetChildren(Widget* model) {
    ListView* other = dynamic_cast<ListView*>(model);
    if (!other) {
        ScrollView::copyClonedWidgetChildren(model);
        return;
    }
    // Existing items go first, so that copying into a filled list replaces its content. The clones
    // are then added through pushBackCustomItem, which keeps the source's order and fills both
    // array and container.
    removeAllItems();
    for (int i = 0; i < other->getItemCount(); ++i) {
        Widget* copy = other->getItem(i)->clone();
        if (copy) pushBackCustomItem(copy);
    }
}

}  // namespace engine
