// The event handler's menu and control rows reached through real menus and
// control buttons: a tapped menu item calls the handler with its sender, a
// button's touch-up-inside with (sender, 32).
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "core/script/LuaEventHandler.h"
#include "engine/control/CCControlButton.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/menu/CCMenu.h"
#include "engine/menu/CCMenuItem.h"
#include "engine/script/LuaGlue.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// Both events carry the same touch id and point, so they form a single tap that ends where it
// began.
void rowsTap(float x, float y) {
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->injectTouch(CCTOUCHBEGAN, 3, x, y);
    d->injectTouch(CCTOUCHENDED, 3, x, y);
}

TEST(HandlerRowsTest, MenuItemsAndControlButtonsReachTheHandler) {
    // The script's retain keeps the handler alive while C++ uses it through a plain pointer,
    // whatever the Lua collector does.
    vorn_test::ScriptHost host({{"scripts/main.lua", std::string(vorn_test::runningSceneMain()) + R"(
        log = {}
        handler = LuaEventHandler:createAppHandler(function(sender, event)
            log[#log + 1] = tostring(sender ~= nil) .. ' ' .. tostring(event)
        end)
        handler:retain()
    )"}});
    lua_getglobal(host.L(), "handler");
    auto* handler = static_cast<LuaEventHandler*>(toluaNativePointer(host.L(), -1));
    // The pop only drops the Lua value from the stack; the global and the retained reference still
    // hold the object.
    lua_pop(host.L(), 1);
    ASSERT_NE(nullptr, handler);
    CCScene* scene = CCDirector::sharedDirector()->getRunningScene();

    CCMenuItem* item = CCMenuItem::create(handler, VORN_CALL_OBJECT(LuaEventHandler::menuAction));
    item->setContentSize(CCSize(100, 50));
    item->setPosition(CCPoint(150, 150));
    CCMenu* menu = CCMenu::createWithItem(item);
    // With the menu at the origin, the item's position is also the point to tap.
    menu->setPosition(CCPoint(0, 0));
    scene->addChild(menu);

    CCControlButton* button = CCControlButton::create("OK", "", 20);
    button->setPreferredSize(CCSize(100, 50));
    button->setPosition(CCPoint(500, 400));
    // Only touch-up-inside is registered, so the press that begins the tap adds no entry to the
    // log.
    button->addTargetWithActionForControlEvents(handler, VORN_CONTROL(LuaEventHandler::controlAction),
                                                CCControlEventTouchUpInside);
    scene->addChild(button);
    host.step();

    rowsTap(150, 150);
    rowsTap(500, 400);
    rowsTap(800, 50);  // neither
    // The menu passes no event, so the script sees nil there; the button passes 32. A third entry
    // would mean the last tap had hit something.
    EXPECT_EQ("true nil|true 32", host.eval("table.concat(log, '|')"));
    // Balances the script's retain while the host is still alive.
    ASSERT_EQ("", host.run("handler:release()"));
}

}  // namespace
