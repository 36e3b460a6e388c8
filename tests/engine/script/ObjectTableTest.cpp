#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/scene/CCLayer.h"
#include "engine/scene/CCNode.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/ScriptObjectTable.h"
#include "tests/engine/script/ScriptTestSupport.h"

using namespace engine;

namespace {

class ObjectTableTest : public LuaStackTestBase {
protected:
    void setGlobal(const char* name, CCObject* object, const char* type) {
        stack->pushObject(object, type);
        lua_setglobal(L, name);
    }
};

TEST_F(ObjectTableTest, OneNativeObjectIsOneScriptObject) {
    CCLayer* layer = CCLayer::create();
    setGlobal("a", layer, "CCLayer");
    setGlobal("b", layer, "CCLayer");
    EXPECT_EQ("true", eval("rawequal(a, b)"));
    EXPECT_EQ("CCLayer", eval("tolua.type(a)"));

    // A base name keeps the derived type; all pushes are the same value.
    setGlobal("asNode", layer, "CCNode");
    setGlobal("asObject", layer, "CCObject");
    EXPECT_EQ("true", eval("rawequal(a, asNode) and rawequal(a, asObject)"));
    EXPECT_EQ("CCLayer", eval("tolua.type(asNode)"));

    // Pushed first under a base name, then a more derived one: upgraded.
    CCLayer* other = CCLayer::create();
    setGlobal("c", other, "CCNode");
    EXPECT_EQ("CCNode", eval("tolua.type(c)"));
    EXPECT_EQ("nil", eval("c.isTouchEnabled"));
    setGlobal("d", other, "CCLayer");
    EXPECT_EQ("true", eval("rawequal(c, d)"));
    EXPECT_EQ("CCLayer", eval("tolua.type(c)"));
    EXPECT_EQ("false", eval("c:isTouchEnabled()"));

    // tolua.cast goes through tolua++'s own table and still finds it.
    EXPECT_EQ("true", eval("rawequal(tolua.cast(c, 'CCLayer'), c) and rawequal(tolua.cast(a, 'CCNode'), a)"));

    // Survives collections while the native object lives (peers stay).
    run("tolua.setpeer(a, {note = 'kept'}) a = nil b = nil asNode = nil asObject = nil collectgarbage()");
    setGlobal("again", layer, "CCLayer");
    EXPECT_EQ("kept", eval("again.note"));

    // Not retained by being pushed.
    EXPECT_EQ(1u, layer->retainCount());
    EXPECT_EQ(2, ScriptObjectTable::count(L));
}

TEST_F(ObjectTableTest, CastToAnUnknownTypeGivesNilAndALogLine) {
    // Engine objects, value types and plain user values (singletons) alike.
    const char* const values[] = {"CCNode:create()", "CCPoint(1, 2)", "CCFileUtils:sharedFileUtils()",
                                  "CCDirector:sharedDirector()", "CCSize(3, 4)"};
    LogCapture::start();
    for (const char* v : values) {
        SCOPED_TRACE(v);
        LogCapture::clear();
        EXPECT_EQ("nil", eval(std::string("tolua.cast(") + v + ", 'NoSuchType')"));
        EXPECT_TRUE(LogCapture::contains("tolua.cast: unknown type 'NoSuchType'"));
    }
    // Known types still cast as before.
    EXPECT_EQ("CCLayer", eval("tolua.type(tolua.cast(CCLayer:create(), 'CCNode'))"));
    EXPECT_EQ("2", eval("tolua.cast(CCPoint(1, 2), 'CCPoint').y"));
}

TEST_F(ObjectTableTest, DestroyedObjectBecomesNullInScripts) {
    CCNode* node = new CCNode();
    node->init();
    node->setTag(9);
    setGlobal("n", node, "CCNode");
    EXPECT_TRUE(node->isScriptVisible());
    EXPECT_EQ("false", eval("tolua.isnull(n)"));
    EXPECT_EQ("9", eval("n:getTag()"));
    // A cast to a type of another root is still the same script object.
    run("d = tolua.cast(n, 'CCTouchDelegate')");
    EXPECT_EQ("true", eval("rawequal(d, n)"));
    run("d = tolua.cast(n, 'CCNode')");
    node->release();  // destroyed

    EXPECT_EQ("true", eval("tolua.isnull(n) and tolua.isnull(d)"));
    EXPECT_EQ("nil", eval("tolua.cast(n, 'CCNode')"));
    EXPECT_EQ("invalid 'self' in function 'getTag'", errorOf("n:getTag()"));
    EXPECT_EQ(0, ScriptObjectTable::count(L));
    // tolua.isnull on things that are not objects.
    EXPECT_EQ("true true true false", eval("tostring(tolua.isnull(nil)) .. ' ' .. tostring(tolua.isnull(5)) .. ' ' .. "
                                           "tostring(tolua.isnull({})) .. ' ' .. tostring(tolua.isnull(io.stdout))"));

    // A new object (possibly at the same address) is a fresh script object.
    CCNode* next = CCNode::create();
    setGlobal("m", next, "CCNode");
    EXPECT_EQ("false", eval("tolua.isnull(m)"));
    EXPECT_EQ("true", eval("tolua.isnull(n)"));
    EXPECT_EQ("false", eval("rawequal(m, n)"));
}

TEST_F(ObjectTableTest, RemoveScriptObjectDetachesALiveObject) {
    LuaEngine* engine = LuaEngine::defaultEngine();
    lua_State* E = engine->getLuaStack()->getLuaState();
    CCNode* node = CCNode::create();
    ScriptObjectTable::pushObject(E, node, "CCNode");
    lua_setglobal(E, "n");
    engine->removeScriptObject(node);
    ASSERT_EQ(0, engine->executeString("assert(tolua.isnull(n))"));
    ScriptObjectTable::pushObject(E, node, "CCNode");
    lua_setglobal(E, "fresh");
    ASSERT_EQ(0, engine->executeString("assert(not tolua.isnull(fresh) and not rawequal(fresh, n))"));
    delete engine;  // never installed: ours to delete
}

TEST_F(ObjectTableTest, ObjectsInSeveralStates) {
    LuaStack* second = LuaStack::create();
    CCNode* node = new CCNode();
    node->init();
    setGlobal("n", node, "CCNode");
    second->pushObject(node, "CCNode");
    lua_setglobal(second->getLuaState(), "n");
    node->release();
    EXPECT_EQ("true", eval("tolua.isnull(n)"));
    EXPECT_EQ(0, second->executeString("assert(tolua.isnull(n))"));
    delete second;
}

TEST_F(ObjectTableTest, ObjectDestroyedOnAnotherThreadIsDroppedOnTheNextCall) {
    struct Plain : CCObject {};
    CCObject* node = new Plain();
    setGlobal("n", node, "CCObject");

    // The worker holds the last reference and destroys the node.
    std::mutex mutex;
    std::condition_variable cv;
    bool go = false, done = false;
    node->retain();
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return go; }));
        node->release();
        done = true;
        cv.notify_all();
    });
    node->release();
    {
        std::unique_lock<std::mutex> lock(mutex);
        go = true;
        cv.notify_all();
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; }));
    }
    worker.join();
    // The worker left the state alone; the next script call catches up.
    EXPECT_EQ("true", eval("tolua.isnull(n)"));
    EXPECT_EQ(0, ScriptObjectTable::count(L));
}

TEST_F(ObjectTableTest, UnknownTypeNameFallsBackToCCObject) {
    LogCapture::start();
    LogCapture::setEcho(false);
    CCNode* node = CCNode::create();
    setGlobal("n", node, "NoSuchType");
    EXPECT_EQ("CCObject", eval("tolua.type(n)"));
    EXPECT_TRUE(LogCapture::contains("NoSuchType"));
    setGlobal("same", node, "CCNode");
    EXPECT_EQ("true", eval("rawequal(n, same)"));
    EXPECT_EQ("CCNode", eval("tolua.type(n)"));
}

}  // namespace
