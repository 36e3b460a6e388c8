#pragma once
// A cell of the script list: a panel holding the widget tree of a layout
// (the content widget, a child with z-order 0 and tag 10000), with the cell
// lookups and handlers of CCSCellBaseCommon. A click on the cell sends
// (cell, cellIndex) to its click handler, then tells the list that built it
// (while the cell is still one of that list's cells); a named button's
// click sends (button, cell).
//
// The class-wide clone source: while a list builds its cells, the first
// cell's content and its layout file name are the clone source; cells made
// for that same file clone the content instead of reading the file again
// (cells of other files read theirs). The source is retained while set, and
// a build restores the source that was set before it. Main thread only.
#include <string>

#include "core/ui/CCSItemCellBaseCommon.h"

class CCSListViewEx;

class CCSItemCellBase : public CCSCellBaseCommon {
public:
    enum { kContentTag = 10000 };

    CCSItemCellBase();
    ~CCSItemCellBase() override;
    // Autoreleased; none when the layout cannot be read.
    static CCSItemCellBase* create(const char* layoutFile);
    // A cell with an empty 20×20 content panel.
    static CCSItemCellBase* create();
    bool initWithJson(const char* layoutFile);
    bool initEmpty();

    const char* getScriptTypeName() const override { return "CCSItemCellBase"; }
    std::string getDescription() const override { return "CCSItemCellBase"; }

    // Into the content widget when there is one.
    using CCSCellBaseCommon::addChild;
    void addChild(engine::CCNode* node, int zOrder, int tag) override;

    int getCellIndex() const { return m_cellIndex; }
    void setCellIndex(int index) { m_cellIndex = index; }
    CCSListViewEx* parentList() const { return m_parentList; }
    void setParentList(CCSListViewEx* list) { m_parentList = list; }
    const std::string& getLayoutFile() const { return m_layoutFile; }

    // Asks the list that built the cell to remove it; a cell without one
    // stays where it is.
    void removeFromParent();
    // The list's selection answer (true without a list).
    bool selectedCell(int a, int b);

    void setAsCloneObj(bool flag);
    struct CloneSource {
        engine::Widget* widget = nullptr;  // retained while set
        std::string layoutFile;
    };
    static CloneSource getCloneSource();
    // Replaces the source (retaining the new widget first).
    static void setCloneSource(const CloneSource& source);

protected:
    int cellEventIndex() const override { return m_cellIndex; }
    void appendButtonClickArgs(std::vector<engine::ScriptArg>& args) override;
    void afterCellClick() override;
    engine::Widget* createCloneInstance() override;
    void copySpecialProperties(engine::Widget* model) override;
    void copyClonedWidgetChildren(engine::Widget* model) override;

private:
    void takeContentFromChildren();

    int m_cellIndex = -1;
    CCSListViewEx* m_parentList = nullptr;  // not retained; used while the cell is its child
    std::string m_layoutFile;
};
