#pragma once
// The script list: the virtual list view made in place of a placeholder
// panel of a screen layout, whose cells are CCSItemCellBase objects made by a
// script create handler and filled by a script update handler on every bind;
// clicks, selection questions, scroll events, detail cells and scroll-to
// completions go to further script handlers.
//
// Building (setCreateCellHandler): the first cell (create index 0) decides
// the cell length C; with L the list's length along its direction the list
// gets M + 1 cells, M = truncate(L / C + 1), plus 1 when truncate(L) modulo
// truncate(C) ≥ 5, minus 1 (M at most kMaxExtraCells). A first cell shorter
// than one unit gives that one cell only (logged). Cells are stacked from a
// 5-unit margin at the top (left), centred across the list. A returned cell
// that already has a parent or is already a cell of the list ends the
// build, as a missing one does.
//
// Re-entrancy: the list and the cell are kept alive across every handler
// call. During a build a setCreateCellHandler only stores the handler, and
// list changes (clearAllItem, rebinding) run after the build; during binds
// and events the base list defers them the same way. Main thread only.
#include "core/ui/OldUIListView.h"

class CCSItemCellBase;

class CCSListViewEx : public OldUIListView {
public:
    enum { kMaxExtraCells = 256 };

    CCSListViewEx();
    ~CCSListViewEx() override;

    static CCSListViewEx* createWithPanel(engine::Layout* panel, int dir);
    static CCSListViewEx* create(const engine::CCSize& size, int dir);
    virtual bool initWithPanel(engine::Layout* panel, int dir);
    virtual bool init(const engine::CCSize& size, int dir);

    const char* getScriptTypeName() const override { return "CCSListViewEx"; }
    std::string getDescription() const override { return "CCSListViewEx"; }

    void setCreateCellHandler(int handler);
    void setUpdateCellHandler(int handler);
    void setSelectCellHandler(int handler);
    void setClickCellHandler(int handler);
    void setScrollEventHandler(int handler);
    void setDetailCellHandler(int handler);
    void setPostfixCell(engine::Widget* cell) { setPostfixItem(cell); }
    void clearAllItem();
    void scrollToTopLeftCellIndex(int index, int offset, float timePerCell, int handler);
    void scrollToBottomRightCellIndex(int index, int offset, float timePerCell, int handler);
    bool isBuilding() const { return m_building; }

    void initChildEvent() override;
    void updateChildEvent() override;
    void onCellClick(engine::Widget* cell, int index) override;
    bool onCellSelect(engine::Widget* cell, int a, int b) override;
    void onDetailCellShow(bool shown, engine::Widget* detailCell, engine::Widget* cell, int index) override;

protected:
    engine::Widget* createCloneInstance() override;

private:
    class WrapperBusy;
    void buildCells();
    CCSItemCellBase* askForCell(int index);
    void updateBoundCell();
    void onListScroll(engine::CCObject* sender, int type);
    void onScrollToDone(engine::CCObject* sender, int index, bool toTopLeft);
    void callListHandler(int handler, const std::vector<engine::ScriptArg>& args);

    int m_createCellHandler = 0;
    int m_updateCellHandler = 0;
    int m_selectCellHandler = 0;
    int m_clickCellHandler = 0;
    int m_scrollEventHandler = 0;
    int m_detailCellHandler = 0;
    int m_topLeftDoneHandler = 0;
    int m_bottomRightDoneHandler = 0;
    bool m_scrollListening = false;
    bool m_building = false;
};
