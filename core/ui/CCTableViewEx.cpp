/*
 * Hosts one script-driven table and swaps it when a new handler is set. setTableViewHandler first
 * takes the old table out, then builds an event handler and a table from the script function; if a
 * step fails, the node stays without a table. setDirection acts on the table of the moment and is
 * not remembered for a later one.
 */
#include "core/ui/CCTableViewEx.h"

#include "core/script/LuaEventHandler.h"
#include "core/ui/LuaTableView.h"
#include "core/script/ScriptBridge.h"
#include "engine/base/ScriptEngine.h"
#include "engine/script/LuaStack.h"

using namespace engine;

CCTableViewEx* CCTableViewEx::create() {
    CCTableViewEx* node = new CCTableViewEx();
    return autoreleasedIf(node, node->init());
}

void CCTableViewEx::setTableViewHandler(int handler) {
    if (!handler) return;
    if (LuaTableView* old = m_tableView) {
        m_tableView = nullptr;
        // It may be the table whose handler is running: it dies with the frame.
        old->retain();
        old->removeFromParentAndCleanup(true);
        old->autorelease();
    }
    LuaStack* stack = currentLuaStack();
    if (!stack) {
        releaseScriptHandler(handler);
        return;
    }
    LuaEventHandler* object = LuaEventHandler::createAppHandler(stack->getLuaState(), handler);
    if (!object) return;
    // The first reload runs inside this call, before m_tableView is set, so script code called
    // from it does not find the new table through getTableView().
    LuaTableView* table = LuaTableView::createWithHandler(object, getVisibleRect(), nullptr);
    if (!table) return;
    m_tableView = table;
    addChild(table);
}

void CCTableViewEx::setDirection(int direction) {
    if (!m_tableView) return;
    m_tableView->setDirection(static_cast<CCScrollViewDirection>(direction));
    m_tableView->reloadData();
}

CCRect CCTableViewEx::getVisibleRect() const {
    CCPoint origin = convertToWorldSpace(CCPoint(0, 0));
    float sx = 1, sy = 1;
    // A width of 200 with scales 0.5 here and 1.5 on the parent gives 150.
    for (const CCNode* n = this; n; n = n->getParent()) {
        sx *= n->getScaleX();
        sy *= n->getScaleY();
    }
    const CCSize& s = getContentSize();
    return CCRect(origin.x, origin.y, s.width * sx, s.height * sy);
}

CCTableViewExLoader* CCTableViewExLoader::loader() { return autoreleasedIf(new CCTableViewExLoader(), true); }
CCNode* CCTableViewExLoader::createCCNode(CCNode*, CCBReader*) { return CCTableViewEx::create(); }
