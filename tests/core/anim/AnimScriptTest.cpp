// The animation bindings seen from Lua, through the real host.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "core/anim/CCArmatureManager.h"
#include "core/anim/CCNumberGrowupAction.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCScene.h"
#include "engine/script/ScriptHandlerRef.h"
#include "tests/support/ScriptHost.h"
#include "tolua++.h"

using vorn_test::ScriptHost;

namespace {

// The native object behind a script global.
template <class T>
T* globalObject(lua_State* L, const char* name) {
    // The pushed value is popped again, so the Lua stack ends as it began. The pointer is borrowed
    // and lasts only as long as the native object.
    lua_getglobal(L, name);
    // tolua hands back an untyped pointer, so the cast relies on the caller naming the object's
    // real class.
    T* object = static_cast<T*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    return object;
}

// Builds a new host, a running scene and a node in it for every test, so neither script globals
// nor running actions carry over from one test to the next.
class AnimScriptTest : public ::testing::Test {
protected:
    // The host is made in the initialiser list because the scene calls in the body need an engine
    // that is already up. Its script creates got, the table that the number callbacks append to.
    AnimScriptTest() : host({{"scripts/main.lua", "got = {}\n"}}) {
        engine::CCScene* scene = engine::CCScene::create();
        engine::CCDirector::sharedDirector()->runWithScene(scene);
        node = engine::CCNode::create();
        // The scene's reference keeps the node alive across pool drains; the fixture holds only a
        // plain pointer.
        scene->addChild(node);
    }
    ScriptHost host;
    engine::CCNode* node = nullptr;
};

}  // namespace

TEST_F(AnimScriptTest, NumberActionReportsToItsScriptFunction) {
    // run returns the error text, so an empty string means that the script succeeded.
    ASSERT_EQ("", host.run("a = CCNumberGrowupAction:create(1.9, 10.7, 0.25, function(v) got[#got + 1] = v end)\n"
                           "kind = tolua.type(a)"));
    EXPECT_EQ("CCNumberGrowupAction", host.eval("kind"));
    CCNumberGrowupAction* a = globalObject<CCNumberGrowupAction>(host.L(), "a");
    ASSERT_NE(nullptr, a);
    // Copied now because the action is gone by the time the handler is checked at the end, when a
    // must no longer be used.
    int handler = a->getScriptHandler();
    EXPECT_GT(handler, 0);
    node->runAction(a);
    // At 60 frames a second 0.25 s takes 15 frames. The five extra steps let the action finish and
    // show that it sends no further values.
    host.step(20);
    // Start and end truncated to 1 and 10; one value per frame, 15 frames.
    EXPECT_EQ("15 1 10", host.eval("#got .. ' ' .. got[1] .. ' ' .. got[#got]"));

    // The action has ended and been released: so has its handler.
    engine::PoolManager::drainBottom();
    EXPECT_EQ("true", host.eval("tolua.isnull(a)"));
    EXPECT_FALSE(engine::ScriptHandlerRef::pushFunction(host.L(), handler));
}

TEST_F(AnimScriptTest, NumberActionInAdditiveModeAndArgumentErrors) {
    ASSERT_EQ("", host.run("b = CCNumberGrowupAction:create(0, 100, 1, function(v) got[#got + 1] = v end)\n"
                           "b:setUpdateWithAddition(true)"));
    node->runAction(globalObject<CCNumberGrowupAction>(host.L(), "b"));
    host.step(60);
    // The callback receives differences: 0, 3 and 2 add up to 0, 3 and 5. The second total is 100
    // * 2 / 60 = 3.33 with the fraction dropped, the third is 100 * 3 / 60 = 5, and the first
    // frame reports the start value.
    EXPECT_EQ("0 3 2", host.eval("got[1] .. ' ' .. got[2] .. ' ' .. got[3]"));

    // A number in place of the function must raise a Lua error, not create an action without a
    // handler. Only part of the message is matched, so the rest of its wording is free to change.
    std::string err = host.run("CCNumberGrowupAction:create(0, 1, 1, 5)");
    EXPECT_NE(std::string::npos, err.find("error in function 'create'")) << err;
}

TEST_F(AnimScriptTest, ActionClassesAreRegisteredWithTheirFactories) {
    ASSERT_EQ("", host.run("n = CCNode:create()\n"
                           "kinds = table.concat({\n"
                           "  tolua.type(CCRemove:create()),\n"
                           "  tolua.type(CCRemoveNode:createWithNode(n)),\n"
                           "  tolua.type(CCRemoveNode:createWithNode(nil)),\n"
                           "  tolua.type(CCRemoveChildAndHide:create()),\n"
                           "  tolua.type(CCNodeFadeIn:createWithDuration(1)),\n"
                           "  tolua.type(CCNodeFadeOut:createWithDuration(1)),\n"
                           "  tolua.type(CCNodeFadeTo:createWithDuration(1, 128)),\n"
                           "  tolua.type(VornCameraEyeAction:create(1, 1, 2, 3)),\n"
                           "}, ' ')"));
    // The names follow the order of the script's table. CCRemoveNode appears twice because its
    // factory must accept nil as well as a node.
    EXPECT_EQ("CCRemove CCRemoveNode CCRemoveNode CCRemoveChildAndHide CCNodeFadeIn CCNodeFadeOut CCNodeFadeTo "
              "VornCameraEyeAction",
              host.eval("kinds"));
}

// Covers the three ways to make a value: new, which the script deletes itself, and the plain call
// and new_local, which are left to the garbage collector. The collection after v:delete() checks
// that v is not freed again.
TEST_F(AnimScriptTest, Vertex3FValuesAreMadeReadAndDeletedOnce) {
    ASSERT_EQ("", host.run("v = ccVertex3F:new()\n"
                           "v.x, v.y, v.z = 1.5, -2, 3\n"
                           "w = ccVertex3F()\n"
                           "u = ccVertex3F:new_local()\n"
                           "u.z = 9\n"
                           "v:delete()\n"
                           "collectgarbage()\n"
                           "deleted = not pcall(function() return v.x end)"));
    // w shows that a new value starts at zero, and u that setting z leaves x and y alone.
    EXPECT_EQ("0 0 0 9", host.eval("w.x .. ' ' .. w.y .. ' ' .. w.z .. ' ' .. u.z"));
    EXPECT_EQ("true", host.eval("deleted"));
    EXPECT_NE("", host.run("v:delete()"));  // a second delete is refused, not a second free
    // Lua runs a userdata's finalizer in one collection and can free its memory only in a later
    // one, hence the two calls.
    ASSERT_EQ("", host.run("w = nil; u = nil; collectgarbage(); collectgarbage()"));
}

// rawequal bypasses any equality metamethod, so it proves that both calls return the very same Lua
// value.
TEST_F(AnimScriptTest, ArmatureManagerIsOneServiceForScripts) {
    ASSERT_EQ("", host.run("m = CCArmatureManager:getInstance()\n"
                           "same = rawequal(m, CCArmatureManager:getInstance())\n"
                           "m:changeArmatureInterval(0.25)\n"
                           "m:resetArmatureInterval(0.25)\n"
                           "m:unInit()"));
    EXPECT_EQ("true", host.eval("same"));
    // Read after unInit, so this also shows that unInit leaves the chosen interval in place.
    EXPECT_FLOAT_EQ(0.25f, CCArmatureManager::getInstance()->getArmatureInterval());
    EXPECT_EQ("0.25", host.eval("string.format('%.2f', m:getArmatureInterval())"));
    // The system interval still follows the director after the armature interval was changed. Both
    // sides are rounded to four decimals because float and double copies of 1/60 differ in their
    // last digits.
    EXPECT_EQ(host.eval("string.format('%.4f', CCDirector:sharedDirector():getAnimationInterval())"),
              host.eval("string.format('%.4f', m:getSystemInterval())"));
    ASSERT_EQ("", host.run("m:init()"));  // takes the director's interval again
    EXPECT_EQ(host.eval("string.format('%.4f', m:getSystemInterval())"),
              host.eval("string.format('%.4f', m:getArmatureInterval())"));
}

TEST_F(AnimScriptTest, ScriptsRunTheActionsOnTheirNodes) {
    // Four actions run side by side on root for the same second, while doomed removes itself and
    // effect is removed by an action on another node.
    ASSERT_EQ("", host.run(
                      "scene = CCDirector:sharedDirector():getRunningScene()\n"
                      "root = CCNodeRGBA:create(); scene:addChild(root)\n"
                      "kid = CCNodeRGBA:create(); root:addChild(kid)\n"
                      "effect = CCNode:create(); scene:addChild(effect)\n"
                      "doomed = CCNode:create(); scene:addChild(doomed)\n"
                      "vals = {}\n"
                      "root:runAction(CCNumberGrowupAction:create(0, 100, 1, function(v) vals[#vals + 1] = v end))\n"
                      "root:runAction(CCNodeFadeTo:createWithDuration(1, 128))\n"
                      "root:runAction(VornCameraEyeAction:create(1, 10, 20, 30))\n"
                      "root:runAction(CCSequence:createWithTwoActions(CCDelayTime:create(0.5),\n"
                      "                                               CCRemoveNode:createWithNode(effect)))\n"
                      "doomed:runAction(CCSequence:createWithTwoActions(CCDelayTime:create(0.25), CCRemove:create()))\n"));
    host.step(60);
    // Sixty steps give sixty values, and the 30th is 100 * 30 / 60 = 50.
    EXPECT_EQ("60 0 50 100", host.eval("#vals .. ' ' .. vals[1] .. ' ' .. vals[30] .. ' ' .. vals[60]"));
    // Only root runs the fade, so the child's 128 shows that the action reaches down the tree.
    EXPECT_EQ("128 128", host.eval("root:getOpacity() .. ' ' .. kid:getOpacity()"));
    EXPECT_EQ("10 20 30", host.eval("table.concat({root:getCamera():getEyeXYZ()}, ' ')"));
    EXPECT_EQ("true", host.eval("tolua.isnull(effect)"));  // removed, and its holders are gone
    // Either outcome proves the removal: the native object may be gone already, or still be held
    // but without a parent. Checking isnull first keeps getParent from being called on a dead
    // object.
    EXPECT_EQ("true", host.eval("tolua.isnull(doomed) or doomed:getParent() == nil"));
    EXPECT_EQ("true", host.eval("root:getParent() ~= nil"));
}
