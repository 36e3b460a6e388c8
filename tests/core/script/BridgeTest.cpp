/*
 * Tests the native side of the script bridge: calling Lua functions by handler id, releasing and
 * replacing those ids, looking up language texts and forwarding events through LuaEventHandler. A
 * test turns a global Lua function into an id with handlerFor, then passes that id to the bridge
 * functions or to an event handler, which takes over its release. The stack height is state shared
 * by these calls, so many tests record it first and demand the same height after success and
 * failure alike. Script errors must come back as plain fallback values, and the last test checks
 * that they are also counted and reported once.
 */
#include <gtest/gtest.h>

#include <functional>

#include <lua.hpp>
#include <tolua++.h>

#include "core/script/CppLuaInteraction.h"
#include "core/script/LuaEventHandler.h"
#include "core/script/ScriptBridge.h"
#include "engine/extension/CCTableViewCell.h"
#include "engine/script/LuaStack.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/ScriptRefs.h"

using vorn_test::ScriptHost;

namespace {

// retNil returns an explicit nil while retNothing returns no value at all, so the bridge can be
// shown to treat both alike. echo returns all its arguments, which lets a test see what happens to
// surplus results.
const char* kMain =
    "function ret7() return 7 end\n"
    "function retTrue() return true end\n"
    "function retFalse() return false end\n"
    "function retNil() return nil end\n"
    "function retNothing() end\n"
    "function retTable() return {} end\n"
    "function boom() error('boom') end\n"
    "function echo(...) return ... end\n"
    "function sum(a, b) return a + b end\n"
    "traced = 0\n";

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override { host.reset(new ScriptHost({{"scripts/main.lua", kMain}})); }
    void TearDown() override { host.reset(); }
    lua_State* L() { return host->L(); }
    // Makes a new reference on each call, even for the same global. The caller must release it
    // with removeScriptHandler or give it to an owner such as LuaEventHandler.
    int handlerFor(const char* global) { return vorn_test::refGlobalFunction(L(), global); }
    std::unique_ptr<ScriptHost> host;
};

}  // namespace

TEST_F(BridgeTest, RunLuaFunctionConvertsResultsAndKeepsTheStackHeight) {
    struct Case {
        const char* fn;
        // A number comes back as itself and a boolean as 1 or 0. Nil, no result and a table count
        // as 1, and an error as 0, so a 0 alone does not tell a failed call from one that returned
        // false.
        int expected;
    } cases[] = {{"ret7", 7}, {"retTrue", 1}, {"retFalse", 0}, {"retNil", 1}, {"retNothing", 1},
                 {"retTable", 1}, {"boom", 0}};
    // The round with the traceback comes second because the function, once defined, stays global
    // for the rest of the test.
    for (bool traceback : {false, true}) {
        if (traceback) host->run("function __G__TRACKBACK__(msg) traced = traced + 1 return msg end");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fn) + (traceback ? " with traceback" : ""));
            int h = handlerFor(c.fn);
            lua_pushstring(L(), "sentinel");  // the caller's own value stays
            int before = lua_gettop(L());
            // The two arguments belong to the call and must be consumed by it. If the sentinel
            // sits at height 1, they raise the stack to 3, and runLuaFunction has to bring it back
            // to 1 even when boom fails.
            lua_pushinteger(L(), 1);
            lua_pushinteger(L(), 2);
            EXPECT_EQ(c.expected, runLuaFunction(h, 2, true));
            EXPECT_EQ(before, lua_gettop(L()));
            EXPECT_STREQ("sentinel", lua_tostring(L(), -1));
            lua_settop(L(), 0);
            removeScriptHandler(h);
        }
    }
    EXPECT_EQ("1", host->eval("traced"));  // boom went through the script's handler
}

TEST_F(BridgeTest, ResultLeftOnTopUntilFinished) {
    for (bool traceback : {false, true}) {
        if (traceback) host->run("function __G__TRACKBACK__(msg) return msg end");
        int h = handlerFor("echo");
        int before = lua_gettop(L());
        lua_pushstring(L(), "first");
        lua_pushstring(L(), "second");
        // The last argument false asks for the result to be kept. echo returns two values but just
        // the first stays, so the height grows by one, and the string itself converts to 1. The
        // caller must read it before finishRunLuaFunction takes it away.
        ASSERT_EQ(1, runLuaFunction(h, 2, false));
        EXPECT_EQ(before + 1, lua_gettop(L()));
        EXPECT_STREQ("first", lua_tostring(L(), -1));
        finishRunLuaFunction(L());
        EXPECT_EQ(before, lua_gettop(L()));
        removeScriptHandler(h);
    }
}

TEST_F(BridgeTest, ReleasedHandlerIsSkipped) {
    int h = handlerFor("sum");
    removeScriptHandler(h);
    removeScriptHandler(0);  // nothing
    int before = lua_gettop(L());
    lua_pushinteger(L(), 1);
    lua_pushinteger(L(), 2);
    // Although nothing is called, the two arguments must still be popped. Otherwise each event
    // sent to a released handler would leave values behind on the stack.
    EXPECT_EQ(0, runLuaFunction(h, 2, true));
    EXPECT_EQ(before, lua_gettop(L()));
    EXPECT_FALSE(pushLuaFunction(h));
    EXPECT_EQ(before, lua_gettop(L()));
    lua_pushinteger(L(), 1);
    // Here no result is kept even with false, so finishRunLuaFunction must not follow: it would
    // have nothing of this call to remove.
    EXPECT_EQ(0, runLuaFunction(h, 1, false));  // no result left to finish
    EXPECT_EQ(before, lua_gettop(L()));
}

TEST_F(BridgeTest, ReplacingAHandlerWithItselfKeepsIt) {
    int slot = 0;
    int h = handlerFor("ret7");
    replaceScriptHandler(slot, h);
    // Replacing normally releases the old id. Without a check for equal ids this second call would
    // release h and leave a dead id in the slot, and the next call would return 0 instead of 7.
    replaceScriptHandler(slot, h);
    EXPECT_EQ(7, runLuaFunction(slot, 0, true));
    int other = handlerFor("retFalse");
    replaceScriptHandler(slot, other);
    EXPECT_FALSE(pushLuaFunction(h));  // the old one was released
    EXPECT_EQ(0, runLuaFunction(slot, 0, true));
    removeScriptHandler(slot);
}

TEST_F(BridgeTest, CollectionsAreReleasedButKept) {
    std::vector<int> list = {handlerFor("ret7"), handlerFor("ret7")};
    std::map<std::string, int> named = {{"a", handlerFor("ret7")}};
    std::map<unsigned int, int> numbered = {{3u, handlerFor("ret7")}};
    // Only the Lua references are released; the containers keep their entries. The ids left inside
    // are stale, so pushLuaFunction must refuse them, and an owner who wants to reuse the
    // container has to clear it.
    removeScriptHandler(list);
    removeScriptHandlerMap(named);
    removeScriptHandlerMap(numbered);
    EXPECT_EQ(2u, list.size());
    for (int h : {list[0], list[1], named["a"], numbered[3u]}) EXPECT_FALSE(pushLuaFunction(h));
}

TEST_F(BridgeTest, LanguageLookup) {
    // The branches cover the kinds of answer a lookup can meet: a string, nil, a number, an error
    // and, for any other id, a table.
    host->dir().write("res/lang.lua",
                      "function lang(id)\n"
                      "  if id == 1 then return 'one' elseif id == 2 then return nil\n"
                      "  elseif id == 3 then return 33 elseif id == 4 then error('bad id') end\n"
                      "  return {}\n"
                      "end\n");
    CppLuaInteraction* lang = CppLuaInteraction::getInstance();
    EXPECT_EQ("", lang->getLanaugeById(1));  // nothing configured yet
    lang->setLanguageFileAndFunction("lang.lua", "lang");
    // The bare file name is stored as a full path below the resource directory.
    EXPECT_EQ(host->resDir() + "/lang.lua", lang->languageFile());
    // A null argument means "leave as it is", which also allows changing just one of the two, as
    // done further down with the function name.
    lang->setLanguageFileAndFunction(nullptr, nullptr);  // keeps both
    EXPECT_EQ("lang", lang->languageFunction());

    lua_pushstring(L(), "caller's value");
    int before = lua_gettop(L());
    struct Case {
        int id;
        const char* text;
    } cases[] = {{1, "one"}, {2, ""}, {3, "33"}, {4, ""}, {5, ""}, {0, ""}, {-3, ""}};
    // A number is accepted as text, so id 3 gives "33". Nil, an error and a table give the empty
    // string. For 0 and -3 that holds whether or not the script is asked, since lang would answer
    // them with a table.
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, lang->getLanaugeById(c.id)) << c.id;
        EXPECT_EQ(before, lua_gettop(L())) << c.id;
    }
    // From here on the lookups fail, first on a function that does not exist and then with a file
    // that does not parse. Neither may raise an error to the caller or change the stack height.
    lang->setLanguageFileAndFunction(nullptr, "missingFunction");
    EXPECT_EQ("", lang->getLanaugeById(1));
    host->dir().write("res/lang.lua", "this is not lua");
    EXPECT_EQ("", lang->getLanaugeById(1));
    EXPECT_EQ(before, lua_gettop(L()));
    lua_settop(L(), 0);
}

TEST_F(BridgeTest, EventHandlerForwardsTableViewEvents) {
    // The global mode selects the script's behaviour. While it is unset the answers are 12 cells,
    // a size of 40 by 20, and the cell passed in as b or a new one.
    host->run(
        "events = {}\n"
        "function tableHandler(kind, table, a, b)\n"
        "  events[#events + 1] = kind\n"
        "  if kind == 'numberOfCells' then\n"
        "    if mode == 'nothing' then return end\n"
        "    return mode == 'negative' and -5 or 12\n"
        "  end\n"
        "  if kind == 'cellSize' then\n"
        "    if mode == 'error' then error('size failed') end\n"
        "    return CCSize(40, 20)\n"
        "  end\n"
        "  if kind == 'cellAtIndex' then\n"
        "    if mode == 'error' then error('cell failed') end\n"
        "    if mode == 'nothing' then return nil end\n"
        "    local cell = b or CCTableViewCell:create()\n"
        "    lastCell = cell\n"
        "    return cell\n"
        "  end\n"
        "end\n");
    LuaEventHandler* handler = LuaEventHandler::create(L());
    handler->handle(handlerFor("tableHandler"));
    engine::CCNode* table = engine::CCNode::create();

    lua_pushstring(L(), "caller's value");
    const int before = lua_gettop(L());
    EXPECT_EQ(12u, handler->numberOfCellsInTableView(table));
    EXPECT_EQ(40, handler->tableCellSizeForIndex(table, 3).width);
    engine::CCTableViewCell* reusable = engine::CCTableViewCell::create();
    // The pointer must survive the round trip through Lua: the script returns the cell it was
    // given, and the handler hands back that same native object.
    EXPECT_EQ(reusable, handler->tableCellAtIndex(table, 0, reusable));
    EXPECT_EQ(before, lua_gettop(L()));

    host->run("mode = 'nothing'");
    EXPECT_EQ(1u, handler->numberOfCellsInTableView(table));  // no result counts as one cell
    // When the script returns nil, the reusable cell is used instead. With no reusable cell
    // either, the handler must supply one, so its caller does not get null.
    EXPECT_EQ(reusable, handler->tableCellAtIndex(table, 0, reusable));
    engine::CCTableViewCell* fresh = handler->tableCellAtIndex(table, 0, nullptr);
    EXPECT_NE(nullptr, fresh);
    host->run("mode = 'negative'");
    // The count is unsigned, so -5 has to be clamped to 0; a plain conversion would turn it into a
    // huge number of cells.
    EXPECT_EQ(0u, handler->numberOfCellsInTableView(table));
    host->run("mode = 'error'");
    // The default size stands in when the script fails, so the width of 5 comes from here and not
    // from the script's 40.
    handler->setDefaultCellSize(engine::CCSize(5, 6));
    EXPECT_EQ(5, handler->tableCellSizeForIndex(table, 0).width);
    EXPECT_NE(nullptr, handler->tableCellAtIndex(table, 0, nullptr));
    EXPECT_EQ(before, lua_gettop(L()));  // failed calls left nothing and took nothing
    EXPECT_STREQ("caller's value", lua_tostring(L(), -1));
    lua_settop(L(), 0);
}

TEST_F(BridgeTest, EventHandlerForwardsTheOtherEvents) {
    // Writes one line per event, with userdata shown by its tolua type and other values through
    // tostring. select('#', ...) counts trailing nils as well, which the "cellHighlight" entry
    // depends on.
    host->run(
        "got = {}\n"
        "function any(...)\n"
        "  local parts = {}\n"
        "  for i = 1, select('#', ...) do\n"
        "    local v = select(i, ...)\n"
        "    parts[#parts + 1] = type(v) == 'userdata' and tolua.type(v) or tostring(v)\n"
        "  end\n"
        "  got[#got + 1] = table.concat(parts, ' ')\n"
        "end\n");
    LuaEventHandler* handler = LuaEventHandler::create(L());
    engine::CCNode* view = engine::CCNode::create();
    // This call must add no line to got. The first recorded entry is the "0" of the next
    // keyBackClicked, sent once a function is set.
    handler->keyBackClicked();  // no handler yet: nothing is sent
    handler->handle(handlerFor("any"), true, 5, true);
    EXPECT_TRUE(handler->isMultiTouches());
    EXPECT_EQ(5, handler->getPriority());
    handler->keyBackClicked();
    handler->keyMenuClicked();
    handler->appStateChanged(3);
    handler->scrollViewDidScroll(view);
    handler->scrollViewDidZoom(view);
    handler->tableCellHighlight(view, nullptr);
    // One native object is one script object: each push below uses a fresh
    // node so that the type name given with the push is the one scripts see.
    handler->controlAction(engine::CCNode::create(), 32);
    // The type name changes what controlAction pushes, from "CCControl" to "CCNode". menuAction is
    // not affected by it and still shows "CCObject".
    handler->setTypename("CCNode");
    handler->controlAction(engine::CCNode::create(), 1);
    handler->menuAction(engine::CCNode::create());
    handler->namedCall("named");
    handler->completedAnimationSequenceNamed(view, "idle");
    std::vector<std::string> expected = {
        "0", "1", "3", "scroll CCScrollView", "zoom CCScrollView", "cellHighlight CCTableView nil nil",
        "CCControl 32", "CCNode 1", "CCObject", "named", "CCBAnimationManager idle LuaEventHandler"};
    // Checking the count first catches missing or extra events, and the assertion stops the test
    // before a shifted list makes the entries below fail one after another.
    ASSERT_EQ(std::to_string(expected.size()), host->eval("#got"));
    // Lua tables count from 1, so expected[0] is compared with got[1].
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], host->eval("got[" + std::to_string(i + 1) + "]"));
}

TEST_F(BridgeTest, EventHandlerPinsItsOwnFunctionAndReleasesOnReplace) {
    LuaEventHandler* handler = LuaEventHandler::create(L());
    lua_settop(L(), 0);
    // Zero stands for no handler, and it must be accepted even when the Lua stack is empty.
    handler->handle(0);  // native code: "no handler", no error, the empty stack untouched
    EXPECT_EQ(0, lua_gettop(L()));
    int first = handlerFor("ret7");
    handler->handle(first);
    EXPECT_EQ(0, lua_gettop(L()));
    handler->handle(first);  // the same handler again stays alive
    // pushLuaFunction succeeds only while the reference is alive, so it serves as the probe here.
    // On success it leaves the function on the stack, hence the lua_settop after it.
    EXPECT_TRUE(pushLuaFunction(first));
    lua_settop(L(), 0);
    // The handler owns the id it was given, so taking a new one releases the first. The test
    // therefore never calls removeScriptHandler itself.
    handler->handle(handlerFor("retTrue"));
    EXPECT_FALSE(pushLuaFunction(first));
}

TEST_F(BridgeTest, RunStringIsProtectedAndLeavesNoResults) {
    LuaEventHandler* handler = LuaEventHandler::create(L());
    int before = lua_gettop(L());
    // Three kinds of chunk are run: one whose results must be dropped, one that fails while
    // running and one that does not compile. None may change the stack height, and the global set
    // by the first must remain.
    handler->runString("ranString = true; return 1, 2, 3");
    handler->runString("error('in runString')");
    handler->runString("this is not lua");
    EXPECT_EQ(before, lua_gettop(L()));
    EXPECT_EQ("true", host->eval("ranString"));
}

TEST_F(BridgeTest, EveryScriptErrorGoesThroughTheOneErrorPath) {
    // Pattern A, pattern B, the language lookup and runString: each error is
    // counted by the stack, shown with its text and handed to the script's
    // __G__TRACKBACK__ once.
    host->run("traces = {} function __G__TRACKBACK__(msg) traces[#traces + 1] = tostring(msg) return msg end");
    host->dir().write("res/lang.lua", "function lang(id) error('lang ' .. id) end\n");
    CppLuaInteraction::getInstance()->setLanguageFileAndFunction("lang.lua", "lang");
    LuaEventHandler* events = LuaEventHandler::create(L());
    engine::LuaStack* stack = currentLuaStack();
    // An assertion is used because the cases below call through this pointer.
    ASSERT_NE(nullptr, stack);
    int boom = handlerFor("boom");
    struct Case {
        const char* name;
        // Wrapped in a function so that the error is raised inside the loop, after the current
        // error count has been read.
        std::function<void()> raise;
        // A piece of the message this case must produce. The lookup of id 4 builds "lang 4", and
        // the text that does not compile is recognised by the '=' Lua expects after its first
        // word.
        const char* text;
    } cases[] = {
        {"pattern A", [&] { stack->executeFunctionByHandler(boom, 0); }, "boom"},
        {"pattern B", [&] { EXPECT_EQ(0, runLuaFunction(boom, 0, true)); }, "boom"},
        {"pattern B, result kept", [&] { EXPECT_EQ(0, runLuaFunction(boom, 0, false)); }, "boom"},
        {"language lookup", [&] { EXPECT_EQ("", CppLuaInteraction::getInstance()->getLanaugeById(4)); }, "lang 4"},
        {"runString", [&] { events->runString("error('from runString')"); }, "from runString"},
        {"runString, no chunk", [&] { events->runString("this is not lua"); }, "'='"},
    };
    // Counts the errors raised so far. As traces starts empty and is not cleared between cases,
    // its length must equal n, so an error handed over twice or not at all shows up at once.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, so the check needs an increase of exactly one and does not
        // depend on earlier errors.
        int before = stack->errorCount();
        c.raise();
        ++n;
        EXPECT_EQ(before + 1, stack->errorCount());
        EXPECT_NE(std::string::npos, stack->lastError().find(c.text)) << stack->lastError();
        EXPECT_EQ(std::to_string(n), host->eval("#traces"));
        EXPECT_NE(std::string::npos, host->eval("traces[#traces]").find(c.text));
        EXPECT_EQ(0, lua_gettop(L()));
    }
    // The same id served several cases, which shows that a failing call does not release the
    // handler; that remains the caller's task.
    removeScriptHandler(boom);
}
