#pragma once
// The virtual list view: a layout panel that shows a data list of any length
// with a small fixed ring of cell widgets. The caller adds the cells once
// (addListItem) at their resting positions; the list binds each cell to a
// data index through the bind hooks (initChildEvent / updateChildEvent, which
// name the cell in getUpdateChild and the index in getUpdateDataIndex), and
// when a cell scrolls out at one end it is rebound to the next index at the
// other end and moved there. On top: vertical or horizontal direction, drag
// with inertia (600 units/s²) and a 0.2 s bounce, a postfix item after the
// last cell, a detail cell that folds open under a clicked cell (0.3 s), a
// selection frame behind the selected cell and animated scroll-to.
//
// Re-entrancy. Every scroll step, bind loop, inertia or bounce update and
// event call keeps the list alive (retain + autorelease). While one of them
// runs, requests that change the bound set or the cell set
// (initChildWithDataLength, reloadWithLength, refreshWithStart, addListItem,
// removeChild, removeAllChildren) are recorded and run in order right after
// it; of the rebinding requests only the latest is kept. So a handler may
// clear, rebuild or remove the list during its own event.
//
// Folds. A running fold or unfold is never dropped: whenever it is
// pre-empted (stopping all actions, rebinding, a new fold, hiding, removal
// of the detail container) its remaining offset is applied at once and its
// finished step runs. Presses are ignored while a fold runs (at most 0.3 s).
//
// Children removed behind the list's back: removing the postfix item, the
// detail container or the selection frame makes the list forget it;
// removeAllChildren also empties every cell list and the data indices.
// removeChild of a single cell keeps it in the lists (retained), so removing
// single cells for display is not supported.
//
// Listeners are a target and a member operation; the target is not retained
// and must clear its registration before it dies. Main thread only.
#include <vector>

#include "core/script/ScriptConstants.h"
#include "engine/gui/Layout.h"

typedef void (engine::CCObject::*SEL_ListViewEvent)(engine::CCObject* sender, int type);
typedef void (engine::CCObject::*SEL_ListChildEvent)(engine::CCObject* sender);
typedef void (engine::CCObject::*SEL_CCSScrollViewEvent)(engine::CCObject* sender, int type);
typedef void (engine::CCObject::*SEL_ListScrollToDone)(engine::CCObject* sender, int index, bool toTopLeft);
#define listvieweventselector(_S) static_cast<SEL_ListViewEvent>(&_S)
#define listchildeventselector(_S) static_cast<SEL_ListChildEvent>(&_S)
#define ccsscrollvieweventselector(_S) static_cast<SEL_CCSScrollViewEvent>(&_S)
#define listscrolltodoneselector(_S) static_cast<SEL_ListScrollToDone>(&_S)

class OldUIListView : public engine::Layout {
public:
    OldUIListView();
    ~OldUIListView() override;

    static OldUIListView* create();
    bool init() override;
    std::string getDescription() const override { return "ListViewEx"; }
    const char* getScriptTypeName() const override { return "OldUIListView"; }
    engine::Widget* createCloneInstance() override;
    void copySpecialProperties(engine::Widget* model) override;

    // ---- set-up
    bool addListItem(engine::Widget* widget);
    void setDirection(int direction);
    int getDirection() const { return m_direction; }
    void setPostfixItem(engine::Widget* widget);
    engine::Widget* getPostfixItem() const { return m_postfixItem; }
    void setShowPostfix(bool show);
    bool isShowPostfix() const { return m_showPostfix; }
    using Layout::removeChild;
    void removeChild(engine::CCNode* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void setClippingEnable(bool enabled) { setClippingEnabled(enabled); }
    void onSizeChanged() override;

    // ---- data binding
    void initChildWithDataLength(int length);
    void reloadWithLength(int length, int start);
    void refreshWithStart();
    void refreshCellWithIndex(int index);
    void refreshAllCell();
    int getDataLength() const { return m_dataLength; }
    int getShowStart() const { return m_showStart; }
    int getShowEnd() const { return m_showEnd; }
    int getShowCellCount() const { return static_cast<int>(m_shownCells.size()); }
    engine::Widget* getShowCellByIndex(int position) const;
    engine::Widget* getCellByIndex(int dataIndex) const;
    engine::Widget* getUpdateChild() const { return m_updateChild; }
    void setUpdateChild(engine::Widget* widget) { m_updateChild = widget; }
    int getUpdateDataIndex() const { return m_updateDataIndex; }
    void setUpdateDataIndex(int index) { m_updateDataIndex = index; }
    bool getUpdateSuccess() const { return m_updateSuccess; }
    void setUpdateSuccess(bool success) { m_updateSuccess = success; }
    virtual void initChildEvent();
    virtual void updateChildEvent();
    void addEventListenerListView(engine::CCObject* target, SEL_ListViewEvent op);
    void addInitChildEvent(engine::CCObject* target, SEL_ListChildEvent op);
    void addUpdateChildEvent(engine::CCObject* target, SEL_ListChildEvent op);
    void addEventListenerCCSScrollView(engine::CCObject* target, SEL_CCSScrollViewEvent op);

    // ---- scrolling
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setBouncedEnable(bool enabled) { m_bounceEnabled = enabled; }
    bool isBouncedEnable() const { return m_bounceEnabled; }
    bool isAtTopBoundary() const;
    bool isAtBottomBoundary() const;
    bool isAtLeftBoundary() const;
    bool isAtRightBoundary() const;
    void doScrollDistance(float distance, float duration);
    void scrollToTopLeftCellIndex(int index, int offset, float timePerCell, engine::CCObject* target,
                                  SEL_ListScrollToDone op);
    void scrollToBottomRightCellIndex(int index, int offset, float timePerCell, engine::CCObject* target,
                                      SEL_ListScrollToDone op);
    // One scroll step along the axis (clamped to one pitch); true while the
    // movement may continue.
    bool scrollChildren(float offset);

    // ---- cells, detail, selection
    virtual void onCellClick(engine::Widget* cell, int index);
    virtual bool onCellSelect(engine::Widget* cell, int a, int b);
    virtual void onDetailCellShow(bool shown, engine::Widget* detailCell, engine::Widget* cell, int index);
    void setDetailCell(engine::Widget* widget);
    void setDetailEnabled(bool enabled);
    bool isDetailEnabled() const { return m_detailEnabled; }
    void showDetailWithIndex(int index);
    int getDetailCellIndex() const { return m_detailCellIndex; }
    engine::Widget* getDetailCell() const { return m_detailCell; }
    engine::Layout* getDetailContainer() const { return m_detailContainer; }
    void showDetailCell(bool show, int index);
    void hideDetailCell(bool animated);
    bool isFoldRunning() const { return m_foldRunning; }
    void setClickSelected(bool enable, engine::Widget* frame);
    engine::Widget* getSelectionFrame() const { return m_selectionFrame; }
    int getSelectedIndex() const { return m_selectedIndex; }
    void selectCell(int index);
    void unselectCell();

    // ---- touch
    bool onTouchBegan(engine::CCTouch* touch, engine::CCEvent* event) override;
    void onTouchMoved(engine::CCTouch* touch, engine::CCEvent* event) override;
    void onTouchEnded(engine::CCTouch* touch, engine::CCEvent* event) override;
    void onTouchCancelled(engine::CCTouch* touch, engine::CCEvent* event) override;
    void checkChildInfo(int phase, engine::Widget* sender, const engine::CCPoint& point) override;
    void interceptTouchEvent(int phase, engine::Widget* sender, const engine::CCPoint& point);

    void update(float dt) override;

    // ---- state for callers and tests
    int getMoveDirection() const { return m_moveDirection; }
    bool isAutoScrolling() const { return m_autoScrolling; }
    float getAutoScrollSpeed() const { return m_autoScrollSpeed; }
    bool isBouncing() const { return m_bouncing; }
    float getCellPitch() const { return m_cellPitch; }
    float getLeadingMargin() const { return m_leadingMargin; }
    float getContentLength() const { return m_contentLength; }
    int getVisibleCellCount() const { return m_visibleCellCount; }
    const std::vector<engine::Widget*>& getItemWidgets() const { return m_itemWidgets; }
    const std::vector<engine::Widget*>& getShownCells() const { return m_shownCells; }
    int getScrollTargetIndex() const { return m_scrollTargetIndex; }

protected:
    struct Pending;
    class BusyScope;

    float axisOf(const engine::CCPoint& p) const;
    void moveWidget(engine::Widget* w, float offset) const;
    void placeWidget(engine::Widget* w, const engine::CCPoint& p) const;
    engine::CCPoint advance(const engine::CCPoint& p) const;
    float postfixLength() const;
    void computeGeometry();
    void computeVisibleCellCount();
    bool isBusy() const { return m_busy > 0; }
    void runPending();
    void deferRebind(int kind, int length, int start);
    void doInitChildWithDataLength(int length);
    void doReloadWithLength(int length, int start);
    void doAddListItem(engine::Widget* widget);
    void doRemoveChild(engine::CCNode* child, bool cleanup);
    void doRemoveAllChildren(bool cleanup);
    void placeUnboundCells(size_t from, engine::CCPoint p);

    void handlePress(const engine::CCPoint& point);
    void handleMove(const engine::CCPoint& point);
    void handleRelease(const engine::CCPoint& point);

    void moveChildren(float offset);
    void recycleCell(engine::Widget* cell);
    void setLoopPosition(size_t collectedCount);
    void followPostfix(engine::Widget* cell);
    void followLastBoundCell();

    void startAutoScroll(float speed);
    void stopAutoScroll();
    void autoScrollStep(float dt);
    void checkBoundary();
    bool checkNeedBounce();
    void bounceStep(float dt);
    bool bounceMove(float dx, float dy);
    void stopBounce();
    float lastEdgeBottom() const;
    float lastEdgeRight() const;

    bool canAutoScrollCell() const;
    void scrollActionStep(int increment);
    void scrollActionDone();
    void scrollInPitchSteps(double distance);
    void moveFinished();

    void openDetailAt(int index);
    void unfoldDetail(bool unfold, int fromCell);
    void foldIncrement(int increment);
    void foldActionDone();
    void finishFoldNow();
    void unfoldFinished();
    void foldFinished();
    void forgetDetailContainer();

    void scrollEvent(int type);

    int m_direction = LISTVIEW_DIR_VERTICAL;
    int m_moveDirection = LISTVIEW_MOVE_DIR_NONE;
    float m_touchStartLocation = 0, m_touchMoveLocation = 0, m_touchEndLocation = 0;
    float m_childFocusCancelOffset = 5.0f;
    bool m_scrollEnabled = true;
    bool m_bounceEnabled = true;
    bool m_touchBlocked = false;  // the current press came during a fold
    float m_topBoundary = 0, m_bottomBoundary = 0, m_leftBoundary = 0, m_rightBoundary = 0;
    bool m_autoScrolling = false;
    float m_autoScrollSpeed = 0;
    float m_autoScrollAcceleration = 600.0f;
    bool m_recordingSlide = false;
    float m_slideTime = 0;
    bool m_bouncing = false;
    float m_bounceSpeed = 0;
    engine::CCPoint m_bounceDirection;
    bool m_bounceTowardTop = false, m_bounceTowardLeft = false;
    bool m_topBounceNeeded = false, m_bottomBounceNeeded = false;
    bool m_leftBounceNeeded = false, m_rightBounceNeeded = false;

    std::vector<engine::Widget*> m_itemWidgets;  // retained; the other lists are subsets
    std::vector<engine::Widget*> m_shownCells;
    std::vector<engine::Widget*> m_updatePool;
    std::vector<engine::Widget*> m_recycledThisStep;
    std::vector<engine::Widget*> m_overCells;  // the over-edge collection of the current step

    int m_dataLength = 0, m_showStart = 0, m_showEnd = 0;
    engine::Widget* m_updateChild = nullptr;
    int m_updateDataIndex = -1;
    bool m_updateSuccess = false;
    float m_leadingMargin = 0, m_cellPitch = 0, m_contentLength = 0;
    int m_visibleCellCount = 0;
    engine::CCPoint m_firstItemPosition;

    engine::Widget* m_postfixItem = nullptr;  // child
    engine::CCSize m_postfixSize;
    bool m_showPostfix = true;

    engine::Widget* m_detailCell = nullptr;         // child of the container
    engine::Layout* m_detailContainer = nullptr;    // child
    engine::CCSize m_detailSize;
    int m_detailCellIndex = -1, m_hidingDetailIndex = -1, m_unfoldFromCell = -1;
    bool m_foldRunning = false, m_detailEnabled = false;
    bool m_foldIsUnfold = false;
    int m_foldRemaining = 0;  // offset the running fold has still to apply

    engine::Widget* m_selectionFrame = nullptr;  // child, retained
    bool m_clickSelected = false;
    int m_selectedIndex = -1;

    int m_scrollRemaining = 0;  // distance the running scroll action has still to cover
    int m_scrollTargetIndex = -1;
    bool m_scrollToTopLeft = false;
    engine::CCObject* m_scrollDoneTarget = nullptr;
    SEL_ListScrollToDone m_scrollDoneOp = nullptr;

    engine::CCObject* m_scrollTarget = nullptr;
    SEL_CCSScrollViewEvent m_scrollOp = nullptr;
    engine::CCObject* m_listViewTarget = nullptr;
    SEL_ListViewEvent m_listViewOp = nullptr;
    engine::CCObject* m_initChildTarget = nullptr;
    SEL_ListChildEvent m_initChildOp = nullptr;
    engine::CCObject* m_updateChildTarget = nullptr;
    SEL_ListChildEvent m_updateChildOp = nullptr;

    int m_busy = 0;
    bool m_runningPending = false;
    bool m_inRemoveAll = false;
    std::vector<Pending>* m_pending = nullptr;
};
