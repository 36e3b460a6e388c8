// The engine's own bindings (engine.pkg), through the installed Lua engine
// and a real director.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/director/CCNotificationCenter.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/scene/CCNode.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaGlue.h"
#include "engine/script/LuaStack.h"
#include "engine/script/ScriptHandlerRef.h"
#include "tests/engine/script/ScriptTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// Runs Lua snippets against the real shared objects. L and stack are inherited and are filled in
// from the engine in SetUp, so no script can run before that.
class EngineBindingsTest : public ::testing::Test, protected ScriptRunner {
protected:
    void SetUp() override {
        CCGLView* view = CCGLView::sharedOpenGLView();
        // The size is set before the director takes the view; scripts later read this 960 back as
        // the window width.
        view->setFrameSize(960, 640);
        CCDirector::sharedDirector()->setOpenGLView(view);
        engine = LuaEngine::defaultEngine();
        // Installed before any script registers a handler, because native objects reach the engine
        // through this manager when they call or release one.
        ScriptEngineManager::sharedManager()->setScriptEngine(engine);
        stack = engine->getLuaStack();
        L = stack->getLuaState();
    }
    void TearDown() override {
        // Scenes and observers release their handlers through the engine, so
        // they go first.
        CCDirector::sharedDirector()->purgeDirector();
        // Observers can hold script handlers too, so the center is purged while the engine is
        // still installed.
        CCNotificationCenter::purgeNotificationCenter();
        ScriptEngineManager::purgeSharedManager();
        PoolManager::drainBottom();
        CCGLView::purgeSharedView();
        LogCapture::stop();
    }

    LuaEngine* engine = nullptr;
};

TEST_F(EngineBindingsTest, SceneDirectorSchedulerAndNotifications) {
    run(R"(
        scene = CCScene:create()
        layer = CCLayer:create()
        events = {}
        layer:registerScriptHandler(function(event) events[#events + 1] = event end)
        scene:addChild(layer)
        child = CCNode:create()
        layer:addChild(child, 2, 77)
        layer:addChild(CCNode:create(), -1)
        child:setPosition(10, 20)
        local before = child:getPositionX() .. ',' .. child:getPositionY()
        child:setPosition(ccp(11, 21))
        local p = child:getPosition()
        pos = before .. ';' .. p.x .. ',' .. p.y
        director = CCDirector:sharedDirector()
        director:runWithScene(scene)
        width = director:getWinSize().width
        running = rawequal(director:getRunningScene(), scene)
        byTag = rawequal(layer:getChildByTag(77), child) and rawequal(child:getParent(), layer)
        count = layer:getChildrenCount()
        ticks = 0
        entry = director:getScheduler():scheduleScriptFunc(function(dt) ticks = ticks + 1 lastDt = dt end, 0, false)
        CCNotificationCenter:sharedNotificationCenter():registerScriptObserver(layer,
            function(name) heard = name end, "ping")
    )");
    // The first pair was set as two numbers and read by the separate getters, the second was set
    // as one point and read back as one.
    EXPECT_EQ("10,20;11,21", global("pos"));
    EXPECT_EQ("960", global("width"));
    // The script used rawequal, so this holds only if the same native object comes back as the
    // same Lua value, without help from a metamethod.
    EXPECT_EQ("true", eval("running"));
    EXPECT_EQ("true", eval("byTag"));
    EXPECT_EQ("2", global("count"));
    EXPECT_EQ("true", eval("layer:isRunning()"));
    // No frame has been stepped yet: runWithScene itself makes the scene and its layer enter.
    EXPECT_EQ("enter", eval("events[1]"));

    CCDirector* director = CCDirector::sharedDirector();
    // The entry was scheduled with interval 0, which means once per frame: three frames, three
    // ticks.
    for (int i = 0; i < 3; ++i) director->stepFrame(1 / 60.f);
    EXPECT_EQ("3", global("ticks"));
    // The step went through a float and then through text, so it is compared with a tolerance.
    EXPECT_NEAR(1 / 60.0, std::stod(global("lastDt")), 1e-6);

    run("CCNotificationCenter:sharedNotificationCenter():postNotification('ping')");
    EXPECT_EQ("ping", global("heard"));

    run("director:getScheduler():unscheduleScriptEntry(entry)");
    director->stepFrame(1 / 60.f);
    // Still 3 after a fourth frame, so the entry is really gone.
    EXPECT_EQ("3", global("ticks"));

    run("layer:removeFromParentAndCleanup(true)");
    EXPECT_EQ("false", eval("layer:isRunning()"));
    // The full life of the layer in order. The handler has to stay registered through the removal,
    // or "exit" and "cleanup" would not be heard; "cleanup" comes last, as the removal asked for
    // it with true.
    EXPECT_EQ("enter,enterTransitionFinish,exitTransitionStart,exit,cleanup", eval("table.concat(events, ',')"));

    // `end` under both names; the next frame purges.
    EXPECT_EQ("function function", eval("type(director['end']) .. ' ' .. type(director.endToLua)"));
    // `end` is a Lua keyword, so director:end() would not parse. The function is fetched by string
    // key and self is passed by hand.
    run("director['end'](director)");
    // The call only records a request. The script that made it returns before the director is
    // taken down in the next frame.
    EXPECT_TRUE(director->isEndRequested());
    director->stepFrame(1 / 60.f);
    EXPECT_TRUE(director->isPurged());
}

TEST_F(EngineBindingsTest, WrongArgumentTypeNamesTheFunction) {
    run("node = CCNode:create()");
    // The node before the colon is argument 1, so the 5 counts as argument 2 in the message.
    std::string e = errorOf("node:addChild(5)");
    EXPECT_EQ(0u, e.find("error in function 'addChild'.")) << e;
    EXPECT_NE(std::string::npos, e.find("argument #2 is 'number'; 'CCNode' expected.")) << e;
    // Here the child is valid and the arguments after it are wrong; the error must still name the
    // function.
    e = errorOf("node:addChild(CCNode:create(), 'z', {})");
    EXPECT_EQ(0u, e.find("error in function 'addChild'.")) << e;
}

TEST_F(EngineBindingsTest, NilWhereAStringIsTakenIsTheArgumentError) {
    // Each call with the function name its error must carry. CCString:create is called on the
    // class with a colon, so there the class table is argument 1 and nil is again argument 2.
    const char* const calls[][2] = {
        {"CCFileUtils:sharedFileUtils():fullPathForFilename(nil)", "fullPathForFilename"},
        {"CCFileUtils:sharedFileUtils():isFileExist(nil)", "isFileExist"},
        {"CCFileUtils:sharedFileUtils():getFileData(nil)", "getFileData"},
        {"CCFileUtils:sharedFileUtils():addSearchPath(nil)", "addSearchPath"},
        {"CCFileUtils:sharedFileUtils():isAbsolutePath(nil)", "isAbsolutePath"},
        {"CCString:create(nil)", "create"},
        {"CCNotificationCenter:sharedNotificationCenter():postNotification(nil)", "postNotification"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c[0]);
        std::string e = errorOf(c[0]);
        // The whole message is compared, with its line breaks and spaces: nil must not pass for an
        // empty string or give another error.
        EXPECT_EQ(std::string("error in function '") + c[1] + "'.\n     argument #2 is 'nil'; 'string' expected.\n", e);
    }
}

TEST_F(EngineBindingsTest, ScriptObserversGoWithTheirTarget) {
    CCNotificationCenter* nc = CCNotificationCenter::sharedNotificationCenter();
    // The checks below are differences from these two counts, as observers or handlers may exist
    // already.
    size_t observersBefore = nc->observerCount();
    int handlersBefore = ScriptHandlerRef::count(L);
    run(R"(
        heard = {}
        local nc = CCNotificationCenter:sharedNotificationCenter()
        target = CCNode:create()
        target:retain()
        kept = CCNode:create()
        kept:retain()
        nc:registerScriptObserver(target, function(name) heard[#heard + 1] = 'target ' .. name end, 'ping')
        nc:registerScriptObserver(target, function(name) heard[#heard + 1] = 'target2 ' .. name end, 'pong')
        nc:registerScriptObserver(kept, function(name) heard[#heard + 1] = 'kept ' .. name end, 'ping')
        nc:postNotification('ping')
    )");
    // create() leaves a reference in the pool. Without this drain, target:release() would not be
    // the last release and the observers would stay.
    PoolManager::drainBottom();  // only the scripts' retains hold the nodes now
    EXPECT_EQ(observersBefore + 3, nc->observerCount());
    EXPECT_EQ(handlersBefore + 3, ScriptHandlerRef::count(L));
    run("target:release()");  // destroyed: its two observers go, their handlers are released
    EXPECT_EQ(observersBefore + 1, nc->observerCount());
    EXPECT_EQ(handlersBefore + 1, ScriptHandlerRef::count(L));
    // Lua needs no separator between statements, so the two joined literals form two calls.
    run("CCNotificationCenter:sharedNotificationCenter():postNotification('ping')"
        "CCNotificationCenter:sharedNotificationCenter():postNotification('pong')");
    // The first post reached both nodes; the second reached only the kept one. The 'pong' observer
    // went with its target, so that post adds nothing.
    EXPECT_EQ("target ping,kept ping,kept ping", eval("table.concat(heard, ',')"));

    // A target only native code knows (never pushed to a script) too.
    CCNode* native = new CCNode();
    // The comma expression pushes print and then yields -1, the stack index of what was just
    // pushed. Any function would do, since 'ping' is not posted again.
    nc->registerScriptObserver(native, ScriptHandlerRef::refFunction(L, (lua_getglobal(L, "print"), -1)), "ping");
    // The reference keeps the function by itself; the stack copy has to be popped by the caller.
    lua_pop(L, 1);
    EXPECT_EQ(observersBefore + 2, nc->observerCount());
    // The only reference was the one from new, so the node is destroyed here and takes its
    // observer along.
    native->release();
    EXPECT_EQ(observersBefore + 1, nc->observerCount());
    EXPECT_EQ(handlersBefore + 1, ScriptHandlerRef::count(L));
    run("kept:release()");
    EXPECT_EQ(observersBefore, nc->observerCount());
}

TEST_F(EngineBindingsTest, HandlerArgumentsCreateReferencesOnlyWhenTheyAreKept) {
    run("node = CCNode:create()");
    // Both numbers are needed: the live count alone would miss a reference made and released
    // again, while the next handler number would have moved.
    int next = ScriptHandlerRef::nextHandler(L);
    int live = ScriptHandlerRef::count(L);
    std::string e = errorOf("node:registerScriptHandler(5)");
    EXPECT_EQ(0u, e.find("error in function 'registerScriptHandler'.")) << e;
    EXPECT_NE(std::string::npos, e.find("'function' expected")) << e;
    EXPECT_EQ(next, ScriptHandlerRef::nextHandler(L));
    EXPECT_EQ(live, ScriptHandlerRef::count(L));

    // A node that died: the self check fails, no reference is made.
    CCNode* doomed = new CCNode();
    doomed->init();
    // Lua now has a value for the node but no reference that keeps it alive, so the release below
    // destroys the node and leaves the value behind.
    stack->pushObject(doomed, "CCNode");
    lua_setglobal(L, "dead");
    doomed->release();
    EXPECT_EQ("invalid 'self' in function 'registerScriptHandler'",
              errorOf("dead:registerScriptHandler(function() end)"));
    // Not special to handlers: a plain getter also refuses the dead node instead of reaching freed
    // memory.
    EXPECT_EQ("invalid 'self' in function 'getTag'", errorOf("return dead:getTag()"));
    EXPECT_EQ("true", eval("tolua.isnull(dead)"));
    EXPECT_EQ(next, ScriptHandlerRef::nextHandler(L));
    // The script did pass a real function to the dead node, so self has to be checked before a
    // reference is made of it.
    EXPECT_EQ(live, ScriptHandlerRef::count(L));

    // A kept one is owned by the node and released with it.
    run("node:registerScriptHandler(function() end)");
    EXPECT_EQ(live + 1, ScriptHandlerRef::count(L));
    run("node:unregisterScriptHandler()");
    // Unregistering gives the reference back at once, without waiting for the node to die.
    EXPECT_EQ(live, ScriptHandlerRef::count(L));
}

// Values are copies: setting a.x to 5 leaves c.x at 1. Colour channels are bytes and wrap around,
// so 300 is stored as 300 - 256 = 44 and -1 reads back as 255. The constructors are tried in their
// call, new and helper function forms, which must all give equal values.
TEST_F(EngineBindingsTest, ValueTypes) {
    run(R"(
        local a, b, c, d = CCPoint(1, 2), CCPoint:new(1, 2), ccp(1, 2), CCPoint:new_local(3, 4)
        assert(a:equals(b) and b:equals(c) and not c:equals(d))
        assert(tolua.type(a) == 'CCPoint' and a.x == 1 and a.y == 2)
        a.x = 5
        assert(a.x == 5 and c.x == 1)
        local s = CCSizeMake(30, 40)
        assert(s.width == 30 and s.height == 40 and s:equals(CCSize(30, 40)) and CCSize:new().width == 0)
        local r = CCRectMake(0, 0, 10, 20)
        assert(r:containsPoint(ccp(5, 5)) and not r:containsPoint(ccp(11, 5)))
        assert(r.origin.x == 0 and r.size.height == 20 and r:getMaxX() == 10)
        assert(r:equals(CCRect(0, 0, 10, 20)) and not r:equals(CCRect:new(1, 0, 10, 20)))
        local c3 = ccc3(1, 2, 300)
        assert(c3.r == 1 and c3.g == 2 and c3.b == 44)
        local c4 = ccc4(1, 2, 3, 4)
        assert(c4.a == 4)
        c4.a = -1
        assert(c4.a == 255)
        local node = CCNode:create()
        node:setContentSize(CCSizeMake(8, 9))
        node:setAnchorPoint(ccp(0.5, 0.5))
        assert(node:getContentSize().width == 8 and node:getAnchorPoint().y == 0.5)
        assert(node:boundingBox().size.height == 9)
    )");
    // Many copies for scripts: the collector frees them (AddressSanitizer
    // reports any left over at exit).
    run("for i = 1, 2000 do local p = CCPoint:new(i, i) local q = ccp(i, i) local r = CCRectMake(0, 0, i, i) "
        "local s = r.size end collectgarbage()");
}

TEST_F(EngineBindingsTest, FileUtilsAndRawFunctionExample) {
    vorn_test::TempDir dir;
    // The length is given because of the zero byte: without it the string would end after "a".
    std::string path = dir.write("bin.dat", std::string("a\0b\xff", 4));
    // Handed over as a global, so the path needs no escaping inside the Lua source.
    lua_pushlstring(L, path.data(), path.size());
    lua_setglobal(L, "path");
    run(R"(
        local fu = CCFileUtils:sharedFileUtils()
        assert(fu:isFileExist(path) and fu:isAbsolutePath(path) and not fu:isAbsolutePath('rel/x'))
        assert(fu:fullPathForFilename(path) == path)
        assert(type(fu:getWritablePath()) == 'string')
        data = fu:getFileData(path)
        missing = fu:getFileData(path .. '.none')
    )");
    lua_getglobal(L, "data");
    size_t len = 0;
    // The length comes from Lua, since the content holds a zero byte. The pointer is good only
    // while the value is on the stack, hence the pop after the comparison.
    const char* bytes = lua_tolstring(L, -1, &len);
    // A nil result would give null here, and building a string from null is undefined, so the test
    // stops first.
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(std::string("a\0b\xff", 4), std::string(bytes, len));
    lua_pop(L, 1);
    // A file that is not there gives nil, which a script can tell from an empty file.
    EXPECT_EQ("nil", eval("missing"));
    std::string e = errorOf("CCFileUtils:sharedFileUtils():getFileData()");
    EXPECT_EQ(0u, e.find("error in function 'getFileData'.")) << e;
}

TEST_F(EngineBindingsTest, PlaceholderAndExtensionTypes) {
    EXPECT_EQ(0, luaopen_vorn_engine_extensions(L));
    // Opening the module returns nothing and leaves nothing on the stack; SetUp has left it empty
    // as well.
    EXPECT_EQ(0, lua_gettop(L));
    // Registered with their bases: an object pushed under such a name has
    // its bases' functions.
    CCNode* node = CCNode::create();
    const char* names[] = {"CCTableView", "CCScrollView", "CCControlButton", "CCLayerGradient"};
    for (const char* name : names) {
        // A new node for each name, so no push meets a Lua value already made for that object
        // under another type. The native object is a plain CCNode whatever the name says, so
        // functions are looked up but not called.
        CCNode* n = CCNode::create();
        stack->pushObject(n, name);
        lua_setglobal(L, "obj");
        EXPECT_EQ(name, eval("tolua.type(obj)"));
        EXPECT_EQ("function", eval("type(obj.addChild)")) << name;
    }
    stack->pushObject(node, "CCBAnimationManager");
    lua_setglobal(L, "mgr");
    EXPECT_EQ("function", eval("type(mgr.retain)"));
    // This type inherits retain but not the node functions: it is not registered below CCNode.
    EXPECT_EQ("nil", eval("mgr.addChild"));
    EXPECT_EQ("table table table", eval("type(CCTouch) .. ' ' .. type(CCSprite) .. ' ' .. type(CCTouchDelegate)"));
    // Registering again changes nothing.
    EXPECT_FALSE(registerScriptClass(L, "CCTableView", "CCScrollView"));
}

}  // namespace
