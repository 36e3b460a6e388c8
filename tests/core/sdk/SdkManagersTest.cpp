/*
 * Drives the two account managers, ComSDKManager and OneSDKManager, from Lua and checks what the
 * script gets back. The start script fetches both singletons and defines recorders that append to
 * a global list, and the tests compare that list as one string, so the order of calls is checked
 * as well as their arguments. The first manager calls a Lua function kept in a slot per operation,
 * while the second sends a table with a named callback through the single VornNative handler. Each
 * test gets a new script host, so neither handlers nor recorded entries carry over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/sdk/ComSDKManager.h"
#include "engine/base/CCLog.h"
#include "engine/script/ScriptHandlerRef.h"
#include "tests/support/ScriptHost.h"

using engine::LogCapture;
using vorn_test::ScriptHost;

// The script-facing account managers, through the real bindings.
namespace {

// A function from note('version') called with 0 and an empty string records "version:0,": the
// comma is the separator before the empty second argument. tableNote sorts its entries because
// pairs visits keys in no fixed order, and adds each value's type so that 0 and '0' look
// different.
const char* const kScript =
    "seen = {}\n"
    "function note(tag) return function(...) seen[#seen + 1] = tag .. ':' .. table.concat({...}, ',') end end\n"
    "function tableNote(name, t)\n"
    "  local keys = {}\n"
    "  for k, v in pairs(t) do keys[#keys + 1] = k .. '=' .. tostring(v) .. '(' .. type(v) .. ')' end\n"
    "  table.sort(keys)\n"
    "  seen[#seen + 1] = name .. ':' .. table.concat(keys, ',')\n"
    "end\n"
    "com = ComSDKManager:getComSDKManager()\n"
    "one = OneSDKManager:getOneSDKManager()\n";

// A new host for each test also means that the handler slots start out empty, which the
// missing-handler test depends on.
class SdkManagersTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.reset(new ScriptHost({{"scripts/main.lua", kScript}}));
        LogCapture::start();
        LogCapture::setEcho(false);
    }
    void TearDown() override {
        LogCapture::stop();
        LogCapture::setEcho(true);
        host.reset();
    }
    // Entries are joined with '|' in the order they were recorded; an empty result means that no
    // recorder ran.
    std::string seen() { return host->eval("table.concat(seen, '|')"); }
    // Counts the Lua functions currently held by native code in this host's state, so a handler
    // that is replaced but not released shows up as a higher number.
    int liveHandlers() { return engine::ScriptHandlerRef::count(host->L()); }
    std::unique_ptr<ScriptHost> host;
};

}  // namespace

// The second argument of getConfigParam is the value to fall back on; when it is left out or nil
// the answer is an empty string, not nil. The rawequal cases show that every request for a manager
// yields the same Lua object, not just an equal one.
TEST_F(SdkManagersTest, QueriesAnswerEmptyOrTheDefault) {
    struct Case {
        const char* expression;
        const char* result;
    } cases[] = {
        {"com:get_pToken()", ""},           {"one:get_pToken()", ""},
        {"com:getConfigParam('x', 'y')", "y"}, {"one:getConfigParam('x', 'y')", "y"},
        {"com:getConfigParam('x')", ""},    {"com:getConfigParam('x', nil)", ""},
        {"com:getDeviceId()", ""},          {"one:getDeviceId()", ""},
        {"com:hasFloatWindow()", "false"},  {"one:hasPersonalCenter()", "false"},
        {"rawequal(com, ComSDKManager:getComSDKManager())", "true"},
        {"rawequal(one, OneSDKManager:getOneSDKManager())", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, host->eval(c.expression)) << c.expression;
}

TEST_F(SdkManagersTest, ImmediateOperationsCallTheirHandlersBeforeReturning) {
    // The host's run gives back the error text, so an empty string means that the whole chunk ran.
    // The 'after' entry is written by the script itself right behind checkVersion, which puts the
    // handler's entry before it only if the handler ran inside the call.
    ASSERT_EQ("", host->run("com:lua_setOnCheckVersionCallBack(note('version'))\n"
                            "com:lua_setOnLoginPlatformCallBack(note('login'))\n"
                            "com:lua_setOnGetGameServerCallBack(note('servers'))\n"
                            "com:lua_setOnLogoutCallBack(note('logout'))\n"
                            "com:checkVersion(); seen[#seen + 1] = 'after'\n"
                            "com:onInitLogin()\n"
                            "com:showLogin()\n"
                            "com:getGameServers(1, 'a', {})\n"
                            "com:logout()\n"));
    // logout calls nothing, though a handler is stored for it.
    EXPECT_EQ("version:0,|after|version:0,|login:0,|servers:0,", seen());
    EXPECT_FALSE(LogCapture::contains("Hdr error"));
    // The caller's own values survive the nested call.
    EXPECT_EQ("1 nil 2", host->eval("(function() local a, b, c = 1, com:checkVersion(), 2 "
                                    "return a .. ' ' .. tostring(b) .. ' ' .. c end)()"));
}

// No handler is set in this test, so each call finds an empty slot; that is logged but is no
// script error. onInitLogin logs the version line because it uses the same slot as checkVersion.
TEST_F(SdkManagersTest, AMissingHandlerLogsItsLine) {
    struct Case {
        const char* call;
        const char* line;
    } cases[] = {
        {"com:checkVersion()", "***** >>>>>>       lua_onCheckVersionCallBackHdr error"},
        {"com:onInitLogin()", "***** >>>>>>       lua_onCheckVersionCallBackHdr error"},
        {"com:showLogin()", "***** >>>>>>       lua_onLoginPlatformCallBackHdr error"},
        {"com:getGameServers()", "***** >>>>>>       lua_onGetGameServerCallBackHdr error"},
    };
    for (const auto& c : cases) {
        // The first two cases expect the same line, so without clearing, the second would pass on
        // the first one's output.
        LogCapture::clear();
        EXPECT_EQ("", host->run(c.call)) << c.call;
        EXPECT_TRUE(LogCapture::contains(c.line)) << c.call;
    }
    EXPECT_EQ("", seen());
}

// Each slot owns one function: setting a new one must release the old, or every change of handler
// would keep another closure alive.
TEST_F(SdkManagersTest, HandlerSettersReleaseWhatTheyReplace) {
    // Compared against a starting count, so functions the host itself may hold do not matter.
    int live = liveHandlers();
    const char* setters[] = {"lua_setOnFastLoginCallBack", "lua_setOnCheckVersionCallBack",
                             "lua_setOnLogoutCallBack",    "lua_setOnLoginPlatformCallBack",
                             "lua_setOnExitGameCallBack",  "lua_setOnGetGameServerCallBack"};
    for (const char* setter : setters) {
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ("", host->run(std::string("com:") + setter + "(function() end)")) << setter;
    }
    // Thirty functions were handed in, five for each of six slots, and just the last one of each
    // slot is still held.
    EXPECT_EQ(live + 6, liveHandlers());  // one per slot
    // The init setter keeps nothing, and leaks nothing.
    for (int i = 0; i < 5; ++i) ASSERT_EQ("", host->run("com:lua_setOnInitCallBack(function() end)"));
    EXPECT_EQ(live + 6, liveHandlers());
    // A number where a function belongs is the binding's error; nothing stored.
    std::string err = host->run("com:lua_setOnCheckVersionCallBack(5)");
    EXPECT_NE(std::string::npos, err.find("error in function 'lua_setOnCheckVersionCallBack'.")) << err;
    EXPECT_EQ(live + 6, liveHandlers());
    // The slot kept its function.
    EXPECT_GT(ComSDKManager::getInstance()->checkVersionHandler(), 0);
}

// These operations ignore the number and type of their arguments, but not the object they are
// called on.
TEST_F(SdkManagersTest, DoNothingOperationsTakeAnyArgumentsAndCheckTheirSelf) {
    const char* calls[] = {"fastLogin()", "setGameData('k', 'v')", "setGameData({})", "onGameEvent('e', 1)",
                           "openForum()", "enterPlatformCenter()", "enterCustomerService()", "pauseGame()",
                           "exitGame()", "onInitSDK()", "openFloatWindow(1, 2)", "openFloatWindow('a')",
                           "closeFloatWindow()", "showMessage('m')"};
    for (const char* call : calls) {
        EXPECT_EQ("", host->run(std::string("com:") + call)) << call;
        EXPECT_EQ("", host->run(std::string("one:") + call)) << call;
    }
    EXPECT_EQ("", host->run("one:checkInterface('anything')"));
    EXPECT_EQ("", seen());

    // Called with a dot, the function takes its first argument as self, which lets the script pass
    // a wrong one: nil, then a number, then the other manager. The last is refused too, so the two
    // classes are distinct types although their methods share names.
    std::string err = host->run("ComSDKManager.fastLogin(nil)");
    EXPECT_NE(std::string::npos, err.find("invalid 'self' in function 'fastLogin'")) << err;
    err = host->run("OneSDKManager.showMessage(5, 'm')");
    EXPECT_NE(std::string::npos, err.find("error in function 'showMessage'.")) << err;
    err = host->run("ComSDKManager.getGameServers(OneSDKManager:getOneSDKManager())");
    EXPECT_NE(std::string::npos, err.find("error in function 'getGameServers'.")) << err;
}

TEST_F(SdkManagersTest, OneSdkReportsThroughTheNativeChannel) {
    // Without a channel handler nothing happens, and nothing fails.
    EXPECT_EQ("", host->run("one:showLogin(); one:checkVersion(); one:logout()"));
    EXPECT_EQ("", seen());

    // From here on one function receives every report, with the callback's name first and a table
    // second; there are no slots per operation.
    ASSERT_EQ("", host->run("VornNative:getInstance():registerScriptHandler(tableNote)"));
    ASSERT_EQ("", host->run("one:showLogin(); seen[#seen + 1] = 'after'\n"
                            "one:checkVersion(); one:onInitLogin(); one:getGameServers(3); one:logout()\n"
                            "one:fastLogin(); one:exitGame()"));
    // Unlike the first manager, logout reports here, while fastLogin and exitGame leave no entry.
    // onInitLogin reports under the version callback's name, hence the two equal entries. Inside
    // each entry data stands before ret because the recorder sorts the keys.
    EXPECT_EQ("onLoginPlatformCallBack:data=(string),ret=0(number)|after|"
              "onCheckVersionCallBack:data=(string),ret=0(number)|"
              "onCheckVersionCallBack:data=(string),ret=0(number)|"
              "onGetGameServerCallBack:data=(string),ret=0(number)|"
              "onLogoutCallBack:data=(string),ret=0(number)",
              seen());
}
