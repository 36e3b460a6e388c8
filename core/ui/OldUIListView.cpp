/*
 * Shows a long list of data through a small ring of cells that are bound again as they leave the
 * view. m_shownCells holds the bound cells in data order, from m_showStart to m_showEnd, while
 * m_itemWidgets keeps the ring order. Drags, inertia and programmatic scrolls end in
 * scrollChildren, which moves the cells, rebinds those that left and puts them at the other end.
 * Hooks run inside a BusyScope, so a rebind, add or removal they ask for waits in m_pending until
 * the outermost scope closes. Cells have to be added before data is bound.
 */
#include "core/ui/OldUIListView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/anim/CCNumberGrowupAction.h"
#include "engine/actions/CCCallFunc.h"
#include "engine/actions/CCEaseIn.h"
#include "engine/actions/CCSequence.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCTouch.h"

using namespace engine;

namespace {

const int kOldListScrollActionTag = 0x6f6c5331;
// With its own tag a fold can be stopped without ending other actions of the list.
const int kOldListFoldActionTag = 0x6f6c4631;
// Limits the requests one runPending call carries out, so a hook that asks again on each rebind
// cannot loop forever.
const int kOldListMaxPendingRounds = 64;

enum OldListPendingKind { kOldListInit, kOldListReload, kOldListRefreshStart, kOldListAdd, kOldListRemove, kOldListRemoveAll };

bool oldListContains(const std::vector<Widget*>& v, const Widget* w) {
    return std::find(v.begin(), v.end(), w) != v.end();
}

void oldListErase(std::vector<Widget*>& v, const Widget* w) {
    auto it = std::find(v.begin(), v.end(), w);
    if (it != v.end()) v.erase(it);
}

// Casting a double outside the int range is undefined in C++, so the ends saturate and NaN becomes
// 0. Inside the range the fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
int oldListTruncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// When setLoopPosition lays the ring out from the top, it takes a layout's position to lie a full
// height below its upper edge and that of another widget half a height below.
bool oldListIsPanel(Widget* w) { return dynamic_cast<Layout*>(w) != nullptr; }

}  // namespace

// One recorded request. Which fields count depends on kind: length and start for rebinding, node
// and cleanup for a removal, node alone for an add. runPending or the destructor gives back the
// reference on node.
struct OldUIListView::Pending {
    int kind = kOldListInit;
    int length = 0;
    int start = 0;
    CCNode* node = nullptr;  // retained
    bool cleanup = true;
};

// Keeps the list alive and marks it busy; the outermost scope runs the
// requests recorded meanwhile.
class OldUIListView::BusyScope {
public:
    explicit BusyScope(OldUIListView* list) : m_list(list) {
        m_list->retain();
        ++m_list->m_busy;
    }
    ~BusyScope() {
        // Requests run at the outermost scope, when the hooks of the nested scopes have returned.
        // The reference then goes to the autorelease pool instead of being released, so methods
        // still running on the list keep a live object.
        if (--m_list->m_busy == 0) m_list->runPending();
        m_list->autorelease();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    OldUIListView* m_list;
};

OldUIListView::OldUIListView() : m_pending(new std::vector<Pending>()) {}

OldUIListView::~OldUIListView() {
    // Requests that have not run still own their node.
    for (Pending& p : *m_pending)
        if (p.node) p.node->release();
    delete m_pending;
    for (Widget* w : m_itemWidgets) w->release();
    if (m_selectionFrame) m_selectionFrame->release();
}

OldUIListView* OldUIListView::create() {
    auto* list = new OldUIListView();
    if (list->init()) {
        list->autorelease();
        return list;
    }
    delete list;
    return nullptr;
}

bool OldUIListView::init() {
    if (!Layout::init()) return false;
    // update drives inertia, bounce and the slide clock; without this they would stand still.
    scheduleUpdate();
    setTouchEnabled(true);
    setClippingEnabled(true);
    return true;
}

Widget* OldUIListView::createCloneInstance() { return OldUIListView::create(); }

void OldUIListView::copySpecialProperties(Widget* model) {
    Layout::copySpecialProperties(model);
    auto* other = dynamic_cast<OldUIListView*>(model);
    if (!other) return;
    // The direction comes first because binding places the cells along it.
    setDirection(other->m_direction);
    initChildWithDataLength(other->m_dataLength);
    m_updateChild = other->m_updateChild;
    m_updateDataIndex = other->m_updateDataIndex;
    m_updateSuccess = other->m_updateSuccess;
}

// ---- helpers ----------------------------------------------------------------

float OldUIListView::axisOf(const CCPoint& p) const { return m_direction == LISTVIEW_DIR_HORIZONTAL ? p.x : p.y; }

void OldUIListView::moveWidget(Widget* w, float offset) const {
    if (!w) return;
    const CCPoint p = w->getPosition();
    if (m_direction == LISTVIEW_DIR_HORIZONTAL)
        w->setPosition(CCPoint(p.x + offset, p.y));
    else
        w->setPosition(CCPoint(p.x, p.y + offset));
}

void OldUIListView::placeWidget(Widget* w, const CCPoint& p) const {
    if (w) w->setPosition(p);
}

// One slot further in data order: to the right, or down, where y falls. With a pitch of 100 the
// slots of a vertical list lie at 310, 210, 110.
CCPoint OldUIListView::advance(const CCPoint& p) const {
    if (m_direction == LISTVIEW_DIR_HORIZONTAL) return CCPoint(p.x + m_cellPitch, p.y);
    return CCPoint(p.x, p.y - m_cellPitch);
}

float OldUIListView::postfixLength() const {
    return m_direction == LISTVIEW_DIR_HORIZONTAL ? m_postfixSize.width : m_postfixSize.height;
}

// Derives margin and pitch from where the cells sit. A top boundary of 400 and two cells of equal
// height with tops at 390 and 290 give a margin of 10 and a pitch of 100. While the boundary is 0
// there is no size to measure against and the old values stay; with a single cell the pitch stays
// too.
void OldUIListView::computeGeometry() {
    if (m_itemWidgets.empty()) return;
    Widget* first = m_itemWidgets[0];
    if (m_direction == LISTVIEW_DIR_HORIZONTAL) {
        if (m_rightBoundary == 0) return;
        m_leadingMargin = first->getLeftInParent() - m_leftBoundary;
        if (m_itemWidgets.size() >= 2) m_cellPitch = m_itemWidgets[1]->getPositionX() - first->getPositionX();
    } else {
        if (m_topBoundary == 0) return;
        m_leadingMargin = m_topBoundary - first->getTopInParent();
        if (m_itemWidgets.size() >= 2) m_cellPitch = first->getPositionY() - m_itemWidgets[1]->getPositionY();
    }
}

// Length 450 at pitch 100 gives 5.5, cut to 5, and the remainder of 50 adds one more, so the count
// is 6. At 403 the remainder 3 is not above 4 and the count stays 5. A pitch that is 0, negative
// or NaN leaves the old count.
void OldUIListView::computeVisibleCellCount() {
    if (!(m_cellPitch > 0)) return;
    const float length = m_direction == LISTVIEW_DIR_HORIZONTAL ? getSize().width : getSize().height;
    int count = oldListTruncInt(static_cast<double>(length) / m_cellPitch + 1.0);
    const int pitch = oldListTruncInt(m_cellPitch);
    // A pitch below one unit has no integer remainder to test.
    if (pitch != 0 && oldListTruncInt(length) % pitch > 4 && count < std::numeric_limits<int>::max()) ++count;
    m_visibleCellCount = count;
}

// ---- deferred requests ------------------------------------------------------

void OldUIListView::deferRebind(int kind, int length, int start) {
    // Only the latest rebinding request is kept, at its place in the order.
    auto& q = *m_pending;
    q.erase(std::remove_if(q.begin(), q.end(),
                           [](const Pending& p) {
                               return p.kind == kOldListInit || p.kind == kOldListReload ||
                                      p.kind == kOldListRefreshStart;
                           }),
            q.end());
    Pending p;
    p.kind = kind;
    p.length = length;
    p.start = start;
    q.push_back(p);
}

// Runs requests from the front, including those appended meanwhile. The binding methods open
// scopes of their own, whose end calls this method again; m_runningPending turns those calls away
// so that the order of the queue holds. The extra reference keeps the list alive until the flag is
// reset.
void OldUIListView::runPending() {
    if (m_runningPending || m_pending->empty()) return;
    m_runningPending = true;
    retain();
    int rounds = 0;
    while (!m_pending->empty() && rounds < kOldListMaxPendingRounds) {
        // Copied and taken out first, since a request may append to the vector and move its
        // elements. The reference on the node passes to the copy and is released after the switch.
        Pending p = m_pending->front();
        m_pending->erase(m_pending->begin());
        ++rounds;
        switch (p.kind) {
            case kOldListInit: doInitChildWithDataLength(p.length); break;
            case kOldListReload: doReloadWithLength(p.length, p.start); break;
            // The length is the one in force now, not the one at the time of the request.
            case kOldListRefreshStart: doReloadWithLength(m_dataLength, 0); break;
            case kOldListAdd: doAddListItem(static_cast<Widget*>(p.node)); break;
            case kOldListRemove: doRemoveChild(p.node, p.cleanup); break;
            case kOldListRemoveAll: doRemoveAllChildren(p.cleanup); break;
            default: break;
        }
        if (p.node) p.node->release();
    }
    if (!m_pending->empty()) {
        log("OldUIListView: dropped %d list requests that kept re-requesting themselves",
            static_cast<int>(m_pending->size()));
        for (Pending& p : *m_pending)
            if (p.node) p.node->release();
        m_pending->clear();
    }
    m_runningPending = false;
    autorelease();
}

// ---- set-up -----------------------------------------------------------------

bool OldUIListView::addListItem(Widget* widget) {
    if (!widget) {
        log("OldUIListView: addListItem without a widget");
        return false;
    }
    // Adding a widget twice counts as success and changes nothing. The queue is searched below for
    // the same reason, as a waiting widget is not in m_itemWidgets yet.
    if (oldListContains(m_itemWidgets, widget)) return true;
    if (widget->getParent() && widget->getParent() != this) {
        log("OldUIListView: addListItem of a widget that already has a parent");
        return false;
    }
    if (isBusy()) {
        for (const Pending& p : *m_pending)
            if (p.kind == kOldListAdd && p.node == widget) return true;
        Pending p;
        p.kind = kOldListAdd;
        p.node = widget;
        widget->retain();
        m_pending->push_back(p);
        return true;
    }
    doAddListItem(widget);
    return true;
}

void OldUIListView::doAddListItem(Widget* widget) {
    // Tested again because the widget may have been added or given another parent while the
    // request waited.
    if (!widget || oldListContains(m_itemWidgets, widget)) return;
    if (widget->getParent() && widget->getParent() != this) return;
    const bool wasEmpty = m_itemWidgets.empty();
    if (widget->getParent() != this) addChild(widget);
    widget->retain();
    m_itemWidgets.push_back(widget);
    computeGeometry();
    // The place of the first cell is the origin from which later bindings lay out the cells. Cells
    // thus have to be positioned before they are added: the first gives origin and margin, the
    // second the pitch.
    if (wasEmpty) m_firstItemPosition = widget->getPosition();
    computeVisibleCellCount();
}

void OldUIListView::setDirection(int direction) { m_direction = direction; }

void OldUIListView::setPostfixItem(Widget* widget) {
    // Setting the same widget again measures it anew and leaves it in place.
    if (widget && widget == m_postfixItem) {
        m_postfixSize = widget->getSize();
        widget->setVisible(m_showPostfix);
        return;
    }
    if (m_postfixItem) {
        Widget* old = m_postfixItem;
        if (m_showPostfix) m_contentLength -= postfixLength();
        m_postfixItem = nullptr;
        m_postfixSize = CCSize();
        // The base class is called directly, so this removal is not queued while the list is busy.
        Layout::removeChild(old, true);
    }
    if (widget) {
        if (widget->getParent()) widget->removeFromParentAndCleanup(false);
        addChild(widget);
        m_postfixItem = widget;
        m_postfixSize = widget->getSize();
        widget->setVisible(m_showPostfix);
    }
}

void OldUIListView::setShowPostfix(bool show) {
    // Without this test a repeated call would count the postfix length twice in m_contentLength.
    if (show == m_showPostfix) return;
    m_showPostfix = show;
    if (show)
        m_contentLength += postfixLength();
    else
        m_contentLength -= postfixLength();
    if (m_postfixItem) m_postfixItem->setVisible(show);
    sortAllChildren();
}

void OldUIListView::removeChild(CCNode* child, bool cleanup) {
    if (!child) return;
    // While the list clears itself or swaps its selection frame, a removal goes straight through;
    // queued, it would leave the child in place until later.
    if (m_inRemoveAll) {
        Layout::removeChild(child, cleanup);
        return;
    }
    if (isBusy()) {
        Pending p;
        p.kind = kOldListRemove;
        p.node = child;
        p.cleanup = cleanup;
        child->retain();
        m_pending->push_back(p);
        return;
    }
    doRemoveChild(child, cleanup);
}

void OldUIListView::doRemoveChild(CCNode* child, bool cleanup) {
    // A queued removal may find that the child has left the list in the meantime.
    if (!child || child->getParent() != this) return;
    CCObjectHold hold(child);
    if (child == m_postfixItem) {
        if (m_showPostfix) m_contentLength -= postfixLength();
        m_postfixItem = nullptr;
        m_postfixSize = CCSize();
    }
    if (child == m_detailContainer) forgetDetailContainer();
    Widget* frame = nullptr;
    if (child == m_selectionFrame) {
        // The list owns a reference to the frame besides the child link. The pointer is cleared
        // before the removal and the reference given back after it, so code reached during the
        // removal does not find the frame here.
        frame = m_selectionFrame;
        m_selectionFrame = nullptr;
        m_selectedIndex = -1;
    }
    Layout::removeChild(child, cleanup);
    if (frame) frame->release();
    computeGeometry();
}

void OldUIListView::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void OldUIListView::removeAllChildrenWithCleanup(bool cleanup) {
    if (isBusy()) {
        // While one clear waits a second is dropped, and the cleanup flag of the first one counts.
        for (const Pending& p : *m_pending)
            if (p.kind == kOldListRemoveAll) return;
        Pending p;
        p.kind = kOldListRemoveAll;
        p.cleanup = cleanup;
        m_pending->push_back(p);
        return;
    }
    doRemoveAllChildren(cleanup);
}

// Resets the binding before the children go, so code called during the removal finds an empty
// list. The cells are swapped into a local vector, which keeps their references until the base
// class has removed them. Margin, pitch and the origin of the first cell stay for the next use.
void OldUIListView::doRemoveAllChildren(bool cleanup) {
    retain();
    stopActionByTag(kOldListFoldActionTag);
    m_foldRunning = false;
    m_unfoldFromCell = -1;
    stopAutoScroll();
    stopBounce();
    m_shownCells.clear();
    m_updatePool.clear();
    m_recycledThisStep.clear();
    m_overCells.clear();
    std::vector<Widget*> items;
    items.swap(m_itemWidgets);
    m_dataLength = m_showStart = m_showEnd = 0;
    m_updateChild = nullptr;
    m_postfixItem = nullptr;
    m_postfixSize = CCSize();
    m_detailContainer = nullptr;
    m_detailCell = nullptr;
    m_detailCellIndex = m_hidingDetailIndex = -1;
    Widget* frame = m_selectionFrame;
    m_selectionFrame = nullptr;
    m_selectedIndex = -1;
    m_contentLength = m_leadingMargin;
    m_inRemoveAll = true;
    Layout::removeAllChildrenWithCleanup(cleanup);
    m_inRemoveAll = false;
    for (Widget* w : items) w->release();
    if (frame) frame->release();
    autorelease();
}

void OldUIListView::onSizeChanged() {
    Layout::onSizeChanged();
    // Cell edges are compared in the list's own coordinates, where the far boundaries equal its
    // size.
    m_topBoundary = getSize().height;
    m_rightBoundary = getSize().width;
}

// ---- data binding -----------------------------------------------------------

void OldUIListView::initChildWithDataLength(int length) {
    if (isBusy()) {
        deferRebind(kOldListInit, length, 0);
        return;
    }
    doInitChildWithDataLength(length);
}

void OldUIListView::reloadWithLength(int length, int start) {
    if (isBusy()) {
        deferRebind(kOldListReload, length, start);
        return;
    }
    doReloadWithLength(length, start);
}

void OldUIListView::refreshWithStart() {
    if (isBusy()) {
        deferRebind(kOldListRefreshStart, 0, 0);
        return;
    }
    doReloadWithLength(m_dataLength, 0);
}

// Cells beyond the data get the slots after the bound ones, so the ring stays evenly spaced.
void OldUIListView::placeUnboundCells(size_t from, CCPoint p) {
    for (size_t i = from; i < m_itemWidgets.size(); ++i) {
        m_itemWidgets[i]->setVisible(false);
        placeWidget(m_itemWidgets[i], p);
        p = advance(p);
    }
}

// Binds data from index 0 and fires the init hook, where a reload fires the update hook. With 6
// cells and 4 data items, cells 0 to 3 are bound and cells 4 and 5 are hidden after them; the
// content length is the margin plus 4 pitches, plus a shown postfix. With no data both indices
// stay 0 while m_shownCells is empty, so the indices alone do not tell whether a cell is bound.
void OldUIListView::doInitChildWithDataLength(int length) {
    BusyScope busy(this);
    stopAutoScroll();
    // Closing the detail and ending a fold still move the bound cells, so both come before
    // m_shownCells is cleared.
    hideDetailCell(false);
    finishFoldNow();
    m_dataLength = std::max(0, length);
    m_showStart = m_showEnd = 0;
    m_shownCells.clear();
    m_updatePool.clear();
    m_contentLength = m_leadingMargin;
    CCPoint p = m_firstItemPosition;
    const size_t k = std::min(m_itemWidgets.size(), static_cast<size_t>(m_dataLength));
    for (size_t i = 0; i < k; ++i) {
        Widget* cell = m_itemWidgets[i];
        cell->setVisible(true);
        m_updateChild = cell;
        m_updateDataIndex = static_cast<int>(i);
        initChildEvent();
        placeWidget(cell, p);
        p = advance(p);
        m_shownCells.push_back(cell);
        m_showEnd = static_cast<int>(i);
        m_contentLength += m_cellPitch;
    }
    followLastBoundCell();
    if (m_showPostfix) m_contentLength += postfixLength();
    placeUnboundCells(k, p);
}

// Rebinds from a start that is moved back until the cells fit the data. With 20 items, 5 visible,
// 6 cells and start 18, the sum 23 passes the end and gives 15; the 6 cells then need 14, so items
// 14 to 19 are bound. With fewer items than visible cells the start becomes 0.
void OldUIListView::doReloadWithLength(int length, int start) {
    BusyScope busy(this);
    stopAutoScroll();
    hideDetailCell(false);
    finishFoldNow();
    m_dataLength = std::max(0, length);
    m_shownCells.clear();
    m_updatePool.clear();
    start = std::max(start, 0);
    const size_t k = std::min(m_itemWidgets.size(), static_cast<size_t>(m_dataLength));
    // Wide arithmetic, since a start near the int maximum plus the visible count would overflow an
    // int.
    long long showStart = start;
    if (static_cast<long long>(start) + m_visibleCellCount >= m_dataLength)
        showStart = static_cast<long long>(m_dataLength) - m_visibleCellCount;
    showStart = std::max(showStart, 0LL);
    // Never bind past the end, whatever the number of cells.
    showStart = std::min(showStart, std::max(0LL, static_cast<long long>(m_dataLength) - static_cast<long long>(k)));
    m_showStart = static_cast<int>(showStart);
    m_showEnd = 0;
    m_contentLength = m_leadingMargin;
    CCPoint p = m_firstItemPosition;
    for (size_t i = 0; i < k; ++i) {
        Widget* cell = m_itemWidgets[i];
        // The hook learns the cell and the data index from these two fields, so both are set
        // before the event.
        m_updateChild = cell;
        m_updateDataIndex = m_showStart + static_cast<int>(i);
        updateChildEvent();
        m_showEnd = m_showStart + static_cast<int>(i);
        m_shownCells.push_back(cell);
        cell->setVisible(true);
        m_contentLength += m_cellPitch;
        placeWidget(cell, p);
        p = advance(p);
    }
    placeUnboundCells(k, p);
    followLastBoundCell();
    if (m_showPostfix) m_contentLength += postfixLength();
}

void OldUIListView::refreshCellWithIndex(int index) {
    if (index < m_showStart || index > m_showEnd) return;
    const size_t pos = static_cast<size_t>(index - m_showStart);
    // Covers the empty list, whose range of 0 to 0 lets index 0 through the test above.
    if (pos >= m_shownCells.size()) return;
    BusyScope busy(this);
    m_updateChild = m_shownCells[pos];
    m_updateDataIndex = index;
    updateChildEvent();
}

void OldUIListView::refreshAllCell() {
    BusyScope busy(this);
    // A hook may scroll the list and change the bound range, so the loop works on copies of the
    // cells and their start.
    const std::vector<Widget*> cells = m_shownCells;
    const int start = m_showStart;
    for (size_t i = 0; i < cells.size(); ++i) {
        m_updateChild = cells[i];
        m_updateDataIndex = start + static_cast<int>(i);
        updateChildEvent();
    }
}

// The position counts from the first bound cell, while getCellByIndex takes a data index and
// subtracts m_showStart. With items 14 to 19 bound, item 16 is position 2.
Widget* OldUIListView::getShowCellByIndex(int position) const {
    if (position < 0 || static_cast<size_t>(position) >= m_shownCells.size()) return nullptr;
    return m_shownCells[static_cast<size_t>(position)];
}

Widget* OldUIListView::getCellByIndex(int dataIndex) const {
    if (m_shownCells.empty() || dataIndex < m_showStart || dataIndex > m_showEnd) return nullptr;
    return getShowCellByIndex(dataIndex - m_showStart);
}

// Two listeners can hear of it: first the special one, then the general one with the event kind.
// The scope defers a rebind they ask for, which would otherwise rearrange the cells under the
// calling loop.
void OldUIListView::initChildEvent() {
    BusyScope busy(this);
    if (m_initChildTarget && m_initChildOp) (m_initChildTarget->*m_initChildOp)(this);
    if (m_listViewTarget && m_listViewOp) (m_listViewTarget->*m_listViewOp)(this, LISTVIEW_EVENT_INIT_CHILD);
}

void OldUIListView::updateChildEvent() {
    BusyScope busy(this);
    if (m_updateChildTarget && m_updateChildOp) (m_updateChildTarget->*m_updateChildOp)(this);
    if (m_listViewTarget && m_listViewOp) (m_listViewTarget->*m_listViewOp)(this, LISTVIEW_EVENT_UPDATE_CHILD);
}

// A null target drops the method too. No reference is taken, so a target has to unregister before
// it goes; the other listener setters work the same way.
void OldUIListView::addEventListenerListView(CCObject* target, SEL_ListViewEvent op) {
    m_listViewTarget = target;
    m_listViewOp = target ? op : nullptr;
}

void OldUIListView::addInitChildEvent(CCObject* target, SEL_ListChildEvent op) {
    m_initChildTarget = target;
    m_initChildOp = target ? op : nullptr;
}

void OldUIListView::addUpdateChildEvent(CCObject* target, SEL_ListChildEvent op) {
    m_updateChildTarget = target;
    m_updateChildOp = target ? op : nullptr;
}

void OldUIListView::addEventListenerCCSScrollView(CCObject* target, SEL_CCSScrollViewEvent op) {
    m_scrollTarget = target;
    m_scrollOp = target ? op : nullptr;
}

void OldUIListView::scrollEvent(int type) {
    if (!m_scrollTarget || !m_scrollOp) return;
    BusyScope busy(this);
    (m_scrollTarget->*m_scrollOp)(this, type);
}

// ---- touch ------------------------------------------------------------------

bool OldUIListView::onTouchBegan(CCTouch* touch, CCEvent* event) {
    BusyScope busy(this);
    const bool taken = Layout::onTouchBegan(touch, event);
    if (taken && isHit()) handlePress(getTouchStartPos());
    return taken;
}

void OldUIListView::onTouchMoved(CCTouch* touch, CCEvent* event) {
    BusyScope busy(this);
    Layout::onTouchMoved(touch, event);
    handleMove(getTouchMovePos());
}

void OldUIListView::onTouchEnded(CCTouch* touch, CCEvent* event) {
    BusyScope busy(this);
    Layout::onTouchEnded(touch, event);
    handleRelease(getTouchEndPos());
}

void OldUIListView::onTouchCancelled(CCTouch* touch, CCEvent* event) {
    BusyScope busy(this);
    Layout::onTouchCancelled(touch, event);
    // A cancelled touch ends like a released one, with bounce or inertia; otherwise a list dragged
    // past its end could stay there.
    handleRelease(touch->getLocation());
}

void OldUIListView::checkChildInfo(int phase, Widget* sender, const CCPoint& point) {
    BusyScope busy(this);
    interceptTouchEvent(phase, sender, point);
}

// Handles touches reported with a child widget as sender. The list follows once the finger is more
// than m_childFocusCancelOffset from its start, and the child then loses its focus. As the press
// was recorded, the first move carries the distance so far: with an offset of 5 and the finger at
// 6, the list is asked to move 6.
void OldUIListView::interceptTouchEvent(int phase, Widget* sender, const CCPoint& point) {
    switch (phase) {
        case WIDGET_TOUCH_PHASE_BEGAN: handlePress(point); break;
        case WIDGET_TOUCH_PHASE_MOVED: {
            if (!sender) break;
            const float d = std::fabs(axisOf(point) - axisOf(sender->getTouchStartPos()));
            if (d > m_childFocusCancelOffset) {
                sender->setFocused(false);
                handleMove(point);
            }
            break;
        }
        case WIDGET_TOUCH_PHASE_ENDED: handleRelease(point); break;
        default: break;
    }
}

// Starts a drag and halts inertia and bounce, so the list stops under the finger. If a fold is
// running the whole gesture is blocked, because m_touchBlocked keeps its value until a later press
// sets it again.
void OldUIListView::handlePress(const CCPoint& point) {
    if (m_shownCells.empty() || !m_scrollEnabled) return;
    // A drag during a fold would recycle the cells the fold is moving.
    m_touchBlocked = m_foldRunning;
    if (m_touchBlocked) return;
    const CCPoint local = convertToNodeSpace(point);
    m_touchStartLocation = m_touchMoveLocation = axisOf(local);
    if (!m_itemWidgets.empty()) {
        if (m_autoScrolling) stopAutoScroll();
        if (m_bouncing) stopBounce();
        m_recordingSlide = true;
        m_slideTime = 0;
    }
    m_overCells.clear();
}

// Coordinates are local to the list, so its own place and scale are taken out of the delta. A
// delta of 0 leaves m_moveDirection alone, and that last direction later steers the inertia.
void OldUIListView::handleMove(const CCPoint& point) {
    if (m_shownCells.empty() || !m_scrollEnabled || m_touchBlocked) return;
    const float coordinate = axisOf(convertToNodeSpace(point));
    const float delta = coordinate - m_touchMoveLocation;
    m_touchMoveLocation = coordinate;
    if (m_direction == LISTVIEW_DIR_HORIZONTAL) {
        if (delta < 0) m_moveDirection = LISTVIEW_MOVE_DIR_LEFT;
        else if (delta > 0) m_moveDirection = LISTVIEW_MOVE_DIR_RIGHT;
    } else {
        if (delta < 0) m_moveDirection = LISTVIEW_MOVE_DIR_DOWN;
        else if (delta > 0) m_moveDirection = LISTVIEW_MOVE_DIR_UP;
    }
    scrollChildren(delta);
}

// Up to 0.016 seconds of slide time start neither bounce nor inertia. After that bounce goes
// first; otherwise the start speed is half the mean speed: 300 units in 0.5 seconds make 600,
// halved to 300 units per second.
void OldUIListView::handleRelease(const CCPoint& point) {
    if (m_shownCells.empty() || !m_scrollEnabled || m_touchBlocked) return;
    m_touchEndLocation = axisOf(convertToNodeSpace(point));
    if (m_itemWidgets.empty()) return;
    if (m_slideTime <= 0.016f) return;
    if (!checkNeedBounce()) {
        const float speed = std::fabs(m_touchEndLocation - m_touchStartLocation) / m_slideTime * 0.5f;
        if (speed > 0) startAutoScroll(speed);
    }
    m_recordingSlide = false;
    m_slideTime = 0;
}

// ---- scroll step ------------------------------------------------------------

void OldUIListView::moveChildren(float offset) {
    if (offset == 0) return;
    // The event goes out before the move, so listeners see the old positions. An offset of 0 sends
    // none.
    scrollEvent(CCS_SCROLLVIEW_EVENT_SCROLLING);
    // Hidden cells move too and so keep their place in the ring.
    for (Widget* w : m_itemWidgets) moveWidget(w, offset);
    if (m_postfixItem) moveWidget(m_postfixItem, offset);
    if (m_detailContainer) moveWidget(m_detailContainer, offset);
    if (m_selectionFrame && m_selectionFrame->isVisible()) moveWidget(m_selectionFrame, offset);
}

// Makes one scroll step in m_moveDirection, which callers set first, and rebinds cells that have
// left the view. True means that scrolling can go on; false means that the end of the data in that
// direction is already bound, or that the list has no direction. Inertia and the pitch steps stop
// on false.
bool OldUIListView::scrollChildren(float offset) {
    if (m_direction == LISTVIEW_DIR_NONE) return false;
    BusyScope busy(this);
    const bool vertical = m_direction == LISTVIEW_DIR_VERTICAL;
    const bool lastBound = m_showEnd >= m_dataLength - 1;
    const float viewLength = vertical ? getSize().height : getSize().width;
    // Content counts as filling the view if at most a fifth of a pitch is missing. A view of 400
    // and a pitch of 100 allow 20: content of 385 passes, while content of 370 does not and, with
    // item 0 bound, is not dragged past its end.
    const bool longEnough = (viewLength - m_contentLength) <= m_cellPitch / 5;
    Widget* firstCell = m_shownCells.empty() ? nullptr : m_shownCells.front();
    Widget* lastCell = m_shownCells.empty() ? nullptr : m_shownCells.back();
    const float postfix = m_showPostfix ? postfixLength() : 0;

    // Shared end of the branches that recycle. It works on a copy of m_overCells and tests the
    // data range before each cell, since recycling one cell may bind the last item.
    auto collectAndRecycle = [this](bool ok) {
        if (!m_overCells.empty()) {
            const std::vector<Widget*> collected = m_overCells;
            for (Widget* cell : collected) {
                const bool forward =
                    m_moveDirection == LISTVIEW_MOVE_DIR_UP || m_moveDirection == LISTVIEW_MOVE_DIR_LEFT;
                // Stop at either end of the data.
                if (forward && m_showEnd >= m_dataLength - 1) break;
                if (!forward && m_showStart <= 0) break;
                recycleCell(cell);
            }
            setLoopPosition(collected.size());
            m_overCells.clear();
        }
        return ok;
    };

    if (vertical && m_moveDirection == LISTVIEW_MOVE_DIR_UP) {
        // More than one pitch at once could carry several cells out of the view together, so
        // callers with a longer distance have to split it.
        float step = std::min(offset, m_cellPitch);
        if (!lastBound) {
            moveChildren(step);
            m_overCells.clear();
            for (Widget* w : m_itemWidgets)
                if (w->getBottomInParent() >= m_topBoundary) m_overCells.push_back(w);
            return collectAndRecycle(true);
        }
        if (m_bounceEnabled) {
            // With bounce the list may be pulled past its end; checkNeedBounce brings it back
            // later.
            moveChildren((m_showStart != 0 || longEnough) ? step : 0);
            return false;
        }
        if (lastCell) {
            // Without bounce the step ends where the last cell stands a margin, plus a shown
            // postfix, above the bottom. With the bottom at 0, margin 10, no postfix and the
            // cell's edge at -30, a step of 60 is cut to 40. An edge already above the bottom
            // allows no step.
            const float b = lastCell->getBottomInParent();
            if (b > m_bottomBoundary)
                step = 0;
            else
                step = std::min(step, m_bottomBoundary + m_leadingMargin - b + postfix);
        }
        moveChildren(step);
        return false;
    }
    if (vertical && m_moveDirection == LISTVIEW_MOVE_DIR_DOWN) {
        float step = std::max(offset, -m_cellPitch);
        if (m_showStart != 0) {
            moveChildren(step);
            float limit = m_bottomBoundary;
            // An open detail has pushed the cells after it down by its height, and they are still
            // in use. With the bottom at 0 and a detail of 120, a cell therefore counts as gone at
            // -120 and not at 0.
            if ((m_detailCellIndex >= 0 || m_hidingDetailIndex >= 0) && m_detailCell &&
                (m_detailCellIndex == -1 || (m_detailCellIndex >= m_showStart && m_detailCellIndex < m_showEnd)) &&
                (m_hidingDetailIndex == -1 || (m_hidingDetailIndex >= m_showStart && m_hidingDetailIndex < m_showEnd)))
                limit -= m_detailSize.height;
            m_overCells.clear();
            for (Widget* w : m_itemWidgets)
                if (w->getTopInParent() <= limit) m_overCells.push_back(w);
            return collectAndRecycle(true);
        }
        // Without bounce the first cell stops at its margin: a top boundary of 400, margin 10 and
        // a first cell with its top at 420 limit the step to -30.
        if (!m_bounceEnabled && firstCell)
            step = std::max(step, m_topBoundary - m_leadingMargin - firstCell->getTopInParent());
        moveChildren(step);
        return false;
    }
    if (!vertical && m_moveDirection == LISTVIEW_MOVE_DIR_LEFT) {
        float step = std::max(offset, -m_cellPitch);
        if (!lastBound) {
            moveChildren(step);
            m_overCells.clear();
            for (Widget* w : m_itemWidgets)
                if (w->getRightInParent() <= m_leftBoundary) {
                    m_overCells.push_back(w);
                    // One cell per step here: the first in ring order that has left.
                    break;
                }
            return collectAndRecycle(true);
        }
        if (m_bounceEnabled) {
            moveChildren((m_showStart != 0 || longEnough) ? step : 0);
            return false;
        }
        if (lastCell) {
            // Mirror of the upward case. With the right boundary at 400, margin 10, no postfix and
            // the last edge at 430, the step is limited to -40.
            const float r = lastCell->getRightInParent();
            if (r < m_rightBoundary)
                step = 0;
            else
                step = std::max(step, m_rightBoundary - m_leadingMargin - r - postfix);
        }
        moveChildren(step);
        return false;
    }
    if (!vertical && m_moveDirection == LISTVIEW_MOVE_DIR_RIGHT) {
        float step = std::min(offset, m_cellPitch);
        if (m_showStart != 0) {
            moveChildren(step);
            m_overCells.clear();
            for (Widget* w : m_itemWidgets)
                if (w->getLeftInParent() >= m_rightBoundary) {
                    m_overCells.push_back(w);
                    break;
                }
            return collectAndRecycle(true);
        }
        if (!m_bounceEnabled && firstCell)
            step = std::min(step, m_leftBoundary + m_leadingMargin - firstCell->getLeftInParent());
        moveChildren(step);
        return false;
    }
    return true;
}

// Takes a cell that left the view and binds it to the item beyond the other end. The window keeps
// its size: going forward, 3 to 8 becomes 4 to 9. The index moves before the hook runs and is put
// back if m_updateSuccess is false afterwards; the cell then returns to the end of m_shownCells it
// came from.
void OldUIListView::recycleCell(Widget* cell) {
    if (!oldListContains(m_shownCells, cell)) return;
    m_updatePool.insert(m_updatePool.begin(), cell);
    cell->setVisible(false);
    oldListErase(m_shownCells, cell);
    m_recycledThisStep.push_back(cell);
    // The pool is a queue, filled at the front and emptied at the back. If nothing was left in it
    // from before, this is the cell just put in.
    Widget* c = m_updatePool.back();
    m_updatePool.pop_back();
    if (m_moveDirection == LISTVIEW_MOVE_DIR_UP || m_moveDirection == LISTVIEW_MOVE_DIR_LEFT) {
        m_showEnd += 1;
        m_updateChild = c;
        m_updateDataIndex = m_showEnd;
        updateChildEvent();
        if (!m_updateSuccess) {
            m_showEnd -= 1;
            c->setVisible(true);
            m_shownCells.insert(m_shownCells.begin(), c);
        } else {
            m_showStart += 1;
            c->setVisible(true);
            m_shownCells.push_back(c);
        }
    } else {
        m_showStart -= 1;
        m_updateChild = c;  // the hook names the cell it binds
        m_updateDataIndex = m_showStart;
        updateChildEvent();
        if (!m_updateSuccess) {
            m_showStart += 1;
            c->setVisible(true);
            m_shownCells.push_back(c);
        } else {
            m_showEnd -= 1;
            c->setVisible(true);
            m_shownCells.insert(m_shownCells.begin(), c);
        }
    }
}

// Moves recycled cells to the other end. m_itemWidgets is read as a ring, in which the last cell
// comes before cell 0, so its order need not change. As long as a neighbour is still in place, a
// cell goes one pitch from it; if the whole ring was recycled there is no such neighbour, and the
// cells are laid out from a boundary instead.
void OldUIListView::setLoopPosition(size_t collectedCount) {
    const size_t n = m_itemWidgets.size();
    if (n == 0) {
        m_recycledThisStep.clear();
        return;
    }
    const bool all = collectedCount == n && m_recycledThisStep.size() == n;
    auto indexOf = [this](Widget* w) {
        return static_cast<size_t>(std::find(m_itemWidgets.begin(), m_itemWidgets.end(), w) - m_itemWidgets.begin());
    };
    (void)indexOf;
    switch (m_moveDirection) {
        case LISTVIEW_MOVE_DIR_UP:
            if (all) {
                float y = 0;
                for (size_t i = 0; i < m_recycledThisStep.size(); ++i) {
                    Widget* w = m_recycledThisStep[i];
                    if (i == 0) {
                        // A top boundary of 400, margin 10 and height 80 put a layout at 310 and
                        // another widget at 350; the following cells go one pitch lower each.
                        const float h = oldListIsPanel(w) ? w->getSize().height : w->getSize().height / 2;
                        y = m_topBoundary - m_leadingMargin - h;
                    } else {
                        y -= m_cellPitch;
                    }
                    w->setPositionY(y);
                }
            } else {
                for (size_t i = 0; i < n; ++i) {
                    Widget* w = m_itemWidgets[i];
                    if (!oldListContains(m_recycledThisStep, w) || w->getBottomInParent() < m_topBoundary) continue;
                    Widget* before = m_itemWidgets[i == 0 ? n - 1 : i - 1];
                    float y = before->getPositionY() - m_cellPitch;
                    // The newly bound item comes right after the one with the detail, so the gap
                    // between them has to hold the detail as well.
                    if (m_detailCell && m_showEnd == m_detailCellIndex + 1) y -= m_detailCell->getSize().height;
                    w->setPositionY(y);
                    break;
                }
            }
            break;
        case LISTVIEW_MOVE_DIR_DOWN:
            if (all) {
                float y = 0;
                Widget* last = nullptr;
                for (size_t i = 0; i < m_recycledThisStep.size(); ++i) {
                    Widget* w = m_recycledThisStep[i];
                    y = i == 0 ? m_bottomBoundary + m_leadingMargin - m_cellPitch : y + m_cellPitch;
                    w->setPositionY(y);
                    last = w;
                }
                followPostfix(last);
            } else {
                // Goes backwards because the free slot is now above the successor, not below the
                // predecessor.
                for (size_t j = n; j-- > 0;) {
                    Widget* w = m_itemWidgets[j];
                    if (!oldListContains(m_recycledThisStep, w) || w->getTopInParent() > m_bottomBoundary) continue;
                    Widget* after = m_itemWidgets[j + 1 == n ? 0 : j + 1];
                    float y = after->getPositionY() + m_cellPitch;
                    // The item bound now is the one with the detail, which lies between it and its
                    // successor.
                    if (m_detailCell && m_showStart == m_detailCellIndex) y += m_detailCell->getSize().height;
                    w->setPositionY(y);
                    break;
                }
            }
            break;
        case LISTVIEW_MOVE_DIR_LEFT:
            if (all) {
                float x = 0;
                for (size_t i = 0; i < m_recycledThisStep.size(); ++i) {
                    Widget* w = m_recycledThisStep[i];
                    if (i == 0) {
                        const float wd = w->getSize().width;
                        x = m_leftBoundary + m_leadingMargin + wd + (oldListIsPanel(w) ? 0 : wd / 2);
                    } else {
                        x += m_cellPitch;
                    }
                    w->setPositionX(x);
                }
            } else {
                for (size_t i = 0; i < n; ++i) {
                    Widget* w = m_itemWidgets[i];
                    if (w->getRightInParent() > m_leftBoundary) continue;
                    // The loop runs in ring order, so a second cell that is out builds on the
                    // place just given to the first.
                    Widget* before = m_itemWidgets[i == 0 ? n - 1 : i - 1];
                    w->setPositionX(before->getPositionX() + m_cellPitch);
                }
            }
            break;
        case LISTVIEW_MOVE_DIR_RIGHT:
            if (all) {
                float x = 0;
                for (size_t i = 0; i < m_recycledThisStep.size(); ++i) {
                    Widget* w = m_recycledThisStep[i];
                    x = i == 0 ? m_rightBoundary - m_leadingMargin + m_cellPitch : x - m_cellPitch;
                    w->setPositionX(x);
                }
            } else {
                for (size_t j = n; j-- > 0;) {
                    Widget* w = m_itemWidgets[j];
                    if (w->getLeftInParent() < m_rightBoundary) continue;
                    Widget* after = m_itemWidgets[j + 1 == n ? 0 : j + 1];
                    w->setPositionX(after->getPositionX() - m_cellPitch);
                }
            }
            break;
        default: break;
    }
    // Left in the vector, these cells would count as recycled at the next step again.
    m_recycledThisStep.clear();
    followLastBoundCell();
}

// Keeps the postfix behind the given cell: below it by the postfix height, or right of it by one
// pitch. Without a cell it takes the first place: in a vertical list of height 400, margin 10 and
// a postfix of 60 put it at 330.
void OldUIListView::followPostfix(Widget* cell) {
    if (!m_postfixItem) return;
    const bool vertical = m_direction != LISTVIEW_DIR_HORIZONTAL;
    if (cell) {
        const CCPoint p = cell->getPosition();
        m_postfixItem->setPosition(vertical ? CCPoint(p.x, p.y - m_postfixSize.height)
                                            : CCPoint(p.x + m_cellPitch, p.y));
        return;
    }
    const float height = getSize().height;
    if (!m_itemWidgets.empty()) {
        CCPoint p = m_itemWidgets[0]->getPosition();
        if (vertical)
            p.y = height - m_leadingMargin - m_postfixSize.height;
        else
            p.x = m_leadingMargin;
        m_postfixItem->setPosition(p);
    } else {
        m_postfixItem->setPosition(vertical ? CCPoint(0, height - m_leadingMargin - m_postfixSize.height)
                                            : CCPoint(m_leadingMargin, 0));
    }
}

void OldUIListView::followLastBoundCell() { followPostfix(m_shownCells.empty() ? nullptr : m_shownCells.back()); }

// ---- inertia and bounce -----------------------------------------------------

void OldUIListView::update(float dt) {
    BusyScope busy(this);
    Layout::update(dt);
    if (m_autoScrolling) autoScrollStep(dt);
    if (m_bouncing) bounceStep(dt);
    // Counts from the press; handleRelease divides the distance by it.
    if (m_recordingSlide) m_slideTime += dt;
}

void OldUIListView::startAutoScroll(float speed) {
    m_autoScrollSpeed = speed;
    m_autoScrolling = true;
}

void OldUIListView::stopAutoScroll() {
    m_autoScrolling = false;
    m_autoScrollSpeed = 0;
}

// The speed falls first and then gives the distance: 300 with a deceleration of 500 and a dt of
// 0.02 becomes 290, and the list moves 5.8. Inertia ends when the speed is used up or
// scrollChildren reports an end.
void OldUIListView::autoScrollStep(float dt) {
    m_autoScrollSpeed -= dt * m_autoScrollAcceleration;
    float d = m_autoScrollSpeed * dt;
    if (d <= 0) {
        stopAutoScroll();
        d = 0;
    }
    float offset = 0;
    switch (m_moveDirection) {
        case LISTVIEW_MOVE_DIR_UP:
        case LISTVIEW_MOVE_DIR_RIGHT: offset = d; break;
        case LISTVIEW_MOVE_DIR_DOWN:
        case LISTVIEW_MOVE_DIR_LEFT: offset = -d; break;
        default: return;
    }
    if (!scrollChildren(offset)) stopAutoScroll();
}

// A detail open at the last item lies below its cell, so the container marks the end of the
// content; measured by the cell alone, the end bounce would leave the detail out of view.
float OldUIListView::lastEdgeBottom() const {
    if (m_detailContainer && m_detailCellIndex >= 0 && m_detailCellIndex == m_showEnd)
        return m_detailContainer->getBottomInParent();
    return m_shownCells.empty() ? 0 : m_shownCells.back()->getBottomInParent();
}

float OldUIListView::lastEdgeRight() const {
    if (m_detailContainer && m_detailCellIndex >= 0 && m_detailCellIndex == m_showEnd)
        return m_detailContainer->getRightInParent();
    return m_shownCells.empty() ? 0 : m_shownCells.back()->getRightInParent();
}

// Sets a bounce flag when the content stands away from an end whose data is bound. A flag is
// rewritten only when its end is tested, so an old value can survive until checkNeedBounce.
// Content too short to fill the view gets no test at its far end.
void OldUIListView::checkBoundary() {
    if (m_shownCells.empty()) return;
    const float postfix = m_showPostfix ? postfixLength() : 0;
    if (m_direction == LISTVIEW_DIR_VERTICAL) {
        if (m_showStart == 0) {
            m_topBounceNeeded = m_shownCells.front()->getTopInParent() < m_topBoundary - m_leadingMargin;
            if (m_topBounceNeeded) scrollEvent(CCS_SCROLLVIEW_EVENT_SCROLL_TO_TOP);
        }
        // A listener may have run in between, so the cells are tested again before use.
        if (m_shownCells.empty()) return;
        if ((getSize().height - m_contentLength) <= m_cellPitch / 5 && m_showEnd == m_dataLength - 1) {
            const float b = lastEdgeBottom() - postfix;
            m_bottomBounceNeeded = b > m_bottomBoundary;
            if (m_bottomBounceNeeded) scrollEvent(CCS_SCROLLVIEW_EVENT_SCROLL_TO_BOTTOM);
        }
    } else if (m_direction == LISTVIEW_DIR_HORIZONTAL) {
        if (m_showStart == 0) {
            m_leftBounceNeeded = m_shownCells.front()->getLeftInParent() > m_leftBoundary + m_leadingMargin;
            if (m_leftBounceNeeded) scrollEvent(CCS_SCROLLVIEW_EVENT_SCROLL_TO_LEFT);
        }
        if (m_shownCells.empty()) return;
        if ((getSize().width - m_contentLength) <= m_cellPitch / 5 && m_showEnd == m_dataLength - 1) {
            const float r = lastEdgeRight() + postfix;
            m_rightBounceNeeded = r < m_rightBoundary;
            if (m_rightBounceNeeded) scrollEvent(CCS_SCROLLVIEW_EVENT_SCROLL_TO_RIGHT);
        }
    }
}

bool OldUIListView::checkNeedBounce() {
    if (!m_bounceEnabled) return false;
    BusyScope busy(this);
    checkBoundary();
    if (m_shownCells.empty()) return false;
    const float postfix = m_showPostfix ? postfixLength() : 0;
    CCPoint v;
    if (m_topBounceNeeded) {
        // v is the way back to rest: height 400, margin 10 and a first cell with its top at 360
        // give 30 upward. If two flags are set, the order of these tests decides.
        v = CCPoint(0, getSize().height - m_leadingMargin - m_shownCells.front()->getTopInParent());
        m_bounceTowardTop = true;
    } else if (m_bottomBounceNeeded) {
        v = CCPoint(0, -lastEdgeBottom() + postfix);
        m_bounceTowardTop = false;
    } else if (m_leftBounceNeeded) {
        v = CCPoint(m_leadingMargin - m_shownCells.front()->getLeftInParent(), 0);
        m_bounceTowardLeft = true;
    } else if (m_rightBounceNeeded) {
        v = CCPoint(getSize().width - lastEdgeRight() - postfix, 0);
        m_bounceTowardLeft = false;
    } else {
        return false;
    }
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(length > 0)) {
        // Stale flags with nothing to move: no bounce.
        stopBounce();
        return false;
    }
    m_bounceDirection = CCPoint(v.x / length, v.y / length);
    // The speed is set so that the way takes 0.2 seconds: 30 units give 150 units per second.
    m_bounceSpeed = length / 0.2f;
    m_bouncing = true;
    return true;
}

void OldUIListView::bounceStep(float dt) {
    if (m_bounceSpeed <= 0) {
        stopBounce();
        return;
    }
    if (!bounceMove(dt * m_bounceDirection.x * m_bounceSpeed, dt * m_bounceDirection.y * m_bounceSpeed))
        stopBounce();
}

// Makes one bounce step; false ends the bounce. A step that would pass the boundary is cut to land
// on it, and the bounce event is sent. With the bottom at 0, the lower edge at 20 and a step of
// -30, the list moves -20.
bool OldUIListView::bounceMove(float dx, float dy) {
    if (m_shownCells.empty()) return false;
    const float postfix = m_showPostfix ? postfixLength() : 0;
    if (m_direction == LISTVIEW_DIR_VERTICAL) {
        if (m_bounceTowardTop) {
            if (m_showStart != 0) return true;
            const float top = m_shownCells.front()->getTopInParent();
            if (top + dy >= m_topBoundary) {
                moveChildren(m_topBoundary - top);
                scrollEvent(CCS_SCROLLVIEW_EVENT_BOUNCE_TOP);
                return false;
            }
            moveChildren(dy);
            return true;
        }
        if (m_showEnd != m_dataLength - 1) return true;
        const float b = lastEdgeBottom() - postfix;
        if (b + dy <= m_bottomBoundary) {
            moveChildren(m_bottomBoundary - b);
            scrollEvent(CCS_SCROLLVIEW_EVENT_BOUNCE_BOTTOM);
            return false;
        }
        moveChildren(dy);
        return true;
    }
    if (m_direction == LISTVIEW_DIR_HORIZONTAL) {
        if (m_bounceTowardLeft) {
            if (m_showStart != 0) return true;
            const float left = m_shownCells.front()->getLeftInParent();
            if (left + dx <= m_leftBoundary) {
                moveChildren(m_leftBoundary - left);
                scrollEvent(CCS_SCROLLVIEW_EVENT_BOUNCE_LEFT);
                return false;
            }
            moveChildren(dx);
            return true;
        }
        if (m_showEnd != m_dataLength - 1) return true;
        const float r = lastEdgeRight() + postfix;
        if (r + dx >= m_rightBoundary) {
            moveChildren(m_rightBoundary - r);
            scrollEvent(CCS_SCROLLVIEW_EVENT_BOUNCE_RIGHT);
            return false;
        }
        moveChildren(dx);
        return true;
    }
    return false;
}

void OldUIListView::stopBounce() {
    m_bouncing = false;
    m_bounceSpeed = 0;
    m_topBounceNeeded = m_bottomBounceNeeded = m_leftBounceNeeded = m_rightBounceNeeded = false;
}

bool OldUIListView::isAtTopBoundary() const {
    if (m_direction != LISTVIEW_DIR_VERTICAL || m_shownCells.empty() || m_showStart != 0) return false;
    return m_shownCells.front()->getTopInParent() < getSize().height;
}

bool OldUIListView::isAtBottomBoundary() const {
    if (m_direction != LISTVIEW_DIR_VERTICAL || m_shownCells.empty() || m_showEnd != m_dataLength - 1) return false;
    return m_shownCells.back()->getBottomInParent() >= 0;
}

// Needs item 0 to be bound and its left edge between 0 and the margin, both included. A list in
// another direction answers false.
bool OldUIListView::isAtLeftBoundary() const {
    if (m_direction != LISTVIEW_DIR_HORIZONTAL || m_shownCells.empty() || m_showStart != 0) return false;
    const float left = m_shownCells.front()->getLeftInParent();
    return left >= 0 && left <= m_leadingMargin;
}

bool OldUIListView::isAtRightBoundary() const {
    if (m_direction != LISTVIEW_DIR_HORIZONTAL || m_shownCells.empty() || m_showEnd != m_dataLength - 1) return false;
    return m_shownCells.back()->getRightInParent() <= getSize().width;
}

// ---- programmatic scrolling -------------------------------------------------

void OldUIListView::doScrollDistance(float distance, float duration) {
    // NaN differs from itself, so the second test catches it. In both cases the scroll ends here
    // without moveFinished.
    if (distance == 0 || !(distance == distance)) return;
    BusyScope busy(this);
    // scrollChildren picks its branch by direction, so the sign is turned into one before the
    // first step.
    if (m_direction == LISTVIEW_DIR_HORIZONTAL)
        m_moveDirection = distance > 0 ? LISTVIEW_MOVE_DIR_RIGHT : LISTVIEW_MOVE_DIR_LEFT;
    else
        m_moveDirection = distance > 0 ? LISTVIEW_MOVE_DIR_UP : LISTVIEW_MOVE_DIR_DOWN;
    stopAutoScroll();
    finishFoldNow();  // a fold is finished, not dropped
    stopAllActions();
    if (duration > 0) {
        CCNumberGrowupAction* grow = CCNumberGrowupAction::createWithStartEnd(
            0, oldListTruncInt(distance), duration, VORN_NUMBER_GROWUP(OldUIListView::scrollActionStep), this);
        if (!grow) return;
        grow->setUpdateWithAddition(true);
        // Truncated like the end value of the action, so that its increments count this down
        // toward 0.
        m_scrollRemaining = oldListTruncInt(distance);
        CCAction* seq = CCSequence::createWithTwoActions(CCEaseIn::create(grow, duration),
                                                          CCCallFunc::create([this] { scrollActionDone(); }));
        seq->setTag(kOldListScrollActionTag);
        runAction(seq);
        return;
    }
    scrollInPitchSteps(distance);
    moveFinished();
}

void OldUIListView::scrollInPitchSteps(double distance) {
    // Steps of at most one pitch until the distance is covered or an end is
    // reached.
    if (distance == 0) return;
    const float sign = distance > 0 ? 1.0f : -1.0f;
    double remaining = std::fabs(distance);
    // A distance of 250 at pitch 100 runs as 100, 100 and 50. Without a pitch there is nothing to
    // split by, and the distance goes in one step.
    if (m_cellPitch > 0) {
        while (remaining > 0) {
            const double s = std::min(remaining, static_cast<double>(m_cellPitch));
            remaining -= s;
            if (!scrollChildren(sign * static_cast<float>(s))) break;
        }
    } else {
        scrollChildren(sign * static_cast<float>(remaining));
    }
}

void OldUIListView::scrollActionStep(int increment) {
    // An increment of more than a pitch is covered in pitch steps, so that a
    // fast scroll-to still arrives (each step recycles one cell per end).
    m_scrollRemaining -= increment;
    scrollInPitchSteps(increment);
}

void OldUIListView::scrollActionDone() {
    BusyScope busy(this);
    // The rounded increments may fall short of the whole distance.
    const int rest = m_scrollRemaining;
    m_scrollRemaining = 0;
    // Increments that add up to 97 of 100 leave 3 to cover here, before the listener hears of the
    // end.
    scrollInPitchSteps(rest);
    moveFinished();
}

void OldUIListView::moveFinished() {
    BusyScope busy(this);
    checkNeedBounce();
    if (m_scrollDoneTarget && m_scrollDoneOp)
        (m_scrollDoneTarget->*m_scrollDoneOp)(this, m_scrollTargetIndex, m_scrollToTopLeft);
}

bool OldUIListView::canAutoScrollCell() const {
    // The scroll-to methods divide by the pitch, so it has to be positive.
    if (!(m_cellPitch > 0)) return false;
    const float length = m_direction == LISTVIEW_DIR_HORIZONTAL ? getSize().width : getSize().height;
    // A view of 400 at pitch 100 holds 4 cells, so 5 items can be scrolled and 4 cannot.
    return m_dataLength > length / m_cellPitch;
}

void OldUIListView::scrollToBottomRightCellIndex(int index, int offset, float timePerCell, CCObject* target,
                                                 SEL_ListScrollToDone op) {
    if (!canAutoScrollCell() || m_shownCells.empty()) return;
    m_scrollToTopLeft = false;
    m_scrollDoneTarget = target;
    m_scrollDoneOp = target ? op : nullptr;
    // An index outside the data means the nearest end.
    const int i = std::max(0, std::min(index, m_dataLength - 1));
    m_scrollTargetIndex = i;
    Widget* last = m_shownCells.back();
    double f;
    if (m_direction == LISTVIEW_DIR_HORIZONTAL) {
        const double e = oldListTruncInt(last->getRightInParent());
        // Distance that brings the right edge of item i to the right side. With width 400, item 3
        // last and ending at 420, and pitch 100, item 6 needs -20 - 300 = -320, a move to the
        // left.
        f = getSize().width - e + static_cast<double>(m_showEnd - i) * m_cellPitch;
    } else {
        const double e = oldListTruncInt(last->getBottomInParent());
        // Distance that brings the lower edge of item i to 0. With item 5 last, its edge at -50
        // and pitch 100, item 8 needs 50 + 300 = 350 upward.
        f = -e - static_cast<double>(m_showEnd - i) * m_cellPitch;
    }
    // The offset shifts the goal but is left out of the time: 350 units at pitch 100 and 0.1
    // seconds per cell take 0.35 seconds.
    doScrollDistance(static_cast<float>(f + offset), static_cast<float>(std::fabs(f) * timePerCell / m_cellPitch));
}

void OldUIListView::scrollToTopLeftCellIndex(int index, int offset, float timePerCell, CCObject* target,
                                             SEL_ListScrollToDone op) {
    if (!canAutoScrollCell() || m_shownCells.empty()) return;
    m_scrollToTopLeft = true;
    m_scrollDoneTarget = target;
    m_scrollDoneOp = target ? op : nullptr;
    const int i = std::max(0, std::min(index, m_dataLength - 1));
    m_scrollTargetIndex = i;
    Widget* first = m_shownCells.front();
    double f;
    if (m_direction == LISTVIEW_DIR_HORIZONTAL) {
        const double e = oldListTruncInt(first->getLeftInParent());
        f = -e + static_cast<double>(m_showStart - i) * m_cellPitch + m_leadingMargin;
    } else {
        const double e = oldListTruncInt(first->getTopInParent());
        // With height 400, margin 10, pitch 100 and item 2 first with its top at 420, item 5 has
        // its top at 120 and needs 270 to reach 390.
        f = getSize().height - e - static_cast<double>(m_showStart - i) * m_cellPitch - m_leadingMargin;
    }
    doScrollDistance(static_cast<float>(f - offset), static_cast<float>(std::fabs(f) * timePerCell / m_cellPitch));
}

// ---- cells, detail and selection ----------------------------------------------

void OldUIListView::onCellClick(Widget* /*cell*/, int index) {
    if (index < 0) return;
    BusyScope busy(this);
    selectCell(index);
    // A click on the open item closes it; one on another item moves the detail there. While a fold
    // runs the click can still select, but the detail is left alone.
    if (m_detailEnabled && !m_foldRunning) {
        if (index == m_detailCellIndex)
            showDetailCell(false, -1);
        else
            showDetailCell(true, index);
    }
}

bool OldUIListView::onCellSelect(Widget*, int, int) { return true; }

// Does nothing here. openDetailAt calls it with true once the unfold has been started,
// hideDetailCell with false at its end.
void OldUIListView::onDetailCellShow(bool, Widget*, Widget*, int) {}

void OldUIListView::setDetailCell(Widget* widget) {
    // The container is made on first use. It lies behind the cells and clips the detail while that
    // slides.
    if (!m_detailContainer) {
        Layout* container = Layout::create();
        if (!container) return;
        container->setClippingEnabled(true);
        addChild(container, -10);
        m_detailContainer = container;
    }
    if (widget && widget == m_detailCell) {
        m_detailSize = widget->getSize();
        m_detailContainer->setSize(CCSize(m_detailSize.width, m_detailSize.height + 10));
        if (m_detailCellIndex < 0) widget->setVisible(false);
        return;
    }
    // A running fold would go on moving the widget that is replaced below.
    finishFoldNow();
    if (m_detailCell) {
        Widget* old = m_detailCell;
        m_detailCell = nullptr;
        m_detailCellIndex = m_hidingDetailIndex = -1;
        m_detailContainer->removeChild(old, true);
    }
    if (widget) {
        if (widget->getParent()) widget->removeFromParentAndCleanup(false);
        m_detailContainer->addChild(widget);
        m_detailCell = widget;
        m_detailSize = widget->getSize();
        m_detailContainer->setSize(CCSize(m_detailSize.width, m_detailSize.height + 10));
        widget->setVisible(false);
    }
}

void OldUIListView::setDetailEnabled(bool enabled) {
    m_detailEnabled = enabled;
    if (!enabled) showDetailCell(false, -1);
}

// Acts like a click, so it may also select the item, and it closes a detail already open there.
void OldUIListView::showDetailWithIndex(int index) {
    if (!m_detailEnabled) return;
    onCellClick(getCellByIndex(index), index);
}

void OldUIListView::showDetailCell(bool show, int index) {
    BusyScope busy(this);
    if (!show) {
        hideDetailCell(true);
        return;
    }
    // The old detail closes without animation, because container and detail cell are shared and
    // needed at the new place at once.
    if (m_detailCellIndex >= 0) hideDetailCell(false);
    openDetailAt(index);
}

void OldUIListView::openDetailAt(int index) {
    if (index < 0 || !m_detailCell || !m_detailContainer) return;
    Widget* c = getCellByIndex(index);
    if (!c) return;
    // Ended before the position is read, because a fold may still be moving this cell.
    finishFoldNow();
    // The container goes directly below the cell, and the detail starts one detail height up
    // inside it. With a height of 120 the detail slides from 120 to 0 while the cells after the
    // item move down by 120.
    m_detailContainer->setPosition(CCPoint(c->getPositionX(), c->getPositionY() - m_detailSize.height));
    m_detailCell->setPosition(CCPoint(0, m_detailSize.height));
    m_detailCell->setVisible(true);
    m_detailCellIndex = index;
    m_foldIsUnfold = true;
    // This is the place in m_shownCells of the first cell after the item: item 7 with m_showStart
    // 5 gives 3.
    unfoldDetail(true, index - m_showStart + 1);
    onDetailCellShow(true, m_detailCell, getCellByIndex(index), index);
}

void OldUIListView::unfoldDetail(bool unfold, int fromCell) {
    m_unfoldFromCell = fromCell;
    if (fromCell == -1) return;
    m_foldRunning = true;
    m_foldIsUnfold = unfold;
    const int d = oldListTruncInt(unfold ? -m_detailSize.height : m_detailSize.height);
    m_foldRemaining = d;
    CCNumberGrowupAction* grow =
        CCNumberGrowupAction::createWithStartEnd(0, d, 0.3f, VORN_NUMBER_GROWUP(OldUIListView::foldIncrement), this);
    // Without an action the whole offset is applied at once.
    if (!grow) {
        foldActionDone();
        return;
    }
    grow->setUpdateWithAddition(true);
    CCAction* seq = CCSequence::createWithTwoActions(CCEaseIn::create(grow, 0.3f),
                                                      CCCallFunc::create([this] { foldActionDone(); }));
    seq->setTag(kOldListFoldActionTag);
    runAction(seq);
}

// Moves the detail cell and the bound cells after the open item by the same amount, so the gap and
// its content stay together. What is left is counted in m_foldRemaining for foldActionDone.
void OldUIListView::foldIncrement(int increment) {
    if (!m_foldRunning) return;
    if (m_unfoldFromCell < 0) m_unfoldFromCell = 0;
    for (size_t i = static_cast<size_t>(m_unfoldFromCell); i < m_shownCells.size(); ++i) {
        Widget* w = m_shownCells[i];
        w->setPositionY(w->getPositionY() + increment);
    }
    if (m_detailCell) m_detailCell->setPositionY(m_detailCell->getPositionY() + increment);
    m_foldRemaining -= increment;
}

void OldUIListView::foldActionDone() {
    // The flag makes the end run once per fold, whether the action finishes or finishFoldNow comes
    // first.
    if (!m_foldRunning) return;
    BusyScope busy(this);
    // The rounded increments may fall short of the whole offset.
    if (m_foldRemaining != 0) foldIncrement(m_foldRemaining);
    if (m_foldIsUnfold)
        unfoldFinished();
    else
        foldFinished();
}

void OldUIListView::finishFoldNow() {
    if (!m_foldRunning) return;
    stopActionByTag(kOldListFoldActionTag);
    foldActionDone();
}

void OldUIListView::unfoldFinished() {
    m_foldRunning = false;
    m_unfoldFromCell = -1;
    if (m_detailCellIndex > 0 && m_detailContainer) {
        int d = 0;
        if (m_direction == LISTVIEW_DIR_HORIZONTAL) {
            const float right = m_detailContainer->getRightInParent();
            if (right > getSize().width) d = oldListTruncInt(right - getSize().width + 20);
            if (d > 0) {
                m_moveDirection = LISTVIEW_MOVE_DIR_LEFT;
                scrollChildren(static_cast<float>(-d));
            }
        } else {
            const float bottom = m_detailContainer->getBottomInParent();
            // Asks for 20 units more than is hidden: an edge at -35 gives 55. scrollChildren still
            // limits the move to one pitch.
            if (bottom < 0) d = oldListTruncInt(std::fabs(bottom) + 20);
            if (d > 0) {
                m_moveDirection = LISTVIEW_MOVE_DIR_UP;
                scrollChildren(static_cast<float>(d));
            }
        }
    }
    checkNeedBounce();
}

void OldUIListView::foldFinished() {
    m_foldRunning = false;
    if (m_detailCell) m_detailCell->setVisible(false);
    m_unfoldFromCell = -1;
    // Closing the detail shortens the content, which matters near the end of the data. The small
    // step gives scrollChildren a chance to recycle, and checkNeedBounce then closes a gap it
    // finds at the end.
    if (m_showEnd >= m_dataLength - 2) {
        if (m_direction == LISTVIEW_DIR_HORIZONTAL) {
            m_moveDirection = LISTVIEW_MOVE_DIR_LEFT;
        } else {
            m_moveDirection = LISTVIEW_MOVE_DIR_UP;
        }
        scrollChildren(0.1f);
    }
    checkNeedBounce();
}

void OldUIListView::hideDetailCell(bool animated) {
    finishFoldNow();
    // m_hidingDetailIndex carries the item through the closing, while m_detailCellIndex already
    // says that nothing is open; scrollChildren looks at both.
    m_hidingDetailIndex = m_detailCellIndex;
    if (m_hidingDetailIndex < 0 || !m_detailCell) return;
    BusyScope busy(this);
    m_detailCellIndex = -1;
    if (m_hidingDetailIndex < m_showStart) {
        // The item was scrolled out before the first bound cell, so the detail is hidden without a
        // fold.
        m_detailCell->setVisible(false);
        m_moveDirection = m_direction == LISTVIEW_DIR_HORIZONTAL ? LISTVIEW_MOVE_DIR_RIGHT : LISTVIEW_MOVE_DIR_DOWN;
        scrollChildren(0.1f);
    } else if (m_hidingDetailIndex <= m_showEnd) {
        const int from = m_hidingDetailIndex - m_showStart + 1;
        if (animated) {
            unfoldDetail(false, from);
        } else {
            // Takes the unfold back in one go. foldFinished is called directly, as no action will
            // do it.
            for (size_t i = static_cast<size_t>(std::max(from, 0)); i < m_shownCells.size(); ++i) {
                Widget* w = m_shownCells[i];
                w->setPositionY(w->getPositionY() + m_detailSize.height);
            }
            foldFinished();
        }
    }
    const int hiding = m_hidingDetailIndex;
    // With animation this is sent while the fold is still running.
    onDetailCellShow(false, m_detailCell, getCellByIndex(hiding), hiding);
    m_hidingDetailIndex = -1;
}

void OldUIListView::forgetDetailContainer() {
    // The detail cell is a child of the container, so both pointers and the fold that moves the
    // cell are dropped together.
    stopActionByTag(kOldListFoldActionTag);
    m_foldRunning = false;
    m_unfoldFromCell = -1;
    m_detailContainer = nullptr;
    m_detailCell = nullptr;
    m_detailCellIndex = m_hidingDetailIndex = -1;
}

void OldUIListView::setClickSelected(bool enable, Widget* frame) {
    // A call with the present setting does nothing, even if it brings another frame.
    if (enable == m_clickSelected) return;
    m_clickSelected = enable;
    if (frame) frame->retain();  // before the old one goes: it may be the same frame
    Widget* old = m_selectionFrame;
    m_selectionFrame = nullptr;
    if (old) {
        if (old->getParent()) {
            m_inRemoveAll = true;  // a direct removal, not one behind the list's back
            old->removeFromParentAndCleanup(true);
            m_inRemoveAll = false;
        }
        old->release();
    }
    if (frame) {
        if (frame->getParent()) frame->removeFromParentAndCleanup(true);
        // The reference taken at the top now belongs to m_selectionFrame; the destructor, a
        // removal or the next change gives it back.
        m_selectionFrame = frame;
        frame->setVisible(false);
        addChild(frame, -10);
    }
}

void OldUIListView::selectCell(int index) {
    if (index == m_selectedIndex || !m_clickSelected || !m_selectionFrame) return;
    m_selectedIndex = index;
    Widget* c = getCellByIndex(index);
    if (!c) return;
    const CCSize s = c->getSize();
    // This is the centre of the cell, counting its position as the lower left corner: (0, 310)
    // with size 200 by 80 gives (100, 350).
    m_selectionFrame->setPosition(CCPoint(c->getPositionX() + s.width / 2, c->getPositionY() + s.height / 2));
    m_selectionFrame->setVisible(true);
}

// Clearing the index lets the same item be selected again, since selectCell ignores the present
// one.
void OldUIListView::unselectCell() {
    m_selectedIndex = -1;
    if (m_selectionFrame) m_selectionFrame->setVisible(false);
}
