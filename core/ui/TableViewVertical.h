#pragma once
// A vertical table view (rows from the top) whose rows leave with an
// animation: moveOutCell slides the row out to the left over 0.4 s; then
// either the rows below rise into the gap with a small bounce, or (showNewCell)
// the row now at that index fades in after a reload. The script handler of
// kind kTableViewMoveOver (1000) is told once at the end of every move, with
// the view and the moved row.
//
// While a move runs the view ignores touches and further moves and holds the
// moved row. The end of a move is driven by an action of the view itself, so
// a reload or teardown during the move cannot lose it: a reload first
// finishes the move, and teardown takes the moved row down.
//
// LUA_TableViewDataSource answers the view's data-source questions from the
// view's own script handlers (kinds 8, 6, 7: rows, row size, row cell), with
// the engine table view's rules for their answers (CCTableView::scriptNumberOfCells).
//
// Main thread only.
#include "engine/extension/CCTableView.h"

class LUA_TableViewDataSource : public engine::CCObject, public engine::CCTableViewDataSource {
public:
    static LUA_TableViewDataSource* create();
    unsigned int numberOfCellsInTableView(engine::CCTableView* table) override;
    engine::CCSize tableCellSizeForIndex(engine::CCTableView* table, unsigned int idx) override;
    engine::CCTableViewCell* tableCellAtIndex(engine::CCTableView* table, unsigned int idx) override;
};

class TableViewVertical : public engine::CCTableView {
public:
    enum { kTableViewMoveOver = 1000 };
    static const float kSlideDuration;

    // Autoreleased: view size, no container; the data source is not retained.
    static TableViewVertical* create(engine::CCTableViewDataSource* dataSource, const engine::CCSize& viewSize);
    // The script form: makes its own LUA_TableViewDataSource, kept alive as
    // the view's user object (a dictionary, key "TableViewVerticalDataSource"),
    // and reloads.
    static TableViewVertical* createForScript(const engine::CCSize& viewSize);
    ~TableViewVertical() override;

    // Nothing for a null cell, during a move, without a parent, or for a cell
    // that is not a row of this view.
    void moveOutCell(engine::CCTableViewCell* cell, bool showNewCell);
    bool isCellMoving() const { return m_cellMoving; }
    float getFollowDelay() const { return m_followDelay; }

    // A reload during a move finishes the move first.
    void reloadData() override;
    void cleanup() override;
    const char* getScriptTypeName() const override { return "TableViewVertical"; }

    bool ccTouchBegan(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchMoved(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchEnded(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchCancelled(engine::CCTouch* touch, engine::CCEvent* event) override;

private:
    TableViewVertical() = default;
    void closeGap();
    void bounceRowsAbove(unsigned int movedIdx);
    void moveOver();
    void showNewRow();
    void endFadeIn();
    // True unless the kind-1000 handler answered a number that truncates to 0.
    bool tellMoveOver();
    // Finishes a running move at once (reload, teardown).
    void finishMove();
    void dropMovingCell();

    enum class Phase { Idle, Sliding, ClosingGap, FadingIn, Ending };
    bool m_cellMoving = false;
    bool m_showNewCell = false;
    Phase m_phase = Phase::Idle;
    engine::CCTableViewCell* m_movingCell = nullptr;  // retained during a move
    engine::CCPoint m_savedContentOffset;
    engine::CCSize m_movingCellSize;
    float m_slideDuration = 0;
    float m_followDelay = 0;
    unsigned int m_cellCount = 0;
};
