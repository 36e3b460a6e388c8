/*
 * Checks the tolua++ bindings from the script side: constants, registered classes and their bases,
 * argument errors, dead objects and handler references. The fixture builds a ScriptHost before a
 * test body and drops it afterwards, so script globals last for one test. The bodies send Lua text
 * through run, which gives back an error text that is empty on success, or through eval, which
 * gives back a value as text. Native state is then read directly, for example from the touch
 * dispatcher or the handler count, to confirm that the script call had its effect.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <tolua++.h>

#include "core/base/ExitHelper.h"
#include "core/script/CCInputDelegate.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/script/ScriptHandlerRef.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/ScriptRefs.h"

using vorn_test::ScriptHost;

namespace {

class BindingsTest : public ::testing::Test {
protected:
    void SetUp() override { host.reset(new ScriptHost({{"scripts/main.lua", "function noop() end"}})); }
    void TearDown() override { host.reset(); }
    // The next handler id; ids are never reused, so two probes bracket
    // whatever was created in between.
    int nextHandlerId() {
        // The probe itself takes an id. With nothing created in between, a second probe therefore
        // returns the first one plus 1, and a leaked reference would make the gap larger.
        int id = vorn_test::refGlobalFunction(host->L(), "noop");
        host->run("");  // keep the state busy-free
        return id;
    }
    std::unique_ptr<ScriptHost> host;
};

}  // namespace

TEST_F(BindingsTest, ConstantsOfTheModules) {
    struct Case {
        const char* name;
        int value;
    } cases[] = {
        {"ModelViewLevel_Default", 0}, {"ModelViewLevel_Normal", 1}, {"ModelViewLevel_MessageBox", 2},
        {"ModelViewLevel_Lock", 3}, {"Default_Json_Encrypt_Postfix", 0}, {"Default_Png_Encrypt_Postfix", 1},
        {"Default_Json_Encrypt_Key", 2}, {"Default_Png_Encrypt_Key", 3}, {"kHtmlEventHref", 0},
        {"kAnimationStart", 0}, {"kAnimationFinish", 1}, {"kAnimationStop", 2}, {"kAnimationPlaying", 3},
        {"kAnimationStatusMax", 4}, {"SCENE_COMPONENT_CCSPRITE", 0}, {"SCENE_COMPONENT_GUI", 7},
        {"SCENE_COMPONENT_MAX", 8}, {"LISTVIEW_DIR_HORIZONTAL", 2}, {"LISTVIEW_MOVE_DIR_RIGHT", 4},
        {"LISTVIEW_EVENT_UPDATE_CHILD", 1}, {"CCS_SCROLLVIEW_EVENT_SCROLLING", 4},
        {"CCS_SCROLLVIEW_EVENT_BOUNCE_RIGHT", 8}, {"UI_TEX_TYPE_PLIST", 1},
        {"CCSTEXTFIELDEX_EVENT_TOUCH_DOWN", 4}, {"CCS_ATLAS_TYPE_HEADER", 4}, {"kTableViewMoveOver", 1000},
        {"GL_LINEAR", 9729}, {"GL_REPEAT", 10497}, {"GL_NEAREST", 9728}, {"GL_CLAMP_TO_EDGE", 33071},
        {"GL_TEXTURE", 5890}, {"CC_TARGET_PLATFORM", 2}, {"CC_PLATFORM_IOS", 1}, {"CC_PLATFORM_ANDROID", 2},
        {"CC_PLATFORM_WIN32", 3}, {"CC_PLATFORM_MAC", 8}, {"CC_PLATFORM_LINUX", 5}, {"CC_PLATFORM_UNKNOW", 0},
        {"kLuaEventKeyBack", 0}, {"kLuaEventKeyMenu", 1}, {"kLuaEventAppEnterBackground", 2},
        {"kLuaEventAppEnterForeground", 3},
    };
    // Values are compared as text because eval returns text, so GL_LINEAR has to come back as
    // "9729". The name is streamed to show which entry failed.
    for (const Case& c : cases) EXPECT_EQ(std::to_string(c.value), host->eval(c.name)) << c.name;
}

TEST_F(BindingsTest, ClassesAreRegisteredWithTheirBases) {
    // rawequal skips any __eq metamethod, so this demands the very same userdata for both calls
    // and not just two boxes around one pointer.
    EXPECT_EQ("true", host->eval("rawequal(ExitHelper:getInstance(), ExitHelper:getInstance())"));
    EXPECT_EQ("true", host->eval("rawequal(CppLuaInteraction:getInstance(), CppLuaInteraction:getInstance())"));
    EXPECT_EQ(host->eval("tostring(ExitHelper:getInstance())"), host->eval("tostring(ExitHelper:getInstance())"));
    // A LuaEventHandler is a layer: it takes the engine node's functions.
    EXPECT_EQ("", host->run("local h = LuaEventHandler:create(); h:setTag(12); assert(h:getTag() == 12)"));
    // tolua.type reports the registered type name, so the object must arrive as LuaEventHandler
    // and not under the name of one of its bases.
    EXPECT_EQ("LuaEventHandler", host->eval("tolua.type(LuaEventHandler:create())"));
    EXPECT_EQ("table", host->eval("type(SingletonDelegate)"));
}

TEST_F(BindingsTest, ANumberWhereAFunctionIsRequiredIsAnArgumentError) {
    int before = nextHandlerId();
    // The colon call passes the instance as argument #1, which is why the diagnosis speaks of
    // argument #2 for the number 5.
    std::string err = host->run("ExitHelper:getInstance():addExitExcute(5)");
    // Scripts see tolua++'s expansion: the error line, then the argument diagnosis.
    EXPECT_NE(std::string::npos,
              err.find("error in function 'addExitExcute'.\n     argument #2 is 'number'; 'function' expected."))
        << err;
    // tolua++ marks an argument error with a leading "#f" and replaces it when it expands the
    // message. Finding "#ferror" would mean the raw text reached the script.
    EXPECT_EQ(std::string::npos, err.find("#ferror")) << err;
    EXPECT_TRUE(ExitHelper::getInstance()->handlers().empty());
    EXPECT_EQ(before + 1, nextHandlerId());  // no reference was made

    err = host->run("LuaEventHandler:createAppHandler('not a function')");
    EXPECT_NE(std::string::npos, err.find("error in function 'createAppHandler'.\n     argument #2 is 'string'")) << err;
}

TEST_F(BindingsTest, DestroyedObjectsGiveTheInvalidSelfError) {
    // The variable is global on purpose: the userdata must outlive the native object for the later
    // calls to have a dead self to work on.
    host->run("handler = LuaEventHandler:create(); handler:setTag(3)");
    host->step();  // the autorelease pool drops the only reference
    EXPECT_EQ("true", host->eval("tolua.isnull(handler)"));
    int before = nextHandlerId();
    std::string err = host->run("handler:getTag()");
    // Cutting at "invalid" drops whatever position text comes before it. The rest must match
    // exactly, so extra text at the end would fail too.
    EXPECT_EQ("invalid 'self' in function 'getTag'", err.substr(err.find("invalid"))) << err;
    // The function passed here could be turned into a reference before self is checked. The probe
    // at the end shows that this does not happen.
    err = host->run("handler:registerScriptHandler(function() end)");
    EXPECT_NE(std::string::npos, err.find("invalid 'self' in function 'registerScriptHandler'")) << err;
    EXPECT_EQ(before + 1, nextHandlerId());  // the null self made no reference
}

TEST_F(BindingsTest, AppHandlerFromScripts) {
    EXPECT_EQ("", host->run("app = LuaEventHandler:createAppHandler(function(state) lastState = state end)"));
    EXPECT_EQ("LuaEventHandler", host->eval("tolua.type(app)"));
}

TEST_F(BindingsTest, SetBlendFuncTakesEveryDrawableNodeKind) {
    const char* const makers[] = {"CCLayerColor:create()", "CCLayerGradient:create()", "CCDrawNode:create()",
                                  "CCMotionStreak:create(1, 2, 3, ccc3(1, 2, 3), 'none.png')"};
    // The node is a script global so that the eval after it can read back the object just changed.
    // ASSERT_EQ ends the test on a failed maker, which keeps the eval from reading the node of the
    // previous round.
    for (const char* make : makers) {
        SCOPED_TRACE(make);
        ASSERT_EQ("", host->run(std::string("node = ") + make + "\nFuncHelperUtil:setBlendFunc(node, 770, 771)"));
        EXPECT_EQ("770 771", host->eval("node:getBlendFunc().src .. ' ' .. node:getBlendFunc().dst"));
    }
    EXPECT_EQ("", host->run("FuncHelperUtil:setBlendFunc(nil, 1, 0)"));  // a missing node does nothing
    // A plain CCNode has no blend function, so it must raise an error, unlike nil, which is
    // accepted silently.
    std::string err = host->run("FuncHelperUtil:setBlendFunc(CCNode:create(), 770, 771)");
    EXPECT_NE(std::string::npos, err.find("error in function 'setBlendFunc'.")) << err;
}

namespace {
// True when the registered type `name` has `base` among its bases.
bool derivesFrom(lua_State* L, const char* name, const char* base) {
    // tolua++ keeps a registry table "tolua_super", keyed by metatable, whose values are sets of
    // base names. The top is remembered so that one lua_settop can undo the pushes on either path.
    int top = lua_gettop(L);
    lua_pushstring(L, "tolua_super");
    lua_rawget(L, LUA_REGISTRYINDEX);
    luaL_getmetatable(L, name);
    // The metatable on top is the key and is replaced by its set of bases. An unregistered name
    // pushes nil as the key, the lookup yields nil, and the result is false without an error.
    lua_rawget(L, -2);
    bool found = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, base);
        found = lua_toboolean(L, -1) != 0;
    }
    lua_settop(L, top);
    return found;
}
}  // namespace

TEST_F(BindingsTest, OptionalClassesAreRegisteredWithTheirBases) {
    // Some classes are listed with a near and a farther base, such as CCHtmlTTF with CCSprite and
    // CCNode. The set of bases must hold inherited ones too, or a script could not pass the object
    // where the farther type is expected.
    const char* const pairs[][2] = {{"CCInputDelegate", "CCTouchDelegate"},
                                    {"LuaCallFuncInterval", "CCActionInterval"},
                                    {"LuaCallFuncInterval", "CCObject"},
                                    {"CCHtmlTTF", "CCSprite"},
                                    {"CCHtmlTTF", "CCNode"},
                                    {"CCHtmlView", "CCScrollView"},
                                    {"CCHtmlView", "CCLayer"}};
    for (const auto& p : pairs) EXPECT_TRUE(derivesFrom(host->L(), p[0], p[1])) << p[0] << " : " << p[1];
    EXPECT_EQ("table table table table table", host->eval("type(CCInputDelegate) .. ' ' .. type(LuaCallFuncInterval) .. "
                                                          "' ' .. type(CCHtmlEventDelegate) .. ' ' .. type(CCHtmlTTF) .. "
                                                          "' ' .. type(CCHtmlView)"));
    EXPECT_EQ("function", host->eval("type(CCHtmlEventDelegate.onHtmlEvent)"));
}

TEST_F(BindingsTest, InputDelegateSwitchesRegisterWithTheTouchDispatcher) {
    CCInputDelegate delegate;
    // The delegate lives on the C++ stack and Lua gets only a pointer to it. The push registers no
    // collector for it, so the script side does not own it.
    tolua_pushusertype(host->L(), &delegate, "CCInputDelegate");
    lua_setglobal(host->L(), "input");
    engine::CCTouchDispatcher* touches = engine::CCDirector::sharedDirector()->getTouchDispatcher();
    // The priority is set before the delegate is enabled, so the registration has to pick up -5.
    // No mode has been set yet, and the default registers it as targeted.
    ASSERT_EQ("", host->run("input:setTouchPriority(-5); input:setTouchEnabled(true)"));
    EXPECT_TRUE(touches->isTargetedDelegate(&delegate));
    EXPECT_EQ(-5, touches->getPriority(&delegate));
    // The mode changes while touches are enabled, so the delegate must move from the targeted to
    // the standard list at once and keep its priority.
    ASSERT_EQ("", host->run("input:setTouchMode(0)"));  // all at once
    EXPECT_TRUE(touches->isStandardDelegate(&delegate));
    EXPECT_FALSE(touches->isTargetedDelegate(&delegate));
    EXPECT_EQ("true 0 -5", host->eval("tostring(input:isTouchEnabled()) .. ' ' .. input:getTouchMode() .. ' ' .. "
                                      "input:getTouchPriority()"));
    ASSERT_EQ("", host->run("input:setAccelerometerEnabled(true); input:setKeypadEnabled(true)"));
    EXPECT_EQ("true true", host->eval("tostring(input:isAccelerometerEnabled()) .. ' ' .. "
                                      "tostring(input:isKeypadEnabled())"));
    ASSERT_EQ("", host->run("input:setTouchEnabled(false)"));
    EXPECT_FALSE(touches->isRegistered(&delegate));
    // The test ends with touches enabled. The delegate goes out of scope at the end of the body,
    // before TearDown drops the host, and clearing the global first leaves no script variable
    // pointing at it.
    ASSERT_EQ("", host->run("input:setTouchEnabled(true); input = nil"));
}

TEST_F(BindingsTest, LuaCallFuncIntervalHandsItsProgressToTheScript) {
    // The count is taken before the action exists, so the later checks depend only on the
    // difference: one more while it runs, none after it is done.
    int handlersBefore = engine::ScriptHandlerRef::count(host->L());
    ASSERT_EQ("", host->run(R"(
        seen = {}
        local scene = CCScene:create()
        CCDirector:sharedDirector():runWithScene(scene)
        node = CCNode:create()
        scene:addChild(node)
        local action = LuaCallFuncInterval:create(0.05, function(t, target)
            seen[#seen + 1] = string.format('%.2f', t) .. (rawequal(target, node) and '' or ' wrong target')
        end)
        assert(tolua.type(action) == 'LuaCallFuncInterval')
        node:runAction(action)
    )"));
    EXPECT_EQ(handlersBefore + 1, engine::ScriptHandlerRef::count(host->L()));
    host->step(5);
    // Progress is elapsed time over the duration of 0.05. The readings fit a frame of 1/30 s:
    // 0.0333 / 0.05 gives 0.67, and the next value, 1.33, is capped at 1.00. A wrong target would
    // add its text here and break the match.
    EXPECT_EQ("0.00,0.67,1.00", host->eval("table.concat(seen, ',')"));
    EXPECT_EQ(handlersBefore, engine::ScriptHandlerRef::count(host->L()));  // done and gone: released
    std::string err = host->run("LuaCallFuncInterval:create(1, 5)");
    EXPECT_NE(std::string::npos, err.find("error in function 'create'.")) << err;
}
