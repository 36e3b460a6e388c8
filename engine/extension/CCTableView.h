#pragma once
// A table view: a scroll view whose content is a column (or row) of cells
// that a data source supplies. Only the cells inside the visible window
// exist; a cell that scrolls out goes to the reuse queue (the delegate and
// the script handler of kind kTableCellWillRecycle are told first), and the
// data source takes it back with dequeueCell(). Row positions and the content
// size come from the data source's cell sizes. A vertical table puts row 0
// at the bottom unless its fill order is top-down; either way it starts
// showing the top of its content.
//
// Neither the data source nor the delegate is retained. A table without a
// data source asks its script handlers instead (scriptNumberOfCells and the
// two below; script data sources use them too). Touches: a touch
// that begins on a cell highlights it; if it ends there without having moved
// the cell is reported touched (delegate, then the script handler of kind
// kTableCellTouched); a move or a cancel unhighlights it.
//
// Main thread only.
#include <set>
#include <vector>

#include "engine/base/ScriptEngine.h"
#include "engine/extension/CCScrollView.h"
#include "engine/extension/CCTableViewCell.h"

namespace engine {

class CCTableView;

enum CCTableViewVerticalFillOrder { kCCTableViewFillTopDown, kCCTableViewFillBottomUp };

// An index no row has.
const unsigned int CC_INVALID_INDEX = 0xffffffffu;
// Row counts a table takes from scripts are below this.
const double kCCTableViewMaxRows = 1e7;

class CCTableViewDataSource {
public:
    virtual ~CCTableViewDataSource() {}
    virtual CCSize tableCellSizeForIndex(CCTableView* table, unsigned int idx) {
        (void)idx;
        return cellSizeForTable(table);
    }
    virtual CCSize cellSizeForTable(CCTableView* table) {
        (void)table;
        return CCSize(0, 0);
    }
    virtual CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int idx) = 0;
    virtual unsigned int numberOfCellsInTableView(CCTableView* table) = 0;
};

class CCTableViewDelegate : public CCScrollViewDelegate {
public:
    virtual void tableCellTouched(CCTableView* table, CCTableViewCell* cell) = 0;
    virtual void tableCellHighlight(CCTableView* table, CCTableViewCell* cell) { (void)table, (void)cell; }
    virtual void tableCellUnhighlight(CCTableView* table, CCTableViewCell* cell) { (void)table, (void)cell; }
    virtual void tableCellWillRecycle(CCTableView* table, CCTableViewCell* cell) { (void)table, (void)cell; }
    void scrollViewDidScroll(CCScrollView* view) override { (void)view; }
    void scrollViewDidZoom(CCScrollView* view) override { (void)view; }
};

class CCTableView : public CCScrollView, public CCScrollViewDelegate {
public:
    CCTableView();
    ~CCTableView() override;
    // Autoreleased; reloads its data.
    static CCTableView* create(CCTableViewDataSource* dataSource, const CCSize& size, CCNode* container = nullptr);
    // Without a data source (scripts answer through their handlers).
    static CCTableView* create(const CCSize& size, CCNode* container = nullptr);
    bool initWithViewSize(const CCSize& size, CCNode* container = nullptr) override;

    CCTableViewDataSource* getDataSource() const { return m_dataSource; }
    void setDataSource(CCTableViewDataSource* source) { m_dataSource = source; }
    CCTableViewDelegate* getDelegate() const { return m_tableDelegate; }
    void setDelegate(CCTableViewDelegate* delegate) { m_tableDelegate = delegate; }
    CCTableViewVerticalFillOrder getVerticalFillOrder() const { return m_fillOrder; }
    void setVerticalFillOrder(CCTableViewVerticalFillOrder order);
    void setDirection(CCScrollViewDirection direction) override;

    // Drops every cell into the reuse queue and asks the data source again.
    virtual void reloadData();
    // Asks the data source for the cell again (an index outside the rows is ignored).
    void updateCellAtIndex(unsigned int idx);
    void insertCellAtIndex(unsigned int idx);
    void removeCellAtIndex(unsigned int idx);
    // A cell of the reuse queue (the queue keeps none after this), or null.
    CCTableViewCell* dequeueCell();
    // The displayed cell of the row, or null.
    CCTableViewCell* cellAtIndex(unsigned int idx) const;
    // The row at a point of the container, or CC_INVALID_INDEX outside the
    // rows.
    unsigned int indexFromOffset(const CCPoint& offset) const;
    // The container point where a row starts.
    CCPoint offsetFromIndex(unsigned int idx) const;
    // The data source's answers (or the script handlers').
    unsigned int numberOfCells();
    CCSize cellSizeForIndex(unsigned int idx);
    // The table-view event call of script data sources: calls the handler of
    // `kind` with the table and, when withIndex, the row index, and collects
    // maxResults results. False without a handler or on a script error.
    bool executeScriptEvent(int kind, bool withIndex, unsigned int idx, int maxResults,
                            std::vector<ScriptResult>& results);
    const char* getScriptTypeName() const override { return "CCTableView"; }
    // The script handlers' answers: kNumberOfCellsInTableView (table) → the row
    // count, kTableCellSizeForIndex (table, index) → width, height,
    // kTableCellSizeAtIndex (table, index) → a CCTableViewCell. Without a
    // handler, or when it raised an error: 0 rows, size (0, 0), no cell. An
    // answer of the wrong type gives the same, with one log line per kind for
    // the table's life; counts that are negative or not below
    // kCCTableViewMaxRows give 0 rows, and size sides that are negative or not
    // finite count as 0.
    unsigned int scriptNumberOfCells();
    CCSize scriptCellSize(unsigned int idx);
    CCTableViewCell* scriptCellAtIndex(unsigned int idx);
    const std::vector<CCTableViewCell*>& getCellsUsed() const { return m_cellsUsed; }

    // The table's own scroll handling: lays out the visible window, then
    // tells the table delegate (while there are rows).
    void scrollViewDidScroll(CCScrollView* view) override;
    void scrollViewDidZoom(CCScrollView* view) override { (void)view; }

    bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
    void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
    void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
    void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;

protected:
    void notifyScrolled() override;
    void updateCellPositions();
    void updateContentSize();
    void addCellIfNecessary(CCTableViewCell* cell);
    void setIndexForCell(unsigned int idx, CCTableViewCell* cell);
    void moveCellOutOfSight(CCTableViewCell* cell);
    // Takes a shown cell out of the table's rows without recycling it: it
    // keeps its index and parent, and the table forgets it.
    void detachCell(CCTableViewCell* cell);
    void cellEvent(int kind, CCTableViewCell* cell);
    unsigned int rawIndexFromOffset(CCPoint offset) const;
    CCPoint rawOffsetFromIndex(unsigned int idx) const;
    CCTableViewCell* cellUnderTouch(CCTouch* touch) const;
    void releaseTouchedCell();
    CCTableViewCell* cellForIndex(unsigned int idx);
    void reportScriptAnswer(int kind, const char* what);

    CCTableViewDataSource* m_dataSource = nullptr;
    CCTableViewDelegate* m_tableDelegate = nullptr;
    CCTableViewVerticalFillOrder m_fillOrder = kCCTableViewFillBottomUp;
    std::vector<float> m_cellsPositions;      // rows + 1 edges along the axis
    std::vector<CCTableViewCell*> m_cellsUsed;  // retained, by index
    std::vector<CCTableViewCell*> m_cellsFreed; // retained
    std::set<unsigned int> m_indices;
    CCTableViewCell* m_touchedCell = nullptr;   // retained while highlighted
    bool m_layingOut = false;
    unsigned int m_reportedKinds = 0;  // one bit per handler kind whose bad answer was logged
};

}  // namespace engine
