#include <gtest/gtest.h>

#include <lua.hpp>

#include "core/base/ExitHelper.h"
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
    for (const Case& c : cases) EXPECT_EQ(std::to_string(c.value), host->eval(c.name)) << c.name;
}

TEST_F(BindingsTest, ClassesAreRegisteredWithTheirBases) {
    EXPECT_EQ("true", host->eval("rawequal(ExitHelper:getInstance(), ExitHelper:getInstance())"));
    EXPECT_EQ("true", host->eval("rawequal(CppLuaInteraction:getInstance(), CppLuaInteraction:getInstance())"));
    EXPECT_EQ(host->eval("tostring(ExitHelper:getInstance())"), host->eval("tostring(ExitHelper:getInstance())"));
    // A LuaEventHandler is a layer: it takes the engine node's functions.
    EXPECT_EQ("", host->run("local h = LuaEventHandler:create(); h:setTag(12); assert(h:getTag() == 12)"));
    EXPECT_EQ("LuaEventHandler", host->eval("tolua.type(LuaEventHandler:create())"));
    EXPECT_EQ("table", host->eval("type(SingletonDelegate)"));
}

TEST_F(BindingsTest, ANumberWhereAFunctionIsRequiredIsAnArgumentError) {
    int before = nextHandlerId();
    std::string err = host->run("ExitHelper:getInstance():addExitExcute(5)");
    // Scripts see tolua++'s expansion: the error line, then the argument diagnosis.
    EXPECT_NE(std::string::npos,
              err.find("error in function 'addExitExcute'.\n     argument #2 is 'number'; 'function' expected."))
        << err;
    EXPECT_EQ(std::string::npos, err.find("#ferror")) << err;
    EXPECT_TRUE(ExitHelper::getInstance()->handlers().empty());
    EXPECT_EQ(before + 1, nextHandlerId());  // no reference was made

    err = host->run("LuaEventHandler:createAppHandler('not a function')");
    EXPECT_NE(std::string::npos, err.find("error in function 'createAppHandler'.\n     argument #2 is 'string'")) << err;
}

TEST_F(BindingsTest, DestroyedObjectsGiveTheInvalidSelfError) {
    host->run("handler = LuaEventHandler:create(); handler:setTag(3)");
    host->step();  // the autorelease pool drops the only reference
    EXPECT_EQ("true", host->eval("tolua.isnull(handler)"));
    int before = nextHandlerId();
    std::string err = host->run("handler:getTag()");
    EXPECT_EQ("invalid 'self' in function 'getTag'", err.substr(err.find("invalid"))) << err;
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
    for (const char* make : makers) {
        SCOPED_TRACE(make);
        ASSERT_EQ("", host->run(std::string("node = ") + make + "\nFuncHelperUtil:setBlendFunc(node, 770, 771)"));
        EXPECT_EQ("770 771", host->eval("node:getBlendFunc().src .. ' ' .. node:getBlendFunc().dst"));
    }
    EXPECT_EQ("", host->run("FuncHelperUtil:setBlendFunc(nil, 1, 0)"));  // a missing node does nothing
    std::string err = host->run("FuncHelperUtil:setBlendFunc(CCNode:create(), 770, 771)");
    EXPECT_NE(std::string::npos, err.find("error in function 'setBlendFunc'.")) << err;
}
