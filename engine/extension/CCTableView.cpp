/*
 * Shows a long list of rows using only the cells that meet the scroll window. Row sizes are summed
 * into m_cellsPositions, and each offset change reaches scrollViewDidScroll, which queues cells
 * that left the window and asks for rows that entered it. Row counts, sizes and cells come from
 * the data source, or from script handlers when there is none. m_cellsUsed, sorted by index, and
 * m_indices must describe the same rows, and positions must be rebuilt before the content size
 * whenever the row count changes.
 */
#include "engine/extension/CCTableView.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCTouch.h"

namespace engine {

CCTableView::CCTableView() = default;

CCTableView::~CCTableView() {
    // Three separate references: the touched cell's own, one per cell in use and one per queued
    // cell.
    if (m_touchedCell) m_touchedCell->release();
    for (CCTableViewCell* c : m_cellsUsed) c->release();
    for (CCTableViewCell* c : m_cellsFreed) c->release();
}

CCTableView* CCTableView::create(CCTableViewDataSource* dataSource, const CCSize& size, CCNode* container) {
    CCTableView* table = new CCTableView();
    if (!table->initWithViewSize(size, container)) {
        table->release();
        return nullptr;
    }
    table->autorelease();
    // The order matters: positions need the data source, the content size needs the positions, and
    // setting the size lays out the first cells. With a null source no script handler is
    // registered yet, so the table starts with 0 rows until reloadData().
    table->setDataSource(dataSource);
    table->updateCellPositions();
    table->updateContentSize();
    return table;
}

CCTableView* CCTableView::create(const CCSize& size, CCNode* container) {
    return create(nullptr, size, container);
}

bool CCTableView::initWithViewSize(const CCSize& size, CCNode* container) {
    if (!CCScrollView::initWithViewSize(size, container)) return false;
    // Set after the base initialiser; the base default is both directions.
    m_direction = kCCScrollViewDirectionVertical;
    return true;
}

void CCTableView::setVerticalFillOrder(CCTableViewVerticalFillOrder order) {
    if (m_fillOrder == order) return;
    m_fillOrder = order;
    // With no cells shown the new order is only stored; otherwise the visible cells must be placed
    // again.
    if (!m_cellsUsed.empty()) reloadData();
}

// Only the axis is stored here. Positions and content size follow it the next time they are
// rebuilt, for example by reloadData().
void CCTableView::setDirection(CCScrollViewDirection direction) {
    // A table scrolls along one axis.
    if (direction == kCCScrollViewDirectionBoth || direction == kCCScrollViewDirectionNone)
        direction = kCCScrollViewDirectionVertical;
    CCScrollView::setDirection(direction);
}

// This and the next two questions go to the data source if one is set, else to the script. Nothing
// is cached, so answers may change between calls.
unsigned int CCTableView::numberOfCells() {
    return m_dataSource ? m_dataSource->numberOfCellsInTableView(this) : scriptNumberOfCells();
}

CCSize CCTableView::cellSizeForIndex(unsigned int idx) {
    return m_dataSource ? m_dataSource->tableCellSizeForIndex(this, idx) : scriptCellSize(idx);
}

CCTableViewCell* CCTableView::cellForIndex(unsigned int idx) {
    return m_dataSource ? m_dataSource->tableCellAtIndex(this, idx) : scriptCellAtIndex(idx);
}

void CCTableView::reportScriptAnswer(int kind, const char* what) {
    // One bit per kind, so a bad handler asked on every scroll logs once. Kind 8 uses bit 256;
    // kinds from 32 up would not fit the mask.
    if (kind < 0 || kind >= 32 || (m_reportedKinds & (1u << kind))) return;
    m_reportedKinds |= 1u << kind;
    log("[CCTableView] the script handler of kind %d %s", kind, what);
}

unsigned int CCTableView::scriptNumberOfCells() {
    std::vector<ScriptResult> r;
    if (!executeScriptEvent(kNumberOfCellsInTableView, false, 0, 1, r)) return 0;
    // Fractions are cut, so 12.9 means 12 rows. Anything but a number becomes -1 and fails the
    // range check.
    double n = r[0].kind == ScriptResult::Kind::Number ? std::trunc(r[0].number) : -1;
    // Counts beyond what a table can lay out are refused as nonsense.
    if (!(n >= 0 && n < kCCTableViewMaxRows)) {
        reportScriptAnswer(kNumberOfCellsInTableView, "gave no usable row count (0 rows)");
        return 0;
    }
    return static_cast<unsigned int>(n);
}

CCSize CCTableView::scriptCellSize(unsigned int idx) {
    std::vector<ScriptResult> r;
    if (!executeScriptEvent(kTableCellSizeForIndex, true, idx, 2, r)) return CCSize(0, 0);
    if (r[0].kind != ScriptResult::Kind::Number || r[1].kind != ScriptResult::Kind::Number) {
        reportScriptAnswer(kTableCellSizeForIndex, "gave no width and height (size 0, 0)");
        return CCSize(0, 0);
    }
    // A side that is negative, infinite or NaN becomes 0 on its own: (-5, 40) gives (0, 40).
    auto side = [](double v) { return std::isfinite(v) && v > 0 ? static_cast<float>(v) : 0.0f; };
    return CCSize(side(r[0].number), side(r[1].number));
}

CCTableViewCell* CCTableView::scriptCellAtIndex(unsigned int idx) {
    std::vector<ScriptResult> r;
    // Despite its name, this kind asks for the cell itself, not a size.
    if (!executeScriptEvent(kTableCellSizeAtIndex, true, idx, 1, r)) return nullptr;
    CCTableViewCell* cell =
        r[0].kind == ScriptResult::Kind::Object ? dynamic_cast<CCTableViewCell*>(r[0].object) : nullptr;
    if (!cell) reportScriptAnswer(kTableCellSizeAtIndex, "gave no table-view cell (no cell)");
    return cell;
}

// ---- geometry

void CCTableView::updateCellPositions() {
    unsigned int count = numberOfCells();
    // One entry per row start plus one for the end. Heights 40, 60 and 50 give 0, 40, 100, 150, so
    // each row's span is the gap to the next entry and the last entry is the total.
    m_cellsPositions.assign(count + 1, 0.0f);
    float at = 0;
    for (unsigned int i = 0; i < count; ++i) {
        m_cellsPositions[i] = at;
        CCSize s = cellSizeForIndex(i);
        at += m_direction == kCCScrollViewDirectionHorizontal ? s.width : s.height;
    }
    m_cellsPositions[count] = at;
}

void CCTableView::updateContentSize() {
    // The size across the scroll axis is the view's own, which leaves nothing to scroll that way.
    // The setContentOffset calls below also trigger the layout of cells.
    float total = m_cellsPositions.empty() ? 0 : m_cellsPositions.back();
    CCSize size = m_direction == kCCScrollViewDirectionHorizontal ? CCSize(total, m_viewSize.height)
                                                                 : CCSize(m_viewSize.width, total);
    if (m_container) m_container->setContentSize(size);
    // Start at the beginning of the content: the left, or the top.
    if (m_direction == kCCScrollViewDirectionHorizontal)
        setContentOffset(CCPoint(0, 0));
    else
        setContentOffset(CCPoint(0, minContainerOffset().y));
}

CCPoint CCTableView::rawOffsetFromIndex(unsigned int idx) const {
    // Start of the row along the axis, regardless of fill order; an index past the table gives 0.
    float v = idx < m_cellsPositions.size() ? m_cellsPositions[idx] : 0;
    return m_direction == kCCScrollViewDirectionHorizontal ? CCPoint(v, 0) : CCPoint(0, v);
}

CCPoint CCTableView::offsetFromIndex(unsigned int idx) const {
    CCPoint offset = rawOffsetFromIndex(idx);
    if (m_direction != kCCScrollViewDirectionHorizontal && m_fillOrder == kCCTableViewFillTopDown && m_container &&
        idx + 1 < m_cellsPositions.size()) {
        // Layout space has y pointing up, so top-down rows are mirrored. With heights 40, 60, 50
        // and content 150 high, row 1 sits at 150 - 40 - 60 = 50, its lower edge.
        float h = m_cellsPositions[idx + 1] - m_cellsPositions[idx];
        offset.y = m_container->getContentSize().height - offset.y - h;
    }
    return offset;
}

// The row whose span holds v (positions along the axis), clamped to the rows.
unsigned int CCTableView::rawIndexFromOffset(CCPoint offset) const {
    if (m_cellsPositions.size() < 2) return CC_INVALID_INDEX;
    float v = m_direction == kCCScrollViewDirectionHorizontal ? offset.x : offset.y;
    // Finds the first start beyond v and steps back one; the end entry is left out of the search.
    // With starts 0, 40, 100, a v of 40 gives row 1, -5 clamps to row 0 and 400 to row 2.
    auto it = std::upper_bound(m_cellsPositions.begin(), m_cellsPositions.end() - 1, v);
    long idx = static_cast<long>(it - m_cellsPositions.begin()) - 1;
    long last = static_cast<long>(m_cellsPositions.size()) - 2;
    return static_cast<unsigned int>(std::max(0L, std::min(last, idx)));
}

unsigned int CCTableView::indexFromOffset(const CCPoint& point) const {
    if (m_cellsPositions.size() < 2 || !m_container) return CC_INVALID_INDEX;
    CCPoint offset = point;
    // Undoes the mirroring of offsetFromIndex: in content 150 high, y 120 becomes 30.
    if (m_direction != kCCScrollViewDirectionHorizontal && m_fillOrder == kCCTableViewFillTopDown)
        offset.y = m_container->getContentSize().height - offset.y;
    float v = m_direction == kCCScrollViewDirectionHorizontal ? offset.x : offset.y;
    // Checked here because rawIndexFromOffset clamps; a point beside the rows must not count as
    // the nearest one.
    if (v < 0 || v >= m_cellsPositions.back()) return CC_INVALID_INDEX;
    return rawIndexFromOffset(offset);
}

// ---- cells

CCTableViewCell* CCTableView::cellAtIndex(unsigned int idx) const {
    // The set answers quickly for rows not shown, which is the usual question during layout.
    if (!m_indices.count(idx)) return nullptr;
    for (CCTableViewCell* c : m_cellsUsed)
        if (c->getIdx() == idx) return c;
    return nullptr;
}

CCTableViewCell* CCTableView::dequeueCell() {
    // Null tells the caller to make a new cell. Otherwise the cell queued longest is handed out.
    if (m_cellsFreed.empty()) return nullptr;
    CCTableViewCell* cell = m_cellsFreed.front();
    m_cellsFreed.erase(m_cellsFreed.begin());
    cell->autorelease();  // the queue's reference, handed on
    return cell;
}

void CCTableView::setIndexForCell(unsigned int idx, CCTableViewCell* cell) {
    // The anchor is the lower left corner, the point offsetFromIndex computes. Neither m_cellsUsed
    // nor m_indices is updated, so callers that renumber cells must do that.
    cell->setAnchorPoint(CCPoint(0, 0));
    cell->setPosition(offsetFromIndex(idx));
    cell->setIdx(idx);
}

void CCTableView::addCellIfNecessary(CCTableViewCell* cell) {
    if (cell->getParent() != m_container) {
        if (cell->getParent()) cell->removeFromParentAndCleanup(true);
        m_container->addChild(cell);
    }
    // Insertion keeps the list sorted by index, so setIndexForCell must run first. The reference
    // taken here is separate from the one the container holds on its child.
    auto at = std::lower_bound(m_cellsUsed.begin(), m_cellsUsed.end(), cell,
                               [](CCTableViewCell* a, CCTableViewCell* b) { return a->getIdx() < b->getIdx(); });
    cell->retain();
    m_cellsUsed.insert(at, cell);
    m_indices.insert(cell->getIdx());
}

void CCTableView::cellEvent(int kind, CCTableViewCell* cell) {
    if (int h = getScriptHandler(kind))
        if (ScriptEngine* engine = currentScriptEngine())
            engine->invokeHandler(h, {ScriptArg::Object(this, getScriptTypeName()), ScriptArg::Object(cell, "CCTableViewCell")});
}

void CCTableView::moveCellOutOfSight(CCTableViewCell* cell) {
    auto it = std::find(m_cellsUsed.begin(), m_cellsUsed.end(), cell);
    if (it == m_cellsUsed.end()) return;
    // The cell leaves the used list and the index set before any callback, so handlers that query
    // the table no longer find it.
    m_cellsUsed.erase(it);  // its reference moves to the queue
    m_indices.erase(cell->getIdx());
    m_cellsFreed.push_back(cell);
    // Listeners are told before reset() and while the cell is still in the container.
    if (m_tableDelegate) m_tableDelegate->tableCellWillRecycle(this, cell);
    cellEvent(kTableCellWillRecycle, cell);
    cell->reset();
    if (cell->getParent() == m_container) m_container->removeChild(cell, true);
}

void CCTableView::detachCell(CCTableViewCell* cell) {
    // Drops the cell without queueing it or telling anyone. It may be destroyed by the last
    // release, so nothing touches it afterwards.
    auto it = std::find(m_cellsUsed.begin(), m_cellsUsed.end(), cell);
    if (it == m_cellsUsed.end()) return;
    m_cellsUsed.erase(it);
    m_indices.erase(cell->getIdx());
    if (m_touchedCell == cell) {
        m_touchedCell = nullptr;
        cell->release();
    }
    cell->release();
}

void CCTableView::updateCellAtIndex(unsigned int idx) {
    if (idx == CC_INVALID_INDEX) return;
    if (idx >= numberOfCells()) return;
    CCObjectHold hold(this);
    // The old cell is queued before the request, so the data source can dequeue that same cell for
    // the row.
    if (CCTableViewCell* old = cellAtIndex(idx)) moveCellOutOfSight(old);
    CCTableViewCell* cell = cellForIndex(idx);
    // Without a cell the row stays blank and its index stays out of m_indices, so the next layout
    // asks again.
    if (!cell || !m_container) return;
    // Inserting a cell twice would list it under two rows.
    if (std::find(m_cellsUsed.begin(), m_cellsUsed.end(), cell) != m_cellsUsed.end()) return;  // shown elsewhere
    auto freed = std::find(m_cellsFreed.begin(), m_cellsFreed.end(), cell);
    if (freed != m_cellsFreed.end()) {  // taken back without dequeueCell
        // Left in the queue, the cell could be handed out again while shown. autorelease() gives
        // up the queue's reference but keeps the cell alive until addCellIfNecessary retains it.
        m_cellsFreed.erase(freed);
        cell->autorelease();
    }
    setIndexForCell(idx, cell);
    addCellIfNecessary(cell);
}

void CCTableView::insertCellAtIndex(unsigned int idx) {
    if (idx == CC_INVALID_INDEX) return;
    CCObjectHold hold(this);
    unsigned int count = numberOfCells();  // the new row already counted
    if (idx >= count) return;
    updateCellPositions();
    std::set<unsigned int> indices;
    // Makes a gap for the new row: inserting at 2 turns shown rows 1, 2, 3 into 1, 3, 4. The shift
    // keeps the sort order, but m_indices has to be rebuilt.
    for (CCTableViewCell* c : m_cellsUsed) {
        if (c->getIdx() >= idx) setIndexForCell(c->getIdx() + 1, c);
        indices.insert(c->getIdx());
    }
    m_indices.swap(indices);
    updateCellAtIndex(idx);
    // Saved because updateContentSize jumps back to the start of the content.
    CCPoint offset = getContentOffset();
    updateContentSize();
    setContentOffset(offset);
}

void CCTableView::removeCellAtIndex(unsigned int idx) {
    if (idx == CC_INVALID_INDEX) return;
    CCObjectHold hold(this);
    unsigned int count = numberOfCells();  // the row already gone
    // An index equal to the count is valid: it is the former last row. Removing row 4 of 5 leaves
    // a count of 4.
    if (idx > count) return;
    // The cell must go before the renumbering, or the row that moves into its place would share
    // its index.
    if (CCTableViewCell* cell = cellAtIndex(idx)) moveCellOutOfSight(cell);
    updateCellPositions();
    std::set<unsigned int> indices;
    for (CCTableViewCell* c : m_cellsUsed) {
        if (c->getIdx() > idx) setIndexForCell(c->getIdx() - 1, c);
        indices.insert(c->getIdx());
    }
    m_indices.swap(indices);
    CCPoint offset = getContentOffset();
    updateContentSize();
    setContentOffset(offset);
}

void CCTableView::reloadData() {
    CCObjectHold hold(this);
    // Ends the highlight first, while the cell is still in use. All cells are then queued for
    // reuse rather than destroyed, and updateContentSize lays out rows from the start.
    releaseTouchedCell();
    while (!m_cellsUsed.empty()) moveCellOutOfSight(m_cellsUsed.front());
    m_indices.clear();
    updateCellPositions();
    updateContentSize();
}

bool CCTableView::executeScriptEvent(int kind, bool withIndex, unsigned int idx, int maxResults,
                                     std::vector<ScriptResult>& results) {
    results.clear();
    int h = getScriptHandler(kind);
    ScriptEngine* engine = currentScriptEngine();
    // False means nobody could be asked; callers then use 0 rows, size 0 or no cell without
    // logging.
    if (!h || !engine) return false;
    std::vector<ScriptArg> args{ScriptArg::Object(this, getScriptTypeName())};
    if (withIndex) args.push_back(ScriptArg::Int(idx));
    // The handler may remove the table, so it is kept alive until the call returns.
    CCObjectHold hold(this);
    return engine->invokeHandlerWithResults(h, args, maxResults, results);
}

// ---- scrolling

void CCTableView::notifyScrolled() {
    CCObjectHold hold(this);
    // Replaces the base version: cells are laid out before the script handler hears of the scroll,
    // and the table delegate is told from within this call.
    scrollViewDidScroll(this);
    if (int h = getScriptHandler(kScrollViewScriptScroll))
        if (ScriptEngine* engine = currentScriptEngine())
            engine->invokeHandler(h, {ScriptArg::Object(this, getScriptTypeName())});
}

void CCTableView::scrollViewDidScroll(CCScrollView*) {
    // Asking for cells runs outside code that may move the offset and arrive here again; the flag
    // ignores such nested calls.
    if (m_layingOut || !m_container) return;
    unsigned int count = numberOfCells();
    // If the row count no longer matches the positions, no span can be relied on, so all cells are
    // put away until the positions are rebuilt.
    if (count == 0 || m_cellsPositions.size() != count + 1) {
        while (!m_cellsUsed.empty()) moveCellOutOfSight(m_cellsUsed.front());
        return;
    }
    m_layingOut = true;
    float scale = getZoomScale();
    CCPoint offset = getContentOffset();
    float lo, hi;
    if (m_direction == kCCScrollViewDirectionHorizontal) {
        lo = -offset.x / scale;
        hi = lo + m_viewSize.width / scale;
    } else {
        // Turns the window into positions along the rows. With content 150, view 100 and offset
        // -50 at scale 1, bottom is 50 and top is 150, so top-down gives lo 0 and hi 100.
        float bottom = -offset.y / scale, top = bottom + m_viewSize.height / scale;
        if (m_fillOrder == kCCTableViewFillTopDown) {
            float h = m_container->getContentSize().height;
            lo = h - top;
            hi = h - bottom;
        } else {
            lo = bottom;
            hi = top;
        }
    }
    // The window's last row ends strictly inside it.
    unsigned int start = rawIndexFromOffset(m_direction == kCCScrollViewDirectionHorizontal ? CCPoint(lo, 0) : CCPoint(0, lo));
    unsigned int end = rawIndexFromOffset(m_direction == kCCScrollViewDirectionHorizontal ? CCPoint(hi, 0) : CCPoint(0, hi));
    // A row that merely starts at the window's edge is not visible. With starts 0, 40, 100 and hi
    // 100 the lookup gives row 2, which is stepped back to row 1.
    if (end > start && m_cellsPositions[end] >= hi) --end;
    // Collected first, since moveCellOutOfSight edits the list being walked. Queueing these before
    // new rows are requested lets their cells be reused at once.
    std::vector<CCTableViewCell*> out;
    for (CCTableViewCell* c : m_cellsUsed)
        if (c->getIdx() < start || c->getIdx() > end) out.push_back(c);
    for (CCTableViewCell* c : out) moveCellOutOfSight(c);
    for (unsigned int i = start; i <= end && i < count; ++i)
        if (!m_indices.count(i)) updateCellAtIndex(i);
    m_layingOut = false;
    if (m_tableDelegate) m_tableDelegate->scrollViewDidScroll(this);
}

// ---- touches

CCTableViewCell* CCTableView::cellUnderTouch(CCTouch* touch) const {
    if (!m_container) return nullptr;
    unsigned int idx = indexFromOffset(m_container->convertToNodeSpace(touch->getLocation()));
    // Null also when the row exists but has no cell shown.
    return idx == CC_INVALID_INDEX ? nullptr : cellAtIndex(idx);
}

void CCTableView::releaseTouchedCell() {
    if (!m_touchedCell) return;
    CCTableViewCell* cell = m_touchedCell;
    // Cleared before the callbacks, so a handler that reloads the table cannot end the highlight
    // twice.
    m_touchedCell = nullptr;
    if (m_tableDelegate) m_tableDelegate->tableCellUnhighlight(this, cell);
    cellEvent(kTableCellUnhighLight, cell);
    cell->release();
}

bool CCTableView::ccTouchBegan(CCTouch* touch, CCEvent* event) {
    if (!isVisible()) return false;
    CCObjectHold hold(this);
    bool taken = CCScrollView::ccTouchBegan(touch, event);
    if (taken && getTouchCount() == 1) {
        releaseTouchedCell();
        if (CCTableViewCell* cell = cellUnderTouch(touch)) {
            // Held separately so that the cell survives being recycled while the finger is down.
            cell->retain();
            m_touchedCell = cell;
            if (m_tableDelegate) m_tableDelegate->tableCellHighlight(this, cell);
            cellEvent(kTableCellHighLight, cell);
        }
    } else if (getTouchCount() > 1) {
        // A second finger means this is no tap, so the highlight ends.
        releaseTouchedCell();
    }
    return taken;
}

void CCTableView::ccTouchMoved(CCTouch* touch, CCEvent* event) {
    CCObjectHold hold(this);
    CCScrollView::ccTouchMoved(touch, event);
    // Once the drag threshold is passed the touch is a scroll and can no longer become a tap.
    if (m_touchedCell && isTouchMoved()) releaseTouchedCell();
}

void CCTableView::ccTouchEnded(CCTouch* touch, CCEvent* event) {
    if (!isVisible()) return;
    CCObjectHold hold(this);
    if (m_touchedCell) {
        CCTableViewCell* cell = m_touchedCell;
        // The local pointer now owns the reference, so handlers may reload the table without
        // releasing this cell early. Whether it was a tap is decided before they run, as they can
        // recycle the cell.
        m_touchedCell = nullptr;
        // Cells may have no size of their own: a touch that ends inside the
        // view, on a cell still shown, is a tap on it.
        bool inside = cell->getParent() == m_container && getViewRect().containsPoint(touch->getLocation());
        if (m_tableDelegate) m_tableDelegate->tableCellUnhighlight(this, cell);
        cellEvent(kTableCellUnhighLight, cell);
        if (inside) {
            if (m_tableDelegate) m_tableDelegate->tableCellTouched(this, cell);
            cellEvent(kTableCellTouched, cell);
        }
        cell->release();
    }
    // Called last, so the touch is still tracked while the cell handlers run; coasting or sliding
    // back starts after them.
    CCScrollView::ccTouchEnded(touch, event);
}

void CCTableView::ccTouchCancelled(CCTouch* touch, CCEvent* event) {
    CCObjectHold hold(this);
    CCScrollView::ccTouchCancelled(touch, event);
    // A cancelled touch ends the highlight but never reports a tap.
    releaseTouchedCell();
}

}  // namespace engine
