// The action bindings from a Lua chunk through the real host.
#include <gtest/gtest.h>

#include "engine/actions/CCActionManager.h"
#include "engine/director/CCDirector.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

namespace {

TEST(ActionScriptTest, ScriptsBuildAndRunActions) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // One sequence takes its parts from a CCArray and the other lists are Lua tables, so both
    // forms are covered. The names read by later calls are globals, while note and parts end with
    // the chunk.
    ASSERT_EQ("", host.run(R"(
        log = {}
        layer = CCLayerColor:create(ccc4(10, 20, 30, 255), 100, 50)
        scene:addChild(layer)
        local function note(text) return CCCallFunc:create(function() log[#log + 1] = text end) end
        local parts = CCArray:create()
        parts:addObject(CCDelayTime:create(1))
        parts:addObject(note('A'))
        parts:addObject(CCFadeTo:create(0.5, 128))
        parts:addObject(CCCallFuncN:create(function(n) log[#log + 1] = 'N' .. n:getOpacity() end))
        seq = CCSequence:create(parts)
        seq:setTag(5)
        layer:runAction(seq)
        layer:runAction(CCSpawn:create({CCMoveTo:create(1, ccp(100, 40)), CCScaleTo:create(1, 2, 3)}))
        layer:runAction(CCRepeatForever:create(CCSequence:createWithTwoActions(CCDelayTime:create(0.5), note('r'))))
        layer:runAction(CCEaseIn:create(CCRotateTo:create(1, 90), 2))
        layer:runAction(CCRepeat:create(CCSequence:create({CCHide:create(), CCShow:create()}), 2))
        layer:runAction(CCTintTo:create(1, 0, 0, 0))
        running = layer:numberOfRunningActions()
    )"));
    // A composite counts as one action however many parts it has: sequence, spawn, endless repeat,
    // ease, repeat and tint make 6.
    EXPECT_EQ("6", host.eval("running"));
    EXPECT_EQ("true", host.eval("rawequal(layer:getActionByTag(5), seq)"));
    host.step(60);
    // Both 0.5 s repeats and the 1 s delay end on frame 60, in the order run.
    EXPECT_EQ("r,A,r", host.eval("table.concat(log, ',')"));
    EXPECT_EQ("100 40 2 3 90 0", host.eval("layer:getPositionX() .. ' ' .. layer:getPositionY() .. ' ' .. "
                                           "layer:getScaleX() .. ' ' .. layer:getScaleY() .. ' ' .. "
                                           "layer:getRotation() .. ' ' .. layer:getColor().r"));
    // Each repetition hides and then shows the layer, so it must end visible.
    EXPECT_EQ("true", host.eval("layer:isVisible()"));
    // Frame 90 is 1.5 s: the 0.5 s fade that began after A ends at opacity 128, which the callback
    // reads, and the third r follows.
    host.step(30);
    EXPECT_EQ("r,A,r,N128,r", host.eval("table.concat(log, ',')"));
    // Only the endless repeat is still running at this point.
    ASSERT_EQ("", host.run("layer:stopAllActions() n = layer:numberOfRunningActions()"));
    EXPECT_EQ("0", host.eval("n"));
    // Fades, reverse and removal.
    ASSERT_EQ("", host.run(R"(
        layer:retain()
        local fade = CCFadeIn:create(0.25)
        layer:runAction(CCSequence:create({fade, fade:reverse(), CCRemoveSelf:create()}))
    )"));
    // Fading in and out takes 15 frames each, and the extra frame leaves room for the removal. The
    // retain above keeps the layer readable once it has no parent.
    host.step(31);
    EXPECT_EQ("0 false", host.eval("layer:getOpacity() .. ' ' .. tostring(layer:getParent() ~= nil)"));
    ASSERT_EQ("", host.run("layer:release()"));
    // A bad list gives nil; a wrong argument names the function.
    EXPECT_EQ("nil", host.eval("CCSequence:create({CCDelayTime:create(1), 5})"));
    EXPECT_NE(std::string::npos, host.run("CCDelayTime:create('x', {})").find("error in function 'create'"));
}

}  // namespace
