/*
 * Lays pages side by side and turns them by dragging. A finger move shifts all pages through
 * scrollPages; the release picks a target and calls scrollToPage, which only records a distance
 * and a speed. update then carries the pages there, places them with updateChildrenPosition and
 * sends the turning event. Each page is held twice, in m_pages and as a child node, and the two
 * must change together. Resting positions are computed from m_curPageIdx, so that index is brought
 * into range before pages are placed.
 */
#include "engine/gui/PageView.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CCArray.h"
#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCTouch.h"

namespace engine {

namespace {

// A settle covers its distance in this many seconds at scroll speed 1.
constexpr float kPageViewSettleTime = 0.2f;

}  // namespace

PageView::PageView() = default;

PageView::~PageView() {
    releaseScriptHandler(m_scriptHandler);
    safeRelease(m_pages);
}

PageView* PageView::create() {
    PageView* view = new PageView();
    return autoreleasedIf(view, view->init());
}

bool PageView::init() {
    if (!DragLayout::init()) return false;
    if (!m_pages) {
        m_pages = CCArray::create();
        // create returns an autoreleased array; this reference keeps it for the view's life and is
        // given back in the destructor.
        m_pages->retain();
    }
    setClippingEnabled(true);
    setTouchEnabled(true);
    return true;
}

// ---- pages ------------------------------------------------------------------

void PageView::addWidgetToPage(Widget* widget, int pageIdx, bool forceCreate) {
    if (!widget) {
        log("PageView::addWidgetToPage: widget is null");
        return;
    }
    if (pageIdx < 0) {
        log("PageView::addWidgetToPage: page index %d out of range", pageIdx);
        return;
    }
    const int count = getPageCount();
    if (pageIdx < count) {
        getPage(pageIdx)->addChild(widget);
        return;
    }
    // Only the index just past the end can make a page: with 2 pages, index 2 adds a third, while
    // index 5 is refused even with forceCreate, so the list gets no gaps.
    if (!forceCreate || pageIdx != count) {
        log("PageView::addWidgetToPage: page index %d out of range", pageIdx);
        return;
    }
    Layout* page = Layout::create();
    if (!page) return;
    page->setSize(getSize());
    page->addChild(widget);
    addPage(page);
}

void PageView::addPage(Layout* page) { insertPage(page, getPageCount()); }

void PageView::insertPage(Layout* page, int index) {
    if (!page) {
        log("PageView::insertPage: page is null");
        return;
    }
    if (m_pages->containsObject(page)) {
        log("PageView::insertPage: the page is already in the view");
        return;
    }
    // A node can have one parent only, so a page still attached elsewhere is refused before the
    // list changes.
    if (page->getParent()) {
        log("PageView::insertPage: the page already has a parent");
        return;
    }
    const int count = getPageCount();
    if (index < 0) index = 0;
    if (index > count) index = count;
    m_pages->insertObject(page, static_cast<unsigned>(index));
    // With the anchor at the lower left corner, the x that updateChildrenPosition sets is the
    // page's left edge.
    page->setAnchorPoint(CCPoint(0, 0));
    DragLayout::addChild(page, page->getZOrder(), page->getTag());
    updateChildrenPosition();
}

// Takes the page off the list only; the caller removes the node and places the rest. The current
// index is pulled back when it falls off the end: with 3 pages and index 2, removing one gives
// index 1. The list drops its reference here, so callers that still need the page retain it first.
void PageView::forgetPage(Layout* page) {
    m_pages->removeObject(page);
    if (m_curPageIdx >= getPageCount()) m_curPageIdx = getPageCount() > 0 ? getPageCount() - 1 : 0;
}

void PageView::removePage(Layout* page) {
    if (!page || !m_pages->containsObject(page)) {
        log("PageView::removePage: not a page of the view");
        return;
    }
    page->retain();
    forgetPage(page);
    DragLayout::removeChild(page, true);
    page->release();
    updateChildrenPosition();
}

void PageView::removePageAtIndex(int index) {
    if (index < 0 || index >= getPageCount()) {
        log("PageView::removePageAtIndex: index %d out of range (%d pages)", index, getPageCount());
        return;
    }
    removePage(getPage(index));
}

void PageView::removeAllPages() {
    while (getPageCount() > 0) removePage(getPage(0));
    // Children that are not pages stay, unlike in removeAllChildren.
    m_curPageIdx = 0;
}

Layout* PageView::getPage(int index) const {
    // m_pages is null until init makes it, so a call arriving during DragLayout::init finds no
    // pages.
    if (!m_pages || index < 0 || index >= getPageCount()) return nullptr;
    return static_cast<Layout*>(m_pages->objectAtIndex(static_cast<unsigned>(index)));
}

int PageView::getPageCount() const { return m_pages ? static_cast<int>(m_pages->count()) : 0; }

void PageView::removeChild(CCNode* child, bool cleanup) {
    Layout* page = dynamic_cast<Layout*>(child);
    // Takes the same steps as removePage, so a page removed as a plain node also leaves the list,
    // but with the caller's cleanup choice.
    if (page && m_pages && m_pages->containsObject(page)) {
        page->retain();
        forgetPage(page);
        DragLayout::removeChild(page, cleanup);
        page->release();
        updateChildrenPosition();
        return;
    }
    DragLayout::removeChild(child, cleanup);
}

void PageView::removeAllChildrenWithCleanup(bool cleanup) {
    if (m_pages) m_pages->removeAllObjects();
    m_curPageIdx = 0;
    DragLayout::removeAllChildrenWithCleanup(cleanup);
}

void PageView::removeAllChildren() { removeAllChildrenWithCleanup(true); }

// ---- positions --------------------------------------------------------------

float PageView::getPageStep() const {
    // One nonzero side is enough to count as a cell size, and the width is then used as it is,
    // even when it is 0.
    if (m_cellSize.width != 0 || m_cellSize.height != 0) return m_cellSize.width;
    return getSize().width;
}

void PageView::updateChildrenPosition() {
    const int count = getPageCount();
    if (count <= 0) {
        m_curPageIdx = 0;
        return;
    }
    if (m_curPageIdx >= count) m_curPageIdx = count - 1;
    if (m_curPageIdx < 0) m_curPageIdx = 0;
    // With step 480, offset 20 and current index 1, three pages stand at -460, 20 and 500.
    const float step = getPageStep();
    for (int i = 0; i < count; ++i)
        getPage(i)->setPosition(CCPoint(step * (i - m_curPageIdx) + m_cellXoffset, 0));
}

void PageView::movePages(float offset) {
    for (int i = 0; i < getPageCount(); ++i) {
        Layout* page = getPage(i);
        page->setPosition(CCPoint(page->getPositionX() + offset, page->getPositionY()));
    }
}

bool PageView::scrollPages(float offset) {
    const int count = getPageCount();
    if (count <= 0 || !std::isfinite(offset)) return false;
    float real = offset;
    const float first = getPage(0)->getPositionX();
    const float last = getPage(count - 1)->getPositionX();
    // With cell offset 0 and the first page at -30, a move of 50 is cut to 30. The max with 0
    // keeps a page already past the limit from being pulled back against the finger.
    if (real > 0 && first + real > m_cellXoffset) real = std::max(0.0f, m_cellXoffset - first);
    if (real < 0 && last + real < m_cellXoffset) real = std::min(0.0f, m_cellXoffset - last);
    if (real != 0) movePages(real);
    // True only when the whole offset was applied; a move that was cut even in part gives false.
    return real == offset;
}

void PageView::doLayout() { m_doLayoutDirty = false; }

void PageView::onSizeChanged() {
    DragLayout::onSizeChanged();
    // A pending distance was measured with the old step, so the settle is dropped and the pages
    // are placed at once, without a turning event.
    m_autoScrolling = false;
    updateChildrenPosition();
}

// ---- settling ---------------------------------------------------------------

void PageView::scrollToPage(int index) {
    if (index < 0 || index >= getPageCount()) return;
    // The index changes before the pages move, so during the settle getCurPageIndex already names
    // the target.
    m_curPageIdx = index;
    Layout* page = getPage(index);
    m_autoScrollDistance = -(page->getPositionX() - m_cellXoffset);
    // Speed grows with distance, so a settle of any length takes the same time: 460 points give
    // 2300 points per second, 0.2 s at scroll speed 1 and 0.1 s at 2.
    m_autoScrollSpeed = std::fabs(m_autoScrollDistance) / kPageViewSettleTime * m_scrollSpeed;
    m_autoScrolling = true;
}

void PageView::update(float dt) {
    DragLayout::update(dt);
    if (!m_autoScrolling || !(dt > 0)) return;
    const float step = m_autoScrollSpeed * dt;
    // A settle of distance 0 ends here on its first frame and still sends the event. The speed
    // test ends one whose distance was set from outside while the speed is 0, as it could make no
    // progress.
    if (std::fabs(m_autoScrollDistance) <= step || m_autoScrollSpeed <= 0) {
        // The last frame lands exactly on the resting positions.
        m_autoScrollDistance = 0;
        // Cleared before the event, so a scrollToPage called by the handler stays in force.
        m_autoScrolling = false;
        updateChildrenPosition();
        pageTurningEvent();
        return;
    }
    const float move = m_autoScrollDistance > 0 ? step : -step;
    movePages(move);
    m_autoScrollDistance -= move;
}

void PageView::setScrollSpeed(float factor) {
    // Written as a negated test so that NaN is refused too. A running settle keeps its speed; the
    // factor counts from the next scrollToPage.
    if (!(factor > 0) || !std::isfinite(factor)) {
        log("PageView::setScrollSpeed: the factor must be positive (%f)", factor);
        return;
    }
    m_scrollSpeed = factor;
}

void PageView::setCellSize(const CCSize& size) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 || size.height < 0) {
        log("PageView::setCellSize: not a size (%f, %f)", size.width, size.height);
        return;
    }
    m_cellSize = size;
    m_autoScrolling = false;
    updateChildrenPosition();
}

void PageView::setCellXoffset(float x) {
    if (!std::isfinite(x)) {
        log("PageView::setCellXoffset: not a number");
        return;
    }
    m_cellXoffset = x;
    m_autoScrolling = false;
    updateChildrenPosition();
}

// ---- events -----------------------------------------------------------------

void PageView::addEventListenerPageView(CCObject* target, SEL_PageViewEvent selector) {
    releaseScriptHandler(m_scriptHandler);
    m_listener = target;
    m_selector = selector;
}

void PageView::addPageViewEventScriptListener(int handler) {
    m_listener = nullptr;
    m_selector = nullptr;
    // Releasing a handler that is set again would drop the very one being kept.
    if (handler == m_scriptHandler) return;
    releaseScriptHandler(m_scriptHandler);
    m_scriptHandler = handler;
}

void PageView::pageTurningEvent() {
    retain();  // a handler may remove the view
    if (m_listener && m_selector) (m_listener->*m_selector)(this, PAGEVIEW_EVENT_TURNING);
    if (m_scriptHandler) invokeWidgetScript(m_scriptHandler, {ScriptArg::Int(PAGEVIEW_EVENT_TURNING)});
    // A delayed release keeps the view alive until after update, which called this, has returned.
    autorelease();
}

// ---- touches ----------------------------------------------------------------

void PageView::handlePressLogic(const CCPoint& worldPoint) {
    m_pressed = true;
    m_dragMoved = false;
    // A press halts a settle where it stands, without an event; the release starts a new one.
    m_autoScrolling = false;
    m_touchStartX = worldPoint.x;
    m_touchLastX = worldPoint.x;
}

void PageView::handleMoveLogic(const CCPoint& worldPoint) {
    if (!m_pressed) return;
    if (!m_dragMoved) {
        if (std::fabs(worldPoint.x - m_touchStartX) <= kPageViewDragThreshold) return;
        m_dragMoved = true;
    }
    // m_touchLastX is still the press point when the threshold is first crossed: pressed at 100, a
    // move to 103 does nothing and one to 108 shifts the pages by 8.
    const float offset = worldPoint.x - m_touchLastX;
    m_touchLastX = worldPoint.x;
    scrollPages(offset);
}

void PageView::handleReleaseLogic(const CCPoint& worldPoint) {
    if (!m_pressed) return;
    // The last movement has to be applied while m_pressed is still set, or handleMoveLogic would
    // ignore it.
    handleMoveLogic(worldPoint);
    m_pressed = false;
    const int count = getPageCount();
    if (count <= 0) return;
    // setCurPageIndex takes an unchecked index, so it is brought into range before getPage uses
    // it.
    if (m_curPageIdx < 0 || m_curPageIdx >= count) updateChildrenPosition();
    const float location = getPage(m_curPageIdx)->getPositionX() - m_cellXoffset;
    const float boundary = getPageStep() / 2.0f;
    int target = m_curPageIdx;
    // With step 480 the limit is 240: a current page dragged to -250 turns to the next, one at
    // -100 goes back.
    if (location <= -boundary && m_curPageIdx + 1 < count) target = m_curPageIdx + 1;
    else if (location >= boundary && m_curPageIdx > 0) target = m_curPageIdx - 1;
    scrollToPage(target);
}

void PageView::interceptTouchEvent(int phase, Widget* sender, const CCPoint& worldPoint) {
    switch (phase) {
        case WIDGET_TOUCH_PHASE_BEGAN:
            handlePressLogic(worldPoint);
            break;
        case WIDGET_TOUCH_PHASE_MOVED:
            handleMoveLogic(worldPoint);
            if (m_dragMoved && sender) sender->setFocused(false);
            break;
        case WIDGET_TOUCH_PHASE_ENDED:
        // A cancelled touch settles like an ended one, or the pages would stay between two resting
        // positions.
        case WIDGET_TOUCH_PHASE_CANCELED:
            handleReleaseLogic(worldPoint);
            break;
        default:
            break;
    }
}

void PageView::onExit() {
    unscheduleUpdate();
    m_pressed = false;
    DragLayout::onExit();
}

// ---- cloning ----------------------------------------------------------------

Widget* PageView::createCloneInstance() { return PageView::create(); }

void PageView::copySpecialProperties(Widget* model) {
    DragLayout::copySpecialProperties(model);
    PageView* other = dynamic_cast<PageView*>(model);
    if (!other) return;
    m_scrollSpeed = other->m_scrollSpeed;
    m_cellSize = other->m_cellSize;
    m_cellXoffset = other->m_cellXoffset;
}

void PageView::copyClonedWidgetChildren(Widget* model) {
    PageView* other = dynamic_cast<PageView*>(model);
    if (!other) {
        DragLayout::copyClonedWidgetChildren(model);
        return;
    }
    for (int i = 0; i < other->getPageCount(); ++i) {
        Layout* page = dynamic_cast<Layout*>(other->getPage(i)->clone());
        if (page) addPage(page);
    }
    // Set only after the pages are in: insertPage places pages each time, and that would clamp an
    // index of 2 to 0 at the first page.
    m_curPageIdx = other->m_curPageIdx;
    updateChildrenPosition();
}

}  // namespace engine
