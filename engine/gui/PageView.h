#pragma once
// A horizontal pager: pages (Layout panels) side by side; a drag moves them,
// and the release settles on a page.
//
// Positions: with step = the cell size's width when a cell size is set (not
// the zero size), else the view's width, page i rests at
//   x = step × (i − current page index) + cell x offset,  y = 0.
// A drag moves every page by the finger's x movement, clamped so that the
// first page never stands right of the cell x offset and the last page never
// left of it (scrollPages, the relative page move).
//
// Release: let d be the current page's x minus the cell x offset. d at or
// below −step / 2 turns to the next page, d at or above step / 2 to the
// previous one (none beyond the first or last page); otherwise the view
// settles back on the current page. Settling (scrollToPage) moves the pages
// by the pending auto-scroll distance at |distance| / 0.2 × scroll speed
// points per second (the scroll speed factor defaults to 1, so a settle takes
// 0.2 s), driven by update(dt) frame by frame; the last frame lands exactly,
// then the page-turning event (PAGEVIEW_EVENT_TURNING) goes to the listener
// or the script listener. Every settle ends with the event, also one that
// returns to the page it started from.
//
// Touches: the view's own touches and its children's (through the
// child-touch hook) run handlePressLogic / handleMoveLogic /
// handleReleaseLogic, which a subclass may override to skip them. A drag
// moves the pages once the finger has moved more than kPageViewDragThreshold
// points along x (then by the whole movement); a child under such a drag
// loses the focus (no click). The hook passes the phase on to the view's widget parent.
//
// The page list is the view's own; pages are also its widget children, and
// a page's anchor point becomes (0, 0) when it is added.
// Removing a page's node from the view removes it from the list. Handlers
// may remove or release the view during the turning event (it holds itself
// across the call). Main thread only.
#include <string>

#include "engine/gui/DragLayout.h"

namespace engine {

typedef void (CCObject::*SEL_PageViewEvent)(CCObject* sender, PageViewEventType type);
#define pagevieweventselector(_SELECTOR) (engine::SEL_PageViewEvent)(&_SELECTOR)

constexpr float kPageViewDragThreshold = 5.0f;

class PageView : public DragLayout {
public:
    PageView();
    ~PageView() override;
    static PageView* create();
    bool init() override;

    std::string getDescription() const override { return "PageView"; }
    const char* getScriptTypeName() const override { return "PageView"; }

    // ---- pages
    // Adds the widget to the page at pageIdx; with forceCreate and pageIdx
    // equal to the page count, a new page of the view's size is made first.
    void addWidgetToPage(Widget* widget, int pageIdx, bool forceCreate);
    // Appends a page (null or a page already in the view is refused, logged).
    void addPage(Layout* page);
    // Inserts before index (an index at or past the end appends).
    void insertPage(Layout* page, int index);
    void removePage(Layout* page);
    // An index outside [0, count) is refused (logged).
    void removePageAtIndex(int index);
    void removeAllPages();
    CCArray* getPages() const { return m_pages; }
    Layout* getPage(int index) const;
    int getPageCount() const;

    // ---- the current page
    int getCurPageIndex() const { return m_curPageIdx; }
    // Sets the index only (no page moves, no event); for subclasses that
    // place pages themselves.
    void setCurPageIndex(int index) { m_curPageIdx = index; }
    // The animated settle on a page (ignored outside [0, count)).
    void scrollToPage(int index);
    // The distance the pages still have to move in the running (or next)
    // settle; setting it does not start a settle.
    float getAutoScrollDistance() const { return m_autoScrollDistance; }
    void setAutoScrollDistance(float distance) { m_autoScrollDistance = distance; }
    bool isAutoScrolling() const { return m_autoScrolling; }
    // The relative page move of a drag (clamped at the first and last page);
    // false when the clamp took all of it.
    bool scrollPages(float offset);
    // Moves every page by offset (no clamp).
    void movePages(float offset);
    // Places every page at its resting position for the current index (the
    // index is first brought into [0, count)).
    void updateChildrenPosition();

    // ---- settings
    // The factor of the settling speed; not positive is refused (logged).
    void setScrollSpeed(float factor);
    float getScrollSpeed() const { return m_scrollSpeed; }
    // The step between page positions (its width); the zero size means the
    // view's width. Places the pages again.
    void setCellSize(const CCSize& size);
    const CCSize& getCellSize() const { return m_cellSize; }
    // Where the current page rests (x). Places the pages again.
    void setCellXoffset(float x);
    float getCellXoffset() const { return m_cellXoffset; }
    float getPageStep() const;

    // ---- events: one family, a native listener (the target is not
    // retained) or a script handler (owned by the view); a registration
    // replaces the previous one of either form, null / 0 clears it
    void addEventListenerPageView(CCObject* target, SEL_PageViewEvent selector);
    void addPageViewEventScriptListener(int handler);

    // ---- touches

    // The page list follows removals of page nodes.
    void removeChild(CCNode* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // The view places its pages itself; its layout type is kept but not run.
    void doLayout() override;

    void update(float dt) override;
    void onExit() override;

protected:
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

    void handlePressLogic(const CCPoint& worldPoint) override;
    void handleMoveLogic(const CCPoint& worldPoint) override;
    void handleReleaseLogic(const CCPoint& worldPoint) override;
    void interceptTouchEvent(int phase, Widget* sender, const CCPoint& worldPoint) override;
    void pageTurningEvent();
    void forgetPage(Layout* page);

    CCArray* m_pages = nullptr;
    int m_curPageIdx = 0;
    float m_autoScrollDistance = 0;
    float m_autoScrollSpeed = 0;
    bool m_autoScrolling = false;
    float m_scrollSpeed = 1.0f;
    CCSize m_cellSize;
    float m_cellXoffset = 0;

    bool m_pressed = false;
    bool m_dragMoved = false;
    float m_touchStartX = 0;
    float m_touchLastX = 0;

    CCObject* m_listener = nullptr;  // not retained (the listener owns the view)
    SEL_PageViewEvent m_selector = nullptr;
    int m_scriptHandler = 0;
};

}  // namespace engine
