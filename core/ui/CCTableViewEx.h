#pragma once
// A node of a builder file that shows a table view driven by one script
// handler (a LuaTableView child over the node's visible rectangle).
// setTableViewHandler replaces the table: the old one leaves the node at
// once but lives to the end of the frame, so a handler of that table may
// rebuild it from inside its own callback.
#include "engine/base/CCGeometry.h"
#include "engine/builder/CCNodeLoader.h"
#include "engine/scene/CCNode.h"

class LuaTableView;

class CCTableViewEx : public engine::CCNode {
public:
    static CCTableViewEx* create();
    // 0 does nothing.
    void setTableViewHandler(int handler);
    void setDirection(int direction);
    // World origin; size scaled by the node's and its ancestors' scales.
    engine::CCRect getVisibleRect() const;
    LuaTableView* getTableView() const { return m_tableView; }

private:
    LuaTableView* m_tableView = nullptr;  // a child
};

class CCTableViewExLoader : public engine::CCNodeLoader {
public:
    static CCTableViewExLoader* loader();
    engine::CCNode* createCCNode(engine::CCNode* parent, engine::CCBReader* reader) override;
};
