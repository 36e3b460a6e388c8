/*
 * Builds and runs a virtual list whose cells come from script. Setting the create handler starts a
 * build, which asks the script for a first cell, measures it, clears the old cells and adds as
 * many new ones as the list's length needs. After that the base list's bind, click, select, detail
 * and scroll callbacks are passed on to the script handler stored for each. Script code may call
 * back into the list at those points, so the calls run inside a busy scope that holds back changes
 * to the list until the outermost scope ends.
 */
#include "core/ui/CCSListViewEx.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ui/CCSItemCellBase.h"
#include "engine/base/CCLog.h"
#include "engine/base/CCObject.h"
#include "engine/base/ScriptEngine.h"

using namespace engine;

namespace {

// Passing the id already stored changes nothing, because releasing it would leave the slot naming
// a dead handler. Otherwise the slot takes the new id before the old one is released, so it does
// not hold a released id at any moment.
void listExReplaceHandler(int& slot, int handler) {
    if (slot == handler) return;
    int old = slot;
    slot = handler;
    releaseScriptHandler(old);
}

// Converts to int by dropping the fraction, so 4.9 gives 4 and -2.7 gives -2. NaN gives 0 and
// values beyond the int range stop at its limits, since a plain cast of such values is undefined
// behaviour in C++. The build feeds it sizes that come from script-made cells, hence the care.
int listExTrunc(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

// The list is busy (requests that change it wait) and alive across a build
// or a handler call; the outermost scope runs what waited.
class CCSListViewEx::WrapperBusy {
public:
    explicit WrapperBusy(CCSListViewEx* list) : m_list(list) {
        m_list->retain();
        ++m_list->m_busy;
    }
    ~WrapperBusy() {
        // Scopes nest, for instance a handler call inside a bind, so the waiting requests run when
        // the count is back at zero. The reference taken in the constructor is still held here,
        // because those requests work on the list. It is then given up through autorelease, not
        // release, so that the list is not destroyed while methods further up the stack are still
        // using it.
        if (--m_list->m_busy == 0) m_list->runPending();
        m_list->autorelease();
    }
    WrapperBusy(const WrapperBusy&) = delete;
    WrapperBusy& operator=(const WrapperBusy&) = delete;

private:
    CCSListViewEx* m_list;
};

CCSListViewEx::CCSListViewEx() = default;

CCSListViewEx::~CCSListViewEx() {
    for (int* h : {&m_createCellHandler, &m_updateCellHandler, &m_selectCellHandler, &m_clickCellHandler,
                   &m_scrollEventHandler, &m_detailCellHandler, &m_topLeftDoneHandler, &m_bottomRightDoneHandler})
        releaseScriptHandler(*h);
}

CCSListViewEx* CCSListViewEx::createWithPanel(Layout* panel, int dir) {
    if (!panel) return nullptr;
    CCSListViewEx* list = new CCSListViewEx();
    return autoreleasedIf(list, list->initWithPanel(panel, dir));
}

CCSListViewEx* CCSListViewEx::create(const CCSize& size, int dir) {
    CCSListViewEx* list = new CCSListViewEx();
    return autoreleasedIf(list, list->init(size, dir));
}

bool CCSListViewEx::initWithPanel(Layout* panel, int dir) {
    if (!panel || !OldUIListView::init()) return false;
    // Removing the panel from its parent below may drop its last reference, so it is held until
    // this method returns.
    CCObjectHold hold(panel);
    copyWidgetAttributes(panel);
    setLayoutType(panel->getLayoutType());
    setTouchEnabled(true);
    // Direction 1 is vertical and any other value is horizontal; init follows the same rule.
    setDirection(dir == 1 ? LISTVIEW_DIR_VERTICAL : LISTVIEW_DIR_HORIZONTAL);
    const char* image = panel->getBackGroundImageFileName();
    setBackGroundImageScale9Enabled(panel->isBackGroundImageScale9Enabled());
    if (image && *image) setBackGroundImage(image, panel->getBackGroundImageTexType());
    // The list joins the parent before the panel leaves it, under the list's own z-order and tag
    // as they stand after the attribute copy. A panel without a parent just lends its attributes,
    // and the caller has to add the list somewhere.
    if (CCNode* parent = panel->getParent()) {
        parent->addChild(this, getZOrder(), getTag());
        parent->removeChild(panel, true);
    }
    return true;
}

bool CCSListViewEx::init(const CCSize& size, int dir) {
    if (!OldUIListView::init()) return false;
    setTouchEnabled(true);
    setDirection(dir == 1 ? LISTVIEW_DIR_VERTICAL : LISTVIEW_DIR_HORIZONTAL);
    setSize(size);
    return true;
}

Widget* CCSListViewEx::createCloneInstance() {
    CCSListViewEx* list = new CCSListViewEx();
    // Calls the base init by its qualified name, since the init declared in this class wants a
    // size and a direction. The new list starts with no script handlers.
    return autoreleasedIf(list, list->OldUIListView::init());
}

// ---- handlers

void CCSListViewEx::setCreateCellHandler(int handler) {
    // Setting the same handler again still rebuilds the list. Setting 0 outside a build leaves the
    // present cells alone, because buildCells returns at once; during a build it makes the next
    // askForCell return null, which ends the build early.
    listExReplaceHandler(m_createCellHandler, handler);
    if (m_building) return;  // the running build goes on with the new handler
    buildCells();
}

void CCSListViewEx::setUpdateCellHandler(int handler) { listExReplaceHandler(m_updateCellHandler, handler); }
void CCSListViewEx::setSelectCellHandler(int handler) { listExReplaceHandler(m_selectCellHandler, handler); }
void CCSListViewEx::setClickCellHandler(int handler) { listExReplaceHandler(m_clickCellHandler, handler); }
void CCSListViewEx::setDetailCellHandler(int handler) { listExReplaceHandler(m_detailCellHandler, handler); }

void CCSListViewEx::setScrollEventHandler(int handler) {
    const bool had = m_scrollEventHandler != 0;
    listExReplaceHandler(m_scrollEventHandler, handler);
    // The listener is added once, on the first non-zero handler, and stays registered. Setting the
    // handler to 0 later silences it through the zero check in callListHandler, and a further
    // handler is picked up from the slot without registering again.
    if (!had && handler != 0 && !m_scrollListening) {
        m_scrollListening = true;
        addEventListenerCCSScrollView(this, ccsscrollvieweventselector(CCSListViewEx::onListScroll));
    }
}

void CCSListViewEx::clearAllItem() {
    stopAutoScroll();
    removeAllChildren();
}

void CCSListViewEx::scrollToTopLeftCellIndex(int index, int offset, float timePerCell, int handler) {
    // The handler is stored before the scroll starts, so a completion raised during the call below
    // already finds it. There is one slot for each scroll kind: a new scroll of the same kind
    // releases the previous handler, and a finished scroll leaves its handler stored until the
    // next one or the destructor.
    listExReplaceHandler(m_topLeftDoneHandler, handler);
    OldUIListView::scrollToTopLeftCellIndex(index, offset, timePerCell, this,
                                            listscrolltodoneselector(CCSListViewEx::onScrollToDone));
}

void CCSListViewEx::scrollToBottomRightCellIndex(int index, int offset, float timePerCell, int handler) {
    listExReplaceHandler(m_bottomRightDoneHandler, handler);
    OldUIListView::scrollToBottomRightCellIndex(index, offset, timePerCell, this,
                                                listscrolltodoneselector(CCSListViewEx::onScrollToDone));
}

// Common path for handlers whose answer is not needed. An unset handler or a missing Lua engine
// makes the call a quiet no-op. The busy scope lets a handler clear or rebind the list without
// pulling cells from under the caller.
void CCSListViewEx::callListHandler(int handler, const std::vector<ScriptArg>& args) {
    if (handler == 0) return;
    ScriptEngine* engine = currentScriptEngine();
    if (!engine || !engine->toLuaEngine()) return;
    WrapperBusy busy(this);
    engine->invokeHandler(handler, args);
}

// ---- building

CCSItemCellBase* CCSListViewEx::askForCell(int index) {
    if (m_createCellHandler == 0) return nullptr;
    ScriptEngine* engine = currentScriptEngine();
    if (!engine || !engine->toLuaEngine()) return nullptr;
    std::vector<ScriptResult> results;
    if (!engine->invokeHandlerWithResults(m_createCellHandler,
                                          {ScriptArg::Object(this, "CCSListViewEx"), ScriptArg::Int(index)}, 1,
                                          results) ||
        results.empty())
        return nullptr;  // a script error is told by the script engine
    CCSItemCellBase* cell = results[0].kind == ScriptResult::Kind::Object
                                ? dynamic_cast<CCSItemCellBase*>(results[0].object)
                                : nullptr;
    if (!cell) {
        log("[c++][CCSListViewEx] the create handler gave no CCSItemCellBase for cell %d; the build stops", index);
        return nullptr;
    }
    // A cell that is already shown somewhere (or twice here) counts as none.
    const auto& cells = getItemWidgets();
    // Both tests are needed, since a cell without a parent may still be in the item list. On a
    // rebuild the old cells are still in place when the first new cell is asked for, so a handler
    // that hands back one of them is refused and the old list stays.
    if (cell->getParent() || std::find(cells.begin(), cells.end(), cell) != cells.end()) {
        log("[c++][CCSListViewEx] the create handler returned a cell that is already in use; the build stops");
        return nullptr;
    }
    return cell;
}

// The first cell is obtained before the old cells are removed, so a failing handler leaves the
// list as it was. A failure later on keeps the cells added so far. A call made during a running
// build returns at once.
void CCSListViewEx::buildCells() {
    if (m_createCellHandler == 0 || m_building) return;
    WrapperBusy busy(this);
    m_building = true;
    // The clone source is static state shared by all item cells, so it is saved here and put back
    // at the end. Its widget is retained because it may be one of the cells the build removes.
    const CCSItemCellBase::CloneSource previous = CCSItemCellBase::getCloneSource();
    if (previous.widget) previous.widget->retain();
    CCSItemCellBase* first = askForCell(0);
    if (first) {
        CCObjectHold holdFirst(first);
        first->setAsCloneObj(true);
        doRemoveAllChildren(true);
        const bool vertical = getDirection() != LISTVIEW_DIR_HORIZONTAL;
        const float length = vertical ? getSize().height : getSize().width;
        const float cellLength = vertical ? first->getSize().height : first->getSize().width;
        int extra = 0;
        // The truncated length is the divisor of the modulo below, so a cell shorter than one
        // unit, or one with a NaN length, must not reach it.
        const int c = listExTrunc(cellLength);
        if (c < 1) {
            log("[c++][CCSListViewEx] the first cell is %g long; only that cell is built", cellLength);
        } else {
            // A 400 unit list with 100 unit cells gives 5, the remainder 0 adds nothing, and the
            // decrement leaves 4, so 5 cells are built. At 430 units the remainder 30 adds one,
            // which makes 6 cells. At 3 units the result is 0 and the first cell stands alone.
            extra = listExTrunc(static_cast<double>(length) / cellLength + 1.0);
            if (listExTrunc(length) % c >= 5) ++extra;
            --extra;
            extra = std::max(0, std::min(extra, static_cast<int>(kMaxExtraCells)));
        }
        CCSItemCellBase* cell = first;
        // The limit is tested after a cell has been added, so the first cell goes in even when
        // extra is 0. Spacing uses the first cell's length throughout, while the cell's own size
        // serves for centring across the list. In a 400 unit vertical list with 100 unit cells, y
        // runs 295, 195, 95 and so on.
        for (int p = 0;; ++p) {
            CCObjectHold holdCell(cell);
            const CCSize size = cell->getSize();
            if (vertical)
                cell->setPosition(CCPoint((getSize().width - size.width) / 2, (length - 5) - (p + 1) * cellLength));
            else
                cell->setPosition(CCPoint(5 + p * cellLength, (getSize().height - size.height) / 2));
            cell->setParentList(this);
            doAddListItem(cell);
            if (p >= extra) break;
            cell = askForCell(p);
            if (!cell) break;
        }
    }
    CCSItemCellBase::setCloneSource(previous);
    if (previous.widget) previous.widget->release();
    // Cleared before the busy scope ends, so requests that waited run with the build over and may
    // start a new one.
    m_building = false;
}

// ---- binding and events

void CCSListViewEx::updateBoundCell() {
    CCSItemCellBase* cell = dynamic_cast<CCSItemCellBase*>(getUpdateChild());
    if (!cell) return;
    const int index = getUpdateDataIndex();
    cell->setCellIndex(index);
    CCObjectHold holdCell(cell);
    callListHandler(m_updateCellHandler, {ScriptArg::Object(this, "CCSListViewEx"), ScriptArg::Int(index),
                                          ScriptArg::Object(cell, "CCSItemCellBase")});
}

void CCSListViewEx::initChildEvent() {
    // This outer scope spans the base step and the script handler together, so a change asked for
    // by the handler waits until the whole bind is over; updateChildEvent relies on the same.
    WrapperBusy busy(this);
    OldUIListView::initChildEvent();
    updateBoundCell();
}

void CCSListViewEx::updateChildEvent() {
    WrapperBusy busy(this);
    OldUIListView::updateChildEvent();
    updateBoundCell();
    // Reported even if no handler is set or the cell is of another type.
    setUpdateSuccess(true);
}

void CCSListViewEx::onCellClick(Widget* cell, int index) {
    WrapperBusy busy(this);
    // The base click handling or the script may remove the cell, yet it is still passed on as an
    // argument afterwards.
    CCObjectHold holdCell(cell);
    OldUIListView::onCellClick(cell, index);
    CCSItemCellBase* item = dynamic_cast<CCSItemCellBase*>(cell);
    if (!item) return;
    callListHandler(m_clickCellHandler, {ScriptArg::Object(this, "CCSListViewEx"), ScriptArg::Int(index),
                                         ScriptArg::Object(item, "CCSItemCellBase")});
}

// Asks the script whether a cell may be selected. With no handler, no Lua engine or a cell of
// another type the answer is yes, but a handler that fails or returns nothing means no. Results
// follow Lua truth: nil and false refuse, and everything else accepts, the number 0 included.
bool CCSListViewEx::onCellSelect(Widget* cell, int a, int b) {
    CCSItemCellBase* item = dynamic_cast<CCSItemCellBase*>(cell);
    if (m_selectCellHandler == 0 || !item) return true;
    ScriptEngine* engine = currentScriptEngine();
    if (!engine || !engine->toLuaEngine()) return true;
    WrapperBusy busy(this);
    CCObjectHold holdCell(item);
    std::vector<ScriptResult> results;
    if (!engine->invokeHandlerWithResults(m_selectCellHandler,
                                          {ScriptArg::Object(this, "CCSListViewEx"), ScriptArg::Int(a),
                                           ScriptArg::Int(b), ScriptArg::Object(item, "CCSItemCellBase")},
                                          1, results) ||
        results.empty())
        return false;
    switch (results[0].kind) {
        case ScriptResult::Kind::Nil: return false;
        case ScriptResult::Kind::Bool: return results[0].number != 0;
        default: return true;  // any other value is true to a script
    }
}

void CCSListViewEx::onDetailCellShow(bool shown, Widget* detailCell, Widget* cell, int index) {
    WrapperBusy busy(this);
    OldUIListView::onDetailCellShow(shown, detailCell, cell, index);
    CCSItemCellBase* item = dynamic_cast<CCSItemCellBase*>(cell);
    if (!item) return;
    // Only the list cell decides whether the script is called; detail may be null here, and the
    // handler still runs.
    CCSItemCellBase* detail = dynamic_cast<CCSItemCellBase*>(detailCell);
    CCObjectHold holdCell(item);
    CCObjectHold holdDetail(detail);
    callListHandler(m_detailCellHandler,
                    {ScriptArg::Object(this, "CCSListViewEx"), ScriptArg::Object(detail, "CCSItemCellBase"),
                     ScriptArg::Object(item, "CCSItemCellBase"), ScriptArg::Int(index), ScriptArg::Bool(shown)});
}

void CCSListViewEx::onListScroll(CCObject*, int type) {
    callListHandler(m_scrollEventHandler, {ScriptArg::Object(this, "CCSListViewEx"), ScriptArg::Int(type),
                                           ScriptArg::Int(getShowStart()), ScriptArg::Int(getShowEnd())});
}

// Both scroll kinds finish here, and the flag picks the slot that the matching scroll call filled.
void CCSListViewEx::onScrollToDone(CCObject*, int index, bool toTopLeft) {
    callListHandler(toTopLeft ? m_topLeftDoneHandler : m_bottomRightDoneHandler,
                    {ScriptArg::Object(this, "CCSListViewEx"), ScriptArg::Int(index), ScriptArg::Bool(toTopLeft)});
}
