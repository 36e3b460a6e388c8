// Menus, menu items, the progress timer and control buttons from scripts:
// the tap handler with (tag, item), a tap handler that removes its own
// menu, control event handlers with (event, control).
#include <gtest/gtest.h>

#include "engine/director/CCDirector.h"
#include "engine/director/CCTouchDispatcher.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// Presses and releases at one point with the same touch id, which makes a tap. It asks the shared
// director because these tests have no scene fixture.
void menuScriptTap(float x, float y) {
    auto* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->injectTouch(CCTOUCHBEGAN, 1, x, y);
    d->injectTouch(CCTOUCHENDED, 1, x, y);
}

TEST(MenuScriptTest, TapHandlersGetTheTagAndTheItemAndMayRemoveTheirMenu) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // item, menu and removeMenu are Lua globals looked up when the handler runs, so it can name a
    // menu created after it, and later run and eval calls can reach them. rawequal demands the
    // very same Lua value as sender, not a second wrapper around the item.
    ASSERT_EQ("", host.run(R"(
        log = {}
        local image = CCNodeRGBA:create()
        image:setContentSize(CCSizeMake(100, 40))
        item = CCMenuItemSprite:create(image, nil)
        item:setTag(7)
        item:setPosition(ccp(200, 200))
        item:registerScriptTapHandler(function(tag, sender)
            log[#log + 1] = tag .. ' ' .. tostring(rawequal(sender, item))
            if removeMenu then menu:removeFromParentAndCleanup(true) end
        end)
        menu = CCMenu:createWithItem(item)
        scene:addChild(menu)
        r = menu:getState() == kCCMenuStateWaiting and tostring(menu:getTouchPriority())
    )"));
    // The and expression gives the priority only if the menu is waiting, so this one check covers
    // both.
    EXPECT_EQ("-128", host.eval("r"));
    host.step();
    menuScriptTap(200, 200);
    EXPECT_EQ("7 true", host.eval("log[1]"));
    // From now on the handler removes the menu after logging, so the second tap still adds its
    // entry.
    host.run("removeMenu = true");
    menuScriptTap(200, 200);
    EXPECT_EQ("2", host.eval("#log"));
    EXPECT_EQ("0", host.eval("scene:getChildrenCount()"));
    host.step();
    menuScriptTap(200, 200);
    // The menu is gone, so a third tap at the same spot adds nothing.
    EXPECT_EQ("2", host.eval("#log"));
}

TEST(MenuScriptTest, ControlButtonsSendEventsToTheirHandlersAndTimersKeepTheirPercentage) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // The handler is registered for touch-up inside alone, so the touch-down of the tap leaves no
    // entry. It takes the event first and the sender second.
    ASSERT_EQ("", host.run(R"(
        log = {}
        button = CCControlButton:create('Go', '', 20)
        button:setPreferredSize(CCSizeMake(100, 40))
        button:setPosition(ccp(300, 300))
        button:registerControlEventHandler(function(event, sender)
            log[#log + 1] = event .. ' ' .. tostring(rawequal(sender, button))
        end, CCControlEventTouchUpInside)
        scene:addChild(button)
        local sprite = CCSprite:create()
        timer = CCProgressTimer:create(sprite)
        timer:setType(kCCProgressTimerTypeBar)
        timer:setPercentage(42)
        r = timer:getPercentage() .. ' ' .. button:getCurrentTitle()
    )"));
    EXPECT_EQ("42 Go", host.eval("r"));
    host.step();
    menuScriptTap(300, 300);
    EXPECT_EQ("1", host.eval("#log"));
    // 32 is the value of CCControlEventTouchUpInside as Lua prints it.
    EXPECT_EQ("32 true", host.eval("log[1]"));
}

}  // namespace
