// The widget base as scripts see it, through the real application host:
// the constants, creation, listeners with (sender, kind), the seek helpers,
// layout parameters, and a listener that removes its widget.
#include <gtest/gtest.h>

#include "engine/script/ScriptHandlerRef.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

namespace {

TEST(GuiScriptTest, ConstantsAreGlobalsWithTheirValues) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // The constants are joined inside Lua. A missing one would be nil, and joining nil raises an
    // error, so it cannot produce the expected text.
    EXPECT_EQ("0 1 2 3", host.eval("TOUCH_EVENT_BEGAN .. ' ' .. TOUCH_EVENT_MOVED .. ' ' .. TOUCH_EVENT_ENDED .. ' ' "
                                   ".. TOUCH_EVENT_CANCELED"));
    EXPECT_EQ("0 1 0 0 8 0", host.eval("CHECKBOX_STATE_EVENT_SELECTED .. ' ' .. CHECKBOX_STATE_EVENT_UNSELECTED .. ' ' "
                                       ".. SLIDER_PERCENTCHANGED .. ' ' .. SCROLLVIEW_EVENT_SCROLL_TO_TOP .. ' ' "
                                       ".. SCROLLVIEW_EVENT_BOUNCE_RIGHT .. ' ' .. PAGEVIEW_EVENT_TURNING"));
    EXPECT_EQ("0 1 0 1 0 1", host.eval("UI_TEX_TYPE_LOCAL .. ' ' .. UI_TEX_TYPE_PLIST .. ' ' .. SIZE_ABSOLUTE .. ' ' "
                                       ".. SIZE_PERCENT .. ' ' .. POSITION_ABSOLUTE .. ' ' .. POSITION_PERCENT"));
    // BRIGHT_NONE is the one negative value here, so the bright styles do not start at zero like
    // the other families.
    EXPECT_EQ("0 1 2 3 -1 0 1", host.eval("LAYOUT_ABSOLUTE .. ' ' .. LAYOUT_LINEAR_VERTICAL .. ' ' "
                                          ".. LAYOUT_LINEAR_HORIZONTAL .. ' ' .. LAYOUT_RELATIVE .. ' ' .. BRIGHT_NONE "
                                          ".. ' ' .. BRIGHT_NORMAL .. ' ' .. BRIGHT_HIGHLIGHT"));
}

TEST(GuiScriptTest, TapReachesScriptListenersWithSenderAndKind) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // An empty answer means the chunk ran without an error. Names that later calls read, such as
    // seen and same, are left global, because a local ends with its chunk. The button covers
    // 50..150 x 80..120, so the first move to x = 400 leaves it and the second comes back inside.
    ASSERT_EQ("", host.run(R"(
        seen = {}
        group = TouchGroup:create()
        scene:addChild(group)
        panel = Layout:create()
        panel:setName('panel')
        panel:setSize(CCSizeMake(300, 300))
        group:addWidget(panel)
        button = Widget:create()
        button:setName('ok')
        button:setSize(CCSizeMake(100, 40))
        button:setPosition(ccp(100, 100))
        button:setTouchEnabled(true)
        panel:addChild(button)
        button:addTouchEventListener(function(sender, kind)
            seen[#seen + 1] = sender:getName() .. ':' .. kind .. ':' .. tostring(rawequal(sender, button))
        end)
        button:addClickEventListener(function(sender)
            seen[#seen + 1] = 'click:' .. tostring(rawequal(sender, button))
        end)
        local d = CCDirector:sharedDirector():getTouchDispatcher()
        d:injectTouch(CCTOUCHBEGAN, 1, 100, 100)
        d:injectTouch(CCTOUCHMOVED, 1, 400, 100)
        d:injectTouch(CCTOUCHMOVED, 1, 110, 100)
        d:injectTouch(CCTOUCHENDED, 1, 110, 100)
        found = UIHelper:seekWidgetByName(group:getRootWidget(), 'ok')
        same = rawequal(found, button) and rawequal(group:getWidgetByName('ok'), button)
            and UIHelper:seekWidgetByName(panel, 'none') == nil
    )"));
    // Both moves arrive, the one outside too, because the button keeps the touch it took. rawequal
    // shows that the sender is the very object the script created, not a second wrapper for the
    // same widget.
    EXPECT_EQ("ok:0:true ok:1:true ok:1:true ok:2:true click:true", host.eval("table.concat(seen, ' ')"));
    EXPECT_EQ("true", host.eval("same"));
    // A panel answers with its own type name although it is also a widget.
    EXPECT_EQ("Widget Layout", host.eval("button:getDescription() .. ' ' .. panel:getDescription()"));
}

TEST(GuiScriptTest, ReplacedListenerIsReleased) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // The widget has no parent, so the script's own retain is what keeps it alive across the
    // separate runs below, until the matching release.
    ASSERT_EQ("", host.run("w = Widget:create() w:retain()"));
    // The count is taken as a baseline, since the host may hold handlers of its own, and the
    // checks look at the difference.
    int before = engine::ScriptHandlerRef::count(host.L());
    ASSERT_EQ("", host.run("w:addTouchEventListener(function() end)"));
    EXPECT_EQ(before + 1, engine::ScriptHandlerRef::count(host.L()));
    ASSERT_EQ("", host.run("w:addTouchEventListener(function() end)"));
    EXPECT_EQ(before + 1, engine::ScriptHandlerRef::count(host.L()));  // the first one went
    ASSERT_EQ("", host.run("w:release() w = nil"));
    // Running frames lets references still waiting in the pool go before the handlers are counted
    // again.
    host.step(2);
    EXPECT_EQ(before, engine::ScriptHandlerRef::count(host.L()));  // and the second with the widget
}

TEST(GuiScriptTest, ListenerThatRemovesTheTreeDoesNotCrash) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // The widget is a local that is set to nil at the end, and the listeners reach it through
    // sender alone, so the script keeps no variable that would hold it once the tree is gone.
    ASSERT_EQ("", host.run(R"(
        seen = {}
        group = TouchGroup:create()
        scene:addChild(group)
        local w = Widget:create()
        w:setSize(CCSizeMake(50, 50))
        w:setPosition(ccp(60, 60))
        w:setTouchEnabled(true)
        group:addWidget(w)
        w:addTouchEventListener(function(sender, kind)
            seen[#seen + 1] = kind
            if kind == TOUCH_EVENT_ENDED then group:removeFromParentAndCleanup(true) group = nil end
        end)
        w:addClickEventListener(function(sender) seen[#seen + 1] = 'click ' .. sender:getDescription() end)
        w = nil
    )"));
    // The frames drop the references left from creation, so that the removal below meets a widget
    // held by the tree.
    host.step(2);
    // The ended listener removes the group while the release is still being handled, and the click
    // is due after that.
    ASSERT_EQ("", host.run(R"(
        local d = CCDirector:sharedDirector():getTouchDispatcher()
        d:injectTouch(CCTOUCHBEGAN, 1, 60, 60)
        d:injectTouch(CCTOUCHENDED, 1, 60, 60)
    )"));
    // A full collection right after the removal, then more frames, would bring out a wrapper or
    // widget that was let go twice.
    EXPECT_EQ("", host.run("collectgarbage()"));
    host.step(2);
    // The click came after the removal, and its sender could still answer a method call.
    EXPECT_EQ("0 2 click Widget", host.eval("table.concat(seen, ' ')"));
}

TEST(GuiScriptTest, LayoutParametersPlaceChildren) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // The layout is run by hand because the position is read without a frame in between. The
    // margin's last two numbers are the right and bottom distances.
    ASSERT_EQ("", host.run(R"(
        panel = Layout:create()
        panel:setSize(CCSizeMake(200, 100))
        panel:setLayoutType(LAYOUT_RELATIVE)
        child = Widget:create()
        child:setSize(CCSizeMake(20, 10))
        local p = RelativeLayoutParameter:create()
        p:setAlign(RELATIVE_ALIGN_PARENT_RIGHT_BOTTOM)
        p:setMargin(Margin(0, 0, 5, 3))
        child:setLayoutParameter(p)
        panel:addChild(child)
        panel:doLayout()
        kind = child:getLayoutParameter(LAYOUT_PARAMETER_RELATIVE):getLayoutType()
    )"));
    // The position is that of the child's centre: 200 - 5 - 10 = 185 from the right edge, and 3 +
    // 5 = 8 from the bottom.
    EXPECT_EQ("185 8", host.eval("child:getPositionX() .. ' ' .. child:getPositionY()"));
    // This is the kind of the parameter, numbered apart from the panel's layout types, where
    // LAYOUT_RELATIVE is 3.
    EXPECT_EQ("2", host.eval("kind"));
}

}  // namespace
