/*
 * Exercises the Lua stack wrapper from native code: calling Lua functions by handler id, pushing
 * values, running chunks and files, and reaching a stack through the default engine. The handler
 * tests compile a function expression, trade it for an id, push arguments, call by id and then
 * check both the result and the stack height left behind. The fixture's stack and L act on one Lua
 * state, so wrapper calls and raw Lua calls mix freely, and an unbalanced push in one shows up in
 * the other. The last test does without the fixture and repeats the engine's create, install and
 * purge cycle.
 */
#include <cmath>

#include "engine/base/ScriptEngine.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/ScriptHandlerRef.h"
#include "tests/engine/script/ScriptTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

class LuaStackTest : public LuaStackTestBase {
protected:
    // A handler for the function the expression evaluates to.
    int handlerFor(const std::string& functionExpr) {
        // The expression becomes a chunk that returns it, so running the chunk leaves the function
        // itself on the stack.
        std::string code = "return " + functionExpr;
        // These are EXPECTs because gtest's ASSERT macros need a void function. A failed load
        // still ends balanced: lua_pcall replaces the error text with one error value, refFunction
        // gives 0 for a non-function, and the pop removes it.
        EXPECT_EQ(0, luaL_loadstring(L, code.c_str()));
        EXPECT_EQ(0, lua_pcall(L, 0, 1, 0));
        // refFunction leaves the function on the stack, so it has to be popped here. Callers rely
        // on getting their stack back at the height they had.
        int h = ScriptHandlerRef::refFunction(L, -1);
        lua_pop(L, 1);
        return h;
    }
};

struct ResultCase {
    // Placed inside "function(a, b) ... end", so a body can use both arguments.
    const char* body;
    int expected;
};

TEST_F(LuaStackTest, HandlerResultIsConvertedAndStackRestored) {
    // Numbers are cut toward zero, so -7.9 gives -7, and large ones wrap modulo 2^32: 4294967301
    // gives 5. Strings give 0 even when they look numeric, as do tables, nil, NaN, a missing
    // result and a raised error.
    const ResultCase cases[] = {
        {"return 7", 7},           {"return true", 1},        {"return false", 0},
        {"return nil", 0},         {"return {}", 0},          {"return '12'", 0},
        {"return 7.9", 7},         {"return -7.9", -7},       {"return 2^32 + 5", 5},
        {"return 0/0", 0},         {"return", 0},             {"error('boom')", 0},
        {"return a + b", 5},  // the arguments arrive in order
    };
    LogCapture::start();
    LogCapture::setEcho(false);
    for (const ResultCase& c : cases) {
        int h = handlerFor(std::string("function(a, b) ") + c.body + " end");
        // A handler id is positive; 0 means nothing was referenced.
        ASSERT_GT(h, 0);
        stack->pushString("below");  // the caller's own value stays intact
        // Taken with "below" already pushed, so it is 1. The two arguments raise the height to 3,
        // and the call must bring it back to 1 whether the body returns or raises an error.
        int before = stack->getTop();
        stack->pushInt(2);
        stack->pushInt(3);
        EXPECT_EQ(c.expected, stack->executeFunctionByHandler(h, 2)) << c.body;
        EXPECT_EQ(before, stack->getTop()) << c.body;
        EXPECT_STREQ("below", lua_tostring(L, -1)) << c.body;
        stack->clean();
        EXPECT_EQ(0, stack->getTop());
    }
    // Without __G__TRACKBACK__ the error went to the log.
    EXPECT_TRUE(LogCapture::contains("[LUA ERROR]"));
    EXPECT_TRUE(LogCapture::contains("boom"));
}

TEST_F(LuaStackTest, TracebackHandlerReportsErrors) {
    // reported grows with each error, while trace holds the latest traceback alone. Returning msg
    // makes it the error value that the protected call hands back.
    run("__G__TRACKBACK__ = function(msg) reported = (reported or '') .. tostring(msg) .. '|' "
        "trace = debug.traceback() return msg end");
    LogCapture::start();
    // luaL_loadstring uses the source text as the chunk name, so the traceback quotes the start of
    // this very string.
    int h = handlerFor("function() local t = nil; return t.field end");
    EXPECT_EQ(0, stack->executeFunctionByHandler(h, 0));
    EXPECT_EQ(0, stack->getTop());
    EXPECT_NE(std::string::npos, global("reported").find("attempt to index")) << global("reported");
    // Called where the error happened: the failing chunk is on the traceback.
    EXPECT_NE(std::string::npos, global("trace").find("return function() local t = nil")) << global("trace");
    // Load and run errors of chunks go to the handler as well.
    run("reported = ''");
    // Lua reads "this" as the start of an assignment and stops at "is", hence the "'=' expected"
    // message checked below.
    EXPECT_NE(0, stack->executeString("this is not lua"));
    EXPECT_NE(0, stack->executeString("error('from chunk')"));
    EXPECT_NE(std::string::npos, global("reported").find("from chunk"));
    EXPECT_NE(std::string::npos, global("reported").find("'=' expected"));
    // The handler reports; the engine does not log on top of it.
    EXPECT_FALSE(LogCapture::contains("[LUA ERROR]"));
    // One failed handler call, one syntax error and one run-time error. Clearing reported does not
    // reset this count.
    EXPECT_EQ(3, stack->errorCount());
    EXPECT_NE(std::string::npos, stack->lastError().find("from chunk"));
    EXPECT_EQ(0, stack->getTop());
}

// Unlike executeFunctionByHandler, this call returns success or failure and leaves the Lua results
// on the stack for the caller to read and remove.
TEST_F(LuaStackTest, CallByHandlerLeavesTheResultsWhereTheArgumentsWere) {
    int h = handlerFor("function(a, b) return a + b, a * b, 'third' end");
    int bad = handlerFor("function(a) error('bad ' .. a) end");
    struct Case {
        int handler;
        int numArgs;
        int numResults;
        bool ok;
        // The number of results kept on success. On failure it is 0, since the arguments go and no
        // error value stays behind.
        int height;  // above the caller's own value
    };
    // For 3 and 4, h returns 7, 12 and 'third'; numResults cuts that list, and LUA_MULTRET keeps
    // all three. The ids 999 and 0 name no function, yet their arguments must still be removed.
    const Case cases[] = {
        {h, 2, 1, true, 1},   {h, 2, 2, true, 2},   {h, 2, LUA_MULTRET, true, 3}, {h, 2, 0, true, 0},
        {bad, 1, 1, false, 0}, {bad, 2, LUA_MULTRET, false, 0}, {999, 2, 1, false, 0}, {0, 1, 1, false, 0},
    };
    LogCapture::start();
    LogCapture::setEcho(false);
    int errors = 0;
    for (const Case& c : cases) {
        stack->pushString("below");
        stack->pushInt(3);
        stack->pushInt(4);
        // Drops the 4, so a one-argument call passes 3. With two arguments bad ignores the second,
        // so its message is "bad 3" in both cases.
        if (c.numArgs == 1) lua_pop(L, 1);
        EXPECT_EQ(c.ok, stack->callFunctionByHandler(c.handler, c.numArgs, c.numResults)) << c.handler;
        // An ASSERT, because the reads below use absolute indexes and would look at the wrong
        // slots if the height were off. The 1 is for "below".
        ASSERT_EQ(1 + c.height, stack->getTop()) << c.handler << " " << c.numResults;
        EXPECT_STREQ("below", lua_tostring(L, 1));
        if (c.height >= 1) {
            EXPECT_EQ(7, lua_tointeger(L, 2));
        }
        if (c.height >= 2) {
            EXPECT_EQ(12, lua_tointeger(L, 3));
        }
        if (c.height >= 3) {
            EXPECT_STREQ("third", lua_tostring(L, 4));
        }
        // The first bad case expects a count of 1, which also shows that the successful calls
        // before it added nothing.
        if (c.handler == bad) {
            ++errors;
            EXPECT_EQ(errors, stack->errorCount());
            EXPECT_NE(std::string::npos, stack->lastError().find("bad 3")) << stack->lastError();
        }
        stack->clean();
    }
    EXPECT_TRUE(LogCapture::contains("[LUA ERROR]"));
}

TEST_F(LuaStackTest, ErrorHandlerRunsForHandlerCallsWithArguments) {
    run("__G__TRACKBACK__ = function(msg) seen = msg where = debug.traceback() return msg end");
    int h = handlerFor("function(a, b) local function inner() error('failed with ' .. a .. b) end inner() end");
    stack->pushString("below");
    // The second round shows that a failed call leaves the error handler working and the caller's
    // value in place.
    for (int round = 1; round <= 2; ++round) {
        stack->pushString("x");
        stack->pushString("y");
        EXPECT_EQ(0, stack->executeFunctionByHandler(h, 2));
        EXPECT_EQ(1, stack->getTop());
        EXPECT_EQ(round, stack->errorCount());
    }
    EXPECT_NE(std::string::npos, global("seen").find("failed with xy")) << global("seen");
    EXPECT_NE(std::string::npos, stack->lastError().find("failed with xy"));
    // inner appears in the traceback only if the handler runs before the failed call's frames are
    // unwound.
    EXPECT_NE(std::string::npos, global("where").find("inner")) << global("where");  // raised there
}

TEST_F(LuaStackTest, ReleasedHandlerIsSkipped) {
    int h = handlerFor("function(x) called = x return 1 end");
    EXPECT_TRUE(stack->pushFunctionByHandler(h));
    // Drops the function that the successful push left on the stack.
    stack->clean();
    stack->removeScriptHandler(h);
    EXPECT_FALSE(stack->pushFunctionByHandler(h));
    EXPECT_EQ(0, stack->getTop());
    stack->pushInt(5);
    stack->pushInt(6);
    // The function is gone, but its two arguments are still consumed, so callers need no cleanup
    // of their own. Had it run, called would be 5.
    EXPECT_EQ(0, stack->executeFunctionByHandler(h, 2));
    EXPECT_EQ(0, stack->getTop());
    EXPECT_EQ("", global("called"));
    // 0, negative and unknown handlers: nothing pushed, nothing removed.
    for (int bad : {0, -3, 999}) {
        EXPECT_FALSE(stack->pushFunctionByHandler(bad));
        stack->removeScriptHandler(bad);
    }
    EXPECT_EQ(0, stack->getTop());
}

TEST_F(LuaStackTest, HandlerIdsAreNeverReused) {
    // Reads the next id without using it up: the first function referenced below gets this same
    // number.
    int first = ScriptHandlerRef::nextHandler(L);
    EXPECT_GE(first, 1);
    int a = handlerFor("function() return 1 end");
    int b = handlerFor("function() return 2 end");
    int c = handlerFor("function() return 3 end");
    EXPECT_EQ(first, a);
    EXPECT_EQ(first + 1, b);
    EXPECT_EQ(first + 2, c);
    int live = ScriptHandlerRef::count(L);
    stack->removeScriptHandler(b);
    stack->removeScriptHandler(a);
    EXPECT_EQ(live - 2, ScriptHandlerRef::count(L));
    // Ids a and b are free by now, yet d takes first + 3. An id kept by native code after removal
    // therefore can't end up calling some other function.
    int d = handlerFor("function() return 4 end");
    EXPECT_EQ(first + 3, d);
    EXPECT_EQ(3, stack->executeFunctionByHandler(c, 0));
    EXPECT_EQ(4, stack->executeFunctionByHandler(d, 0));
    // A non-function is not referenced and uses no id.
    lua_pushinteger(L, 5);
    EXPECT_EQ(0, ScriptHandlerRef::refFunction(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(first + 4, ScriptHandlerRef::nextHandler(L));
}

TEST_F(LuaStackTest, ReferencedFunctionStaysAliveUntilRemoved) {
    int h = handlerFor("function() return 42 end");
    // handlerFor has popped its copy, so the handler's reference alone must carry the function
    // through this collection.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(42, stack->executeFunctionByHandler(h, 0));
    // Removal really drops the reference: a weak table loses the function.
    run("weak = setmetatable({}, {__mode = 'v'})");
    // The weak table doesn't keep f alive and the local ends with the call, which leaves the
    // handler as its sole strong reference.
    int w = handlerFor("(function() local f = function() end weak[1] = f return f end)()");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ("function", eval("type(weak[1])"));
    stack->removeScriptHandler(w);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ("nil", eval("weak[1]"));
}

TEST_F(LuaStackTest, PushOperations) {
    stack->pushInt(-12);
    stack->pushFloat(2.5f);
    stack->pushBoolean(true);
    stack->pushString("text");
    // The explicit length carries the zero byte through; the check below compares by length too,
    // as a C string would end after "a".
    stack->pushString("a\0b", 3);
    stack->pushNil();
    stack->pushString(nullptr);
    stack->pushObject(nullptr, "CCNode");
    // Null strings and null objects each push a nil rather than nothing, so the slot count still
    // matches the number of pushes.
    ASSERT_EQ(8, stack->getTop());
    EXPECT_EQ(-12, lua_tointeger(L, 1));
    EXPECT_EQ(2.5, lua_tonumber(L, 2));
    EXPECT_TRUE(lua_toboolean(L, 3));
    EXPECT_STREQ("text", lua_tostring(L, 4));
    size_t len = 0;
    const char* bytes = lua_tolstring(L, 5, &len);
    EXPECT_EQ(std::string("a\0b", 3), std::string(bytes, len));
    for (int i = 6; i <= 8; ++i) EXPECT_TRUE(lua_isnil(L, i)) << i;
    stack->settop(2);
    EXPECT_EQ(2, stack->getTop());
    stack->clean();
    EXPECT_EQ(0, stack->getTop());
}

TEST_F(LuaStackTest, ExecuteStringAndGlobalFunction) {
    LogCapture::start();
    LogCapture::setEcho(false);
    EXPECT_EQ(0, stack->executeString("function answer() return 41 + 1 end"));
    EXPECT_EQ(42, stack->executeGlobalFunction("answer"));
    EXPECT_EQ(0, stack->executeGlobalFunction("missing"));
    EXPECT_TRUE(LogCapture::contains("'missing'"));
    EXPECT_NE(0, stack->executeString("local x = "));
    EXPECT_NE(0, stack->executeString("error('run time')"));
    EXPECT_TRUE(LogCapture::contains("[LUA ERROR]"));
    EXPECT_TRUE(LogCapture::contains("run time"));
    // The syntax error and the run-time error. The missing global function was logged but isn't
    // counted.
    EXPECT_EQ(2, stack->errorCount());
    EXPECT_EQ(0, stack->getTop());
    // print goes to the engine log.
    EXPECT_EQ(0, stack->executeString("print('hello', 1, nil)"));
    EXPECT_TRUE(LogCapture::contains("[LUA-print] hello\t1\tnil"));
}

TEST_F(LuaStackTest, ExecuteScriptFileAndSearchPath) {
    vorn_test::TempDir dir;
    // The script starts with a UTF-8 byte order mark, which must be skipped for the chunk to load.
    // The dot in 'lib.helper' becomes a directory separator, so scripts/?.lua resolves to
    // scripts/lib/helper.lua.
    std::string main = dir.write("scripts/main.lua", "\xEF\xBB\xBFlocal m = require('lib.helper')\nloaded = m.value\n"
                                                     "where = debug.getinfo(1, 'S').source\n");
    dir.write("scripts/lib/helper.lua", "return { value = 'from helper' }");
    dir.write("scripts/bad.lua", "error('bad file')");
    stack->addSearchPath((dir.path() + "/scripts").c_str());
    stack->addSearchPath((dir.path() + "/scripts").c_str());  // once only
    std::string path = eval("package.path");
    EXPECT_NE(std::string::npos, path.find(dir.path() + "/scripts/?.lua;" + dir.path() + "/scripts/?/init.lua"));
    // The first and last occurrence coincide, so the directory was added once.
    EXPECT_EQ(path.find(dir.path() + "/scripts/?.lua"), path.rfind(dir.path() + "/scripts/?.lua"));

    EXPECT_EQ(0, stack->executeScriptFile(main.c_str()));
    EXPECT_EQ("from helper", global("loaded"));
    // Lua marks chunks loaded from a file with "@" before the path.
    EXPECT_EQ("@" + main, global("where"));

    LogCapture::start();
    LogCapture::setEcho(false);
    std::string missing = dir.path() + "/scripts/none.lua";
    EXPECT_NE(0, stack->executeScriptFile(missing.c_str()));
    EXPECT_TRUE(LogCapture::contains("[LUA ERROR] cannot open script file: " + missing));
    EXPECT_NE(0, stack->executeScriptFile((dir.path() + "/scripts/bad.lua").c_str()));
    EXPECT_TRUE(LogCapture::contains("bad file"));
    EXPECT_EQ(0, stack->getTop());
}

TEST(LuaEngineTest, DefaultEngineLifecycleAndInvokeHandler) {
    for (int round = 0; round < 3; ++round) {
        LuaEngine* engine = LuaEngine::defaultEngine();
        ASSERT_NE(nullptr, engine);
        EXPECT_EQ(engine, LuaEngine::defaultEngine());
        EXPECT_EQ(ScriptType::Lua, engine->getScriptType());
        ScriptEngineManager::sharedManager()->setScriptEngine(engine);
        EXPECT_EQ(engine, currentScriptEngine());

        LuaStack* stack = engine->getLuaStack();
        // collect records its arguments as text and returns select('#', ...), which counts nils
        // too; the length of a table would not do so reliably.
        ASSERT_EQ(0, engine->executeString("seen = 'none'\n"
                                           "function collect(...) local t = {} for i = 1, select('#', ...) do "
                                           "t[#t + 1] = tostring((select(i, ...))) end seen = table.concat(t, ',') "
                                           "return select('#', ...) end"));
        lua_State* L = stack->getLuaState();
        lua_getglobal(L, "collect");
        int h = ScriptHandlerRef::refFunction(L, -1);
        lua_pop(L, 1);
        int top = stack->getTop();
        int n = engine->invokeHandler(h, {ScriptArg::Int(5), ScriptArg::Float(1.5), ScriptArg::Bool(false),
                                          ScriptArg::String(std::string("x\0y", 3)), ScriptArg::Nil(),
                                          ScriptArg::Object(nullptr, "CCNode")});
        // All six arguments arrive, including the nil and the null object, which also becomes nil.
        EXPECT_EQ(6, n);
        EXPECT_EQ(top, stack->getTop());
        // EXPECT_STREQ stops at a zero byte, so the one inside the string argument is turned into
        // the character '0' first.
        ASSERT_EQ(0, engine->executeString("seen = seen:gsub('%z', '0')"));
        lua_getglobal(L, "seen");
        EXPECT_STREQ("5,1.5,false,x0y,nil,nil", lua_tostring(L, -1));
        lua_pop(L, 1);
        engine->removeScriptHandler(h);
        // A removed handler gives 0 and leaves the stack height as it was.
        EXPECT_EQ(0, engine->invokeHandler(h, {ScriptArg::Int(1)}));
        EXPECT_EQ(top, stack->getTop());

        // The manager owns it; deleting it lets defaultEngine() make a new one.
        ScriptEngineManager::purgeSharedManager();
        EXPECT_EQ(nullptr, currentScriptEngine());
    }
}

}  // namespace
