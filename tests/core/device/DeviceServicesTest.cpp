/*
 * Drives the keyboard, native-callback, video, audio and notification services from both C++ and
 * Lua and checks what reaches the script. A fixture test boots a script engine whose main script
 * offers rec(), which makes handlers that append one line per call to a shared events table, and
 * journal(), which returns that text and empties the table. Tests register such handlers, raise
 * events, and compare the journal with the exact expected text. Handler counts taken before and
 * after show whether references are released, and a Lua stack top of 0 shows that a callback left
 * nothing behind. The last test runs with no script engine at all.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/sdk/AudioRecorder.h"
#include "core/sdk/CCNotificationHelper.h"
#include "core/sdk/VideoPlayer.h"
#include "core/sdk/VornKeyboardManager.h"
#include "core/sdk/VornNative.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCIMEDispatcher.h"
#include "engine/script/ScriptHandlerRef.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/ScriptRefs.h"

using engine::CCIMEDispatcher;
using engine::CCIMEKeyboardNotificationInfo;
using engine::CCRect;
using engine::LogCapture;
using vorn_test::ScriptHost;

namespace {

// rec(tag) makes a handler that journals "tag(n):a,b,..." (n = argument
// count); tables are written as their sorted "key=type:value" entries.
const char* kMain = R"(
kb = VornKeyboardManager:sharedInstance()
native = VornNative:getInstance()
events = {}
local function show(v)
    if type(v) ~= 'table' then return type(v) .. ':' .. tostring(v) end
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = k end
    table.sort(keys)
    local parts = {}
    for _, k in ipairs(keys) do parts[#parts + 1] = k .. '=' .. type(v[k]) .. ':' .. tostring(v[k]) end
    return '{' .. table.concat(parts, ' ') .. '}'
end
function rec(tag)
    return function(...)
        local parts = {}
        for i = 1, select('#', ...) do parts[#parts + 1] = show((select(i, ...))) end
        events[#events + 1] = tag .. '(' .. select('#', ...) .. '):' .. table.concat(parts, ',')
    end
end
function journal() local j = table.concat(events, ';'); events = {}; return j end
)";

// Each test gets its own script engine, so globals and handler references made by one script do
// not reach the next test. The service objects are singletons reached through their accessors, not
// members of the fixture.
class DeviceServicesTest : public ::testing::Test {
protected:
    // The check on events proves that the main script ran to the point where the table exists;
    // without it, later journal() calls would fail for a misleading reason. Log capture begins
    // after the boot, so the tests look at their own output.
    void SetUp() override {
        host.reset(new ScriptHost({{"scripts/main.lua", kMain}}));
        ASSERT_EQ("table", host->eval("type(events)"));
        LogCapture::start();
    }
    // Undoes SetUp in reverse order: capture stops first, then the engine goes down.
    void TearDown() override {
        LogCapture::stop();
        host.reset();
    }
    lua_State* L() { return host->L(); }
    // Counts the handler references held in the current Lua state. The absolute number depends on
    // what is registered already, so tests compare it with a count taken earlier.
    int liveHandlers() { return engine::ScriptHandlerRef::count(L()); }
    // Reading also empties: a second call with no event in between returns "". A test that raises
    // events in steps must therefore read after each step, or the lines run together, separated by
    // ";".
    std::string journal() { return host->eval("journal()"); }
    bool luaErrorLogged() { return LogCapture::contains("[LUA ERROR]"); }
    static CCIMEKeyboardNotificationInfo endFrame(float w, float h) {
        CCIMEKeyboardNotificationInfo info;
        info.end = CCRect(0, 0, w, h);
        // The keyboard starts one full height below its end position, as if sliding in from the
        // bottom edge. Both rectangles have the same size, so the expected height follows from w
        // and h alone.
        info.begin = CCRect(0, -h, w, h);
        return info;
    }
    // One of each notification with the same end frame.
    static void allFour(const CCIMEKeyboardNotificationInfo& info) {
        // The order here is the order in which the expected journals list the events: will show,
        // did show, will hide, did hide.
        CCIMEDispatcher* d = CCIMEDispatcher::sharedDispatcher();
        d->dispatchKeyboardWillShow(info);
        d->dispatchKeyboardDidShow(info);
        d->dispatchKeyboardWillHide(info);
        d->dispatchKeyboardDidHide(info);
    }
    // Owned through a pointer because the engine has to be destroyed and built again within a
    // test, not just between tests.
    std::unique_ptr<ScriptHost> host;
};

}  // namespace

// The main script has already called sharedInstance() during SetUp, so the manager must be a
// delegate of the dispatcher by now without any further call. The rawequal check shows that Lua
// gets the same object for the same instance, not a fresh wrapper per call.
TEST_F(DeviceServicesTest, TheKeyboardManagerHearsTheKeyboardFromItsCreationOn) {
    VornKeyboardManager* kb = VornKeyboardManager::sharedInstance();
    EXPECT_TRUE(CCIMEDispatcher::sharedDispatcher()->hasDelegate(kb));
    EXPECT_EQ("true", host->eval("rawequal(kb, VornKeyboardManager:sharedInstance())"));
}

TEST_F(DeviceServicesTest, KeyboardNotificationsCarryTheEventNameAndTheHeight) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The passed number is the smaller side of the end frame, cut to a whole number and kept
    // within int. For 320.9 by 320.2 the smaller side is 320.2, which gives 320; for 1e20 by 1e12
    // it is 1e12, which exceeds int and is held at 2147483647.
    struct Case {
        float width, height;
        const char* passed;
    } cases[] = {
        {720, 310.7f, "310"},   // the height
        {200.5f, 800, "200"},   // the width when it is smaller
        {320.9f, 320.2f, "320"},
        {0, 0, "0"},
        {960, nan, "0"},        // a broken frame counts as 0, not undefined
        {1e20f, 1e12f, "2147483647"},
    };
    // One registration serves all the cases, which also shows that a handler survives being
    // called.
    ASSERT_EQ("", host->run("kb:registerScriptEditBoxHandler(rec('ime'))"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passed);
        allFour(endFrame(c.width, c.height));
        std::string h = std::string("number:") + c.passed;
        // Each line reads tag, argument count, then the arguments with their Lua types. The first
        // case starts with "ime(2):string:keyboardWillShow,number:310".
        EXPECT_EQ("ime(2):string:keyboardWillShow," + h + ";ime(2):string:keyboardDidShow," + h +
                      ";ime(2):string:keyboardWillHide," + h + ";ime(2):string:keyboardDidHide," + h,
                  journal());
    }
    // Twenty-four callbacks have run by now, so even one value left behind per call would show in
    // the stack top.
    EXPECT_EQ(0, lua_gettop(L()));
    EXPECT_FALSE(luaErrorLogged());
}

// Tests the calculation directly, without dispatcher or script. The origin does not count: the
// frame at 5,9 sized 10.99 by 11 gives 10. Fractions are cut towards zero, so -3.5 becomes -3 and
// not -4. An infinite side makes the result 0 even though the other side, 50.5, is usable, unlike
// a huge finite side, which is clamped.
TEST_F(DeviceServicesTest, KeyboardHeightRule) {
    struct Case {
        CCRect frame;
        int height;
    } cases[] = {
        {CCRect(0, 0, 720, 310.7f), 310}, {CCRect(0, 0, 200.5f, 800), 200}, {CCRect(5, 9, 10.99f, 11), 10},
        {CCRect(0, 0, -3.5f, 100), -3}, {CCRect(0, 0, INFINITY, 50.5f), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.height, VornKeyboardManager::keyboardHeight(c.frame));
}

TEST_F(DeviceServicesTest, OpeningTheKeyboardReachesTheScript) {
    ASSERT_EQ("", host->run("kb:registerScriptEditBoxHandler(rec('ime'))"));
    CCIMEDispatcher* d = CCIMEDispatcher::sharedDispatcher();
    // The frame has to be set before opening, since the dispatcher takes the size it reports from
    // it. 720 by 310.7 gives 310 in all four notifications, the closing ones included.
    d->setKeyboardFrame(CCRect(0, 0, 720, 310.7f));
    d->openKeyboard();
    d->closeKeyboard();
    // The dispatcher is shared, so the default rectangle is put back to keep this frame out of
    // later tests.
    d->setKeyboardFrame(CCRect());
    EXPECT_EQ("ime(2):string:keyboardWillShow,number:310;ime(2):string:keyboardDidShow,number:310;"
              "ime(2):string:keyboardWillHide,number:310;ime(2):string:keyboardDidHide,number:310",
              journal());
}

TEST_F(DeviceServicesTest, NothingIsSentWithoutAnEditBoxHandler) {
    VornKeyboardManager* kb = VornKeyboardManager::sharedInstance();
    // An id of 0 stands for no handler. The test relies on starting in that state, because a
    // handler left in place would make the first empty journal meaningless.
    ASSERT_EQ(0, kb->getEditBoxHandler());
    allFour(endFrame(720, 310.7f));
    EXPECT_EQ("", journal());

    // Unregistering releases the handler and clears the field: no call to
    // a released id, and the next registration has nothing to release twice.
    int before = liveHandlers();
    ASSERT_EQ("", host->run("kb:registerScriptEditBoxHandler(rec('first'))"));
    // Registering takes exactly one reference; the count is back at its old value after
    // unregistering.
    EXPECT_EQ(before + 1, liveHandlers());
    kb->unregisterScriptEditBoxHandler();
    EXPECT_EQ(0, kb->getEditBoxHandler());
    EXPECT_EQ(before, liveHandlers());
    allFour(endFrame(720, 310.7f));
    EXPECT_EQ("", journal());
    kb->unregisterScriptEditBoxHandler();  // twice: harmless
    ASSERT_EQ("", host->run("kb:registerScriptEditBoxHandler(rec('second'))"));
    EXPECT_EQ(before + 1, liveHandlers());
    // A single notification is enough here to show that registration works again after the double
    // release. The width 200.5 is the smaller side, hence 200.
    CCIMEDispatcher::sharedDispatcher()->dispatchKeyboardDidShow(endFrame(200.5f, 800));
    EXPECT_EQ("second(2):string:keyboardDidShow,number:200", journal());
    EXPECT_EQ(0, lua_gettop(L()));
}

TEST_F(DeviceServicesTest, ShowAndHideFunctions) {
    // No handlers: nothing happens, nothing fails.
    EXPECT_EQ("", host->run("kb:showKeyboard(5); kb:hideKeyboard()"));
    EXPECT_EQ("", journal());
    ASSERT_EQ("", host->run("kb:setShowFun_lua(rec('show')); kb:setHideFun_lua(rec('hide'))"));
    // The argument arrives as an integer cut towards zero, so -2.9 is heard as -2. The hide
    // handler gets no argument at all, which the journal shows as "hide(0):".
    EXPECT_EQ("", host->run("kb:showKeyboard(5); kb:hideKeyboard(); kb:showKeyboard(-2.9)"));
    EXPECT_EQ("show(1):number:5;hide(0):;show(1):number:-2", journal());
    // Only the keyboard's own notifications reach the edit-box handler.
    allFour(endFrame(720, 310.7f));
    // With only show and hide handlers set, the four notifications must not leak into them.
    EXPECT_EQ("", journal());
}

// Runs the same replacement check over every way of storing a handler. Each setter is a format
// string whose %s becomes a rec(...) call, and raise is the script code that makes the stored
// handler run.
TEST_F(DeviceServicesTest, SettersReleaseTheHandlerTheyHeld) {
    struct Case {
        const char* setter;  // called with rec(tag)
        const char* raise;   // makes the stored handler run
        const char* heard;
    } cases[] = {
        {"kb:setShowFun_lua(%s)", "kb:showKeyboard(1)", "(1):number:1"},
        {"kb:setHideFun_lua(%s)", "kb:hideKeyboard()", "(0):"},
        {"kb:registerScriptEditBoxHandler(%s)", "", "(2):string:keyboardDidShow,number:200"},
        {"native:registerScriptHandler(%s)", "native:testFunc()",
         "(2):string:testFunc,{coins=number:1000 success=boolean:true title=string:hello}"},
        {"VideoPlayer:getInstance():playVideo('intro.mp4', %s)", "", "(0):"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        // Taken again for each case, because the handler stored by the previous case is still held
        // and belongs in the starting count.
        int before = liveHandlers();
        for (int i = 0; i < 20; ++i) {
            // The tag carries the loop number, so the journal tells which of the twenty handlers
            // ran. For i = 19 the code becomes, for example, kb:setShowFun_lua(rec('h19')).
            std::string tag = "'h" + std::to_string(i) + "'";
            char code[200];
            std::snprintf(code, sizeof code, c.setter, ("rec(" + tag + ")").c_str());
            ASSERT_EQ("", host->run(code));
        }
        EXPECT_EQ(before + 1, liveHandlers());  // one held, nineteen released
        // An empty raise marks the two cases that the script cannot trigger itself; they are
        // raised from C++ just below, chosen by the setter's name.
        if (*c.raise) {
            ASSERT_EQ("", host->run(c.raise));
        }
        if (std::string(c.setter).find("registerScriptEditBoxHandler") != std::string::npos)
            CCIMEDispatcher::sharedDispatcher()->dispatchKeyboardDidShow(endFrame(200.5f, 800));
        if (std::string(c.setter).find("playVideo") != std::string::npos) VideoPlayer::getInstance()->onPlayEnd();
        // A single entry is expected. Had older handlers stayed attached, their tags would appear
        // too; for the hide setter the whole journal is "h19(0):".
        EXPECT_EQ(std::string("h19") + c.heard, journal());  // the latest one is the live one
    }
    EXPECT_FALSE(luaErrorLogged());
}

// A setter must check its argument before it drops the handler it holds. The 'kept' handler is
// registered first to prove this: after setShowFun_lua(5) fails, it must still be held and still
// run.
TEST_F(DeviceServicesTest, ANonFunctionHandlerIsRefusedAndRegistersNothing) {
    ASSERT_EQ("", host->run("kb:setShowFun_lua(rec('kept'))"));
    int before = liveHandlers();
    struct Case {
        const char* code;
        const char* function;
    } cases[] = {
        {"kb:setShowFun_lua(5)", "setShowFun_lua"},
        {"kb:setHideFun_lua('f')", "setHideFun_lua"},
        {"kb:registerScriptEditBoxHandler({})", "registerScriptEditBoxHandler"},
        {"native:registerScriptHandler(1)", "registerScriptHandler"},
        {"VideoPlayer:getInstance():playVideo('a.mp4', 7)", "playVideo"},
        {"kb.showKeyboard(5)", "showKeyboard"},
    };
    for (const Case& c : cases) {
        std::string err = host->run(c.code);
        // The expected text includes the closing quote and full stop, so a longer function name
        // cannot match by accident.
        EXPECT_NE(std::string::npos, err.find(std::string("error in function '") + c.function + "'.")) << err;
    }
    // A nil self is the null object.
    EXPECT_NE(std::string::npos, host->run("kb.showKeyboard(nil, 5)").find("invalid 'self' in function 'showKeyboard'"));
    // Neither side may change: a refused call takes no new reference and releases none.
    EXPECT_EQ(before, liveHandlers());
    ASSERT_EQ("", host->run("kb:showKeyboard(3)"));
    EXPECT_EQ("kept(1):number:3", journal());
}

// Having no handler is a normal state, not an error: named events, a null name and the script's
// own testFunc() all return quietly, with the stack balanced and nothing logged.
TEST_F(DeviceServicesTest, ExecuteFunctionByNameWithoutAHandlerReturnsNormally) {
    VornNative* native = VornNative::getInstance();
    ASSERT_EQ(0, native->getScriptHandler());
    native->executeFunctionByName("onLogoutCallBack", {{"ret", 0}, {"data", ""}});
    native->executeFunctionByName(nullptr);
    EXPECT_EQ("", host->run("native:testFunc()"));
    EXPECT_EQ("", journal());
    EXPECT_EQ(0, lua_gettop(L()));
    EXPECT_FALSE(luaErrorLogged());
}

TEST_F(DeviceServicesTest, ExecuteFunctionByNameBuildsTheTable) {
    // The handler keeps its arguments in the globals lastName and last, so the expressions below
    // can examine the table after the callback has returned.
    ASSERT_EQ("", host->run("native:registerScriptHandler(function(name, t) lastName = name; last = t end)"));
    VornNative* native = VornNative::getInstance();
    // One entry per value kind. The big value is 2^32, which would turn into 0 if it were squeezed
    // through 32 bits. The bytes entry gives its length explicitly, because building the string
    // from the bare pointer would stop at the zero after "a".
    const VornNative::Table table{
        {"ret", -7},   {"big", 4294967296LL}, {"ratio", 2.5},    {"ok", false},
        {"data", "text"}, {"bytes", std::string("a\0b", 3)}, {"empty", ""}, {"count", 12u},
    };
    native->executeFunctionByName("onFastLoginCallBack", table);
    // Most expressions join the Lua type and the value, so a number passed as text would fail: -7
    // must give "number-7", not "string-7". The last expression counts the entries, which catches
    // extra or lost keys.
    struct Case {
        const char* expression;
        const char* value;
    } cases[] = {
        {"lastName", "onFastLoginCallBack"},
        {"type(last.ret) .. last.ret", "number-7"},
        {"type(last.big) .. last.big", "number4294967296"},
        {"type(last.ratio) .. last.ratio", "number2.5"},
        {"type(last.ok) .. tostring(last.ok)", "booleanfalse"},
        {"type(last.data) .. last.data", "stringtext"},
        {"#last.bytes .. ',' .. last.bytes:byte(2) .. ',' .. last.bytes:sub(3)", "3,0,b"},
        {"type(last.empty) .. #last.empty", "string0"},
        {"last.count", "12"},
        {"(function() local n = 0; for _ in pairs(last) do n = n + 1 end; return n end)()", "8"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, host->eval(c.expression)) << c.expression;

    // A null name is the empty text; no table gives an empty one.
    native->executeFunctionByName(nullptr);
    // next(last) is nil only for an empty table, so "string,0" means an empty name and a table
    // with no entries, not a missing one.
    EXPECT_EQ("string,0", host->eval("type(lastName) .. ',' .. #lastName .. (next(last) == nil and '' or '?')"));
    EXPECT_FALSE(luaErrorLogged());
}

// The script calls into C++, which calls back into the script before returning. The table's keys
// appear in sorted order because rec() sorts them; pairs() itself promises no order.
TEST_F(DeviceServicesTest, TestFuncRaisesItsEventFromAScript) {
    ASSERT_EQ("", host->run("native:registerScriptHandler(rec('native'))"));
    EXPECT_EQ("", host->run("native:testFunc()"));
    EXPECT_EQ("native(2):string:testFunc,{coins=number:1000 success=boolean:true title=string:hello}", journal());
}

TEST_F(DeviceServicesTest, CallbacksInsideANativeCallKeepTheCallersStack) {
    // A native caller with values of its own on the Lua stack (a binding's
    // frame): the callback leaves them as they were.
    ASSERT_EQ("", host->run("native:registerScriptHandler(rec('native')); kb:setShowFun_lua(rec('show'))"));
    // The local variable hides the fixture's method of the same name, hence the explicit this.
    lua_State* L = this->L();
    // Three values of different types, so that a shifted or overwritten slot is noticed by type as
    // well as by value.
    lua_pushinteger(L, 11);
    lua_pushstring(L, "keep");
    lua_pushboolean(L, 1);
    VornNative::getInstance()->executeFunctionByName("e", {{"v", 1}});
    VornKeyboardManager::sharedInstance()->showKeyboard(2);
    // Checked before the values: a count above 3 means a callback left something, a count below 3
    // means it popped what was not its own.
    ASSERT_EQ(3, lua_gettop(L));
    EXPECT_EQ(11, lua_tointeger(L, 1));
    EXPECT_STREQ("keep", lua_tostring(L, 2));
    EXPECT_TRUE(lua_toboolean(L, 3));
    // The test removes its own three values, so the journal is read with an empty stack.
    lua_settop(L, 0);
    EXPECT_EQ("native(2):string:e,{v=number:1};show(1):number:2", journal());
}

// Traces four notifications through one registration. The first makes calls 1 and raises the
// error, the second makes it 2 and registers 'next', and the remaining two go to 'next', so the
// journal holds only the two hide events.
TEST_F(DeviceServicesTest, ScriptErrorsAndReplacementsInsideHandlers) {
    // The first notification fails in the script, the second replaces the
    // running handler: later notifications still arrive, at the new one.
    ASSERT_EQ("", host->run(R"(
        calls = 0
        kb:registerScriptEditBoxHandler(function(event, h)
            calls = calls + 1
            if calls == 1 then error('boom') end
            kb:registerScriptEditBoxHandler(rec('next'))
        end))"));
    // The replacement adds one reference and drops one, so the count has to end where it is now.
    // The running function is released during its own call, and that call must still finish.
    int before = liveHandlers();
    LogCapture::setEcho(false);  // the error is expected
    allFour(endFrame(720, 310.7f));
    LogCapture::setEcho(true);
    EXPECT_EQ("2", host->eval("calls"));
    EXPECT_EQ("next(2):string:keyboardWillHide,number:310;next(2):string:keyboardDidHide,number:310", journal());
    EXPECT_EQ(before, liveHandlers());  // the replaced one was released
    EXPECT_EQ(0, lua_gettop(L()));
    // Silencing the echo does not stop the capture: the error text still has to be found in the
    // log.
    EXPECT_TRUE(LogCapture::contains("boom"));
}

// Calls each device function from Lua and fixes what it returns here. Wrapping a call in
// select('#', ...) counts its results, so "0" means that nothing is returned, which differs from
// returning nil. The recorder answers with the text "NULL", and autoLockScreen takes a number as
// well as a boolean.
TEST_F(DeviceServicesTest, DeviceStubs) {
    struct Case {
        const char* expression;
        const char* value;
    } cases[] = {
        {"AudioRecorder:getInstance():record()", "NULL"},
        {"AudioRecorder:getInstance():record('voice.amr', 30)", "NULL"},
        {"select('#', AudioRecorder:getInstance():stopRecord())", "0"},
        {"select('#', AudioRecorder:getInstance():play('voice.amr'))", "0"},
        {"select('#', AudioRecorder:getInstance():stopPlay())", "0"},
        {"VideoPlayer:getInstance():playVideo('intro.mp4')", "-100"},
        {"VideoPlayer:getInstance():playVideo('intro.mp4', function() end)", "-100"},
        {"select('#', CCNotificationManager:getNotificationManager():notification('hi', 60, 0, 'daily'))", "0"},
        {"select('#', CCNotificationManager:getNotificationManager():removeNotification('daily'))", "0"},
        {"select('#', IOSHelper:getInstance():autoLockScreen(true))", "0"},
        {"select('#', IOSHelper:getInstance():autoLockScreen(0))", "0"},
        {"rawequal(AudioRecorder:getInstance(), AudioRecorder:getInstance())", "true"},
        {"rawequal(VideoPlayer:getInstance(), VideoPlayer:getInstance())", "true"},
        {"rawequal(IOSHelper:getInstance(), IOSHelper:getInstance())", "true"},
        {"rawequal(native, VornNative:getInstance())", "true"},
        {"rawequal(CCNotificationManager:getNotificationManager(), CCNotificationManager:getNotificationManager())",
         "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, host->eval(c.expression)) << c.expression;
    // The stubs still check their self object.
    struct Bad {
        // Calling with a dot instead of a colon passes no object, or a wrong one such as kb. These
        // give a type error, while an explicit nil passes the type check and is then reported as
        // an invalid self.
        const char* code;
        const char* error;
    } bad[] = {
        {"AudioRecorder.record()", "error in function 'record'"},
        {"AudioRecorder.stopPlay(5)", "error in function 'stopPlay'"},
        {"CCNotificationManager.notification(kb, 'hi')", "error in function 'notification'"},
        {"IOSHelper.autoLockScreen('x')", "error in function 'autoLockScreen'"},
        {"AudioRecorder.record(nil)", "invalid 'self' in function 'record'"},
        {"CCNotificationManager.removeNotification(nil, 'k')", "invalid 'self' in function 'removeNotification'"},
    };
    for (const Bad& b : bad) {
        std::string err = host->run(b.code);
        EXPECT_NE(std::string::npos, err.find(b.error)) << b.code << " -> " << err;
    }
    // Native-only helper: accepts and does nothing.
    CCNotificationHelper::sharedInstance()->pushMessage("hi", 5, "k");
    CCNotificationHelper::sharedInstance()->removeNotification("k");
    // The result is a real string with four letters, not a null pointer, so callers can read it.
    EXPECT_STREQ("NULL", AudioRecorder::getInstance()->record());
}

TEST_F(DeviceServicesTest, PlayEndReachesTheLatestHandlerOnly) {
    ASSERT_EQ("", host->run("VideoPlayer:getInstance():playVideo('a.mp4', rec('end'))"));
    VideoPlayer::getInstance()->onPlayEnd();
    EXPECT_EQ("end(0):", journal());
    // Playing to the end does not use up the handler, so this count still includes it. It is the
    // next playVideo call that releases it, which accounts for the drop by one.
    int before = liveHandlers();
    ASSERT_EQ("", host->run("VideoPlayer:getInstance():playVideo('b.mp4')"));  // no handler: the old one goes
    EXPECT_EQ(before - 1, liveHandlers());
    EXPECT_EQ(0, VideoPlayer::getInstance()->getPlayEndHandler());
    VideoPlayer::getInstance()->onPlayEnd();
    // The end of the second video must not be reported to the first video's handler.
    EXPECT_EQ("", journal());
}

// Looks up each function by name in its class table, so a dropped or renamed binding is reported
// here by name.
TEST_F(DeviceServicesTest, EveryScriptFunctionIsRegistered) {
    struct Case {
        const char* cls;
        const char* functions;
    } cases[] = {
        {"CCNotificationManager", "getNotificationManager notification removeNotification"},
        {"VornKeyboardManager",
         "sharedInstance showKeyboard hideKeyboard setShowFun_lua setHideFun_lua registerScriptEditBoxHandler"},
        {"VornNative", "getInstance registerScriptHandler testFunc"},
        {"VideoPlayer", "getInstance playVideo"},
        {"AudioRecorder", "getInstance record stopRecord play stopPlay"},
        {"IOSHelper", "getInstance autoLockScreen"},
    };
    for (const Case& c : cases) {
        // Builds a Lua chunk that splits the list at spaces and asserts that each entry is a
        // function. A missing one makes the assert fail with its name as the message, so run()
        // returns text instead of "".
        std::string code = std::string("local n = 0; for f in ('") + c.functions + "'):gmatch('%S+') do " +
                           "assert(type(" + c.cls + "[f]) == 'function', f); n = n + 1 end; return n";
        EXPECT_EQ("", host->run(code)) << c.cls;
    }
}

TEST_F(DeviceServicesTest, HandlersDieWithTheirScriptEngine) {
    ASSERT_EQ("", host->run("kb:registerScriptEditBoxHandler(rec('ime')); kb:setShowFun_lua(rec('show')); "
                            "kb:setHideFun_lua(rec('hide')); native:registerScriptHandler(rec('native'))"));
    VornKeyboardManager* kb = VornKeyboardManager::sharedInstance();
    VornNative* native = VornNative::getInstance();
    // The objects outlive the engine, so their stored ids have to be cleared at its exit; the four
    // getters below must all give 0.
    host->purge();  // the engine's exit
    EXPECT_EQ(0, kb->getEditBoxHandler());
    EXPECT_EQ(0, kb->getShowHandler());
    EXPECT_EQ(0, kb->getHideHandler());
    EXPECT_EQ(0, native->getScriptHandler());

    // A new engine numbers its handlers from 1 again: the old ids must not
    // reach its functions.
    LogCapture::stop();
    host.reset();
    // This script has no events table or journal(), so calls are counted in hits instead.
    host.reset(new ScriptHost({{"scripts/main.lua", "hits = 0; function hit() hits = hits + 1 end"}}));
    // Eight references fill the low ids, so a stale id in that range would call hit() and raise
    // the count. Every kind of handler is then triggered once.
    for (int i = 0; i < 8; ++i) vorn_test::refGlobalFunction(host->L(), "hit");
    allFour(endFrame(720, 310.7f));
    kb->showKeyboard(1);
    kb->hideKeyboard();
    native->testFunc();
    EXPECT_EQ("0", host->eval("hits"));
    // Pairs with the stop in TearDown, since capture was switched off for the change of engines.
    LogCapture::start();
}

// Uses no fixture, because the fixture would create the very engine that has to be absent. Setters
// and events must cope with ids that no engine can resolve.
TEST(DeviceServicesWithoutEngine, NothingIsCalledWithoutTheLuaEngine) {
    vorn_test::resetEngineState();
    VornKeyboardManager* kb = VornKeyboardManager::sharedInstance();
    // Ids from nowhere (no engine to release them either): nothing is called.
    kb->setShowFun_lua(3);
    kb->registerScriptEditBoxHandler(4);
    kb->showKeyboard(1);
    CCIMEDispatcher::sharedDispatcher()->dispatchKeyboardDidShow(CCIMEKeyboardNotificationInfo());
    VornNative::getInstance()->registerScriptHandler(5);
    VornNative::getInstance()->testFunc();
    // Setting 0 replaces the made-up ids, so they do not stay in the shared objects where a later
    // engine could take them for its own.
    kb->setShowFun_lua(0);
    kb->unregisterScriptEditBoxHandler();
    VornNative::getInstance()->registerScriptHandler(0);
    EXPECT_EQ(0, kb->getShowHandler());
    EXPECT_EQ(0, kb->getEditBoxHandler());
}
