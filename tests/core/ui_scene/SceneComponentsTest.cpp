// The scene's components one by one: the render component's node, detach
// and attach while the owner holds the only reference or never entered, the
// script component's events, handler ownership and self-removal, and the
// scene's load events when no build holds it.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <rapidjson/document.h>

#include <string>

#include "core/ui/CCComRenderEx.h"
#include "core/ui/CCComponentEx.h"
#include "core/ui/CCSUIScene.h"
#include "engine/director/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "engine/script/LuaGlue.h"
#include "engine/script/ScriptHandlerRef.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// Each test gets its own script host with a running scene. Lua handlers append to the global table
// events, and the tests join that table into one string to check the order and number of calls
// together.
class SceneComponentsTest : public ::testing::Test {
protected:
    SceneComponentsTest()
        : host({{"scripts/main.lua", std::string(vorn_test::runningSceneMain()) + "events = {}\n"}}) {}
    // The host returns the script's error text, empty on success. A failed ASSERT here leaves this
    // helper but not the calling test, which goes on with its next line.
    void lua(const std::string& code) { ASSERT_EQ("", host.run(code)) << code; }
    std::string eval(const std::string& e) { return host.eval(e); }
    // Reads the native object behind a Lua global and pops the value again, so the Lua stack stays
    // level. The cast is unchecked: T must be the object's real type. No reference is taken, so
    // something else has to keep the object alive.
    template <class T>
    T* global(const char* name) {
        lua_getglobal(host.L(), name);
        T* t = static_cast<T*>(toluaNativePointer(host.L(), -1));
        lua_pop(host.L(), 1);
        return t;
    }
    CCScene* running() { return CCDirector::sharedDirector()->getRunningScene(); }

    vorn_test::ScriptHost host;
};

TEST_F(SceneComponentsTest, SettingTheCurrentNodeKeepsIt) {
    // Made with new instead of create, so the test owns a reference outright and can give it up at
    // an exact point, without waiting for the autorelease pool.
    CCNode* node = new CCNode();
    ASSERT_TRUE(node->init());
    CCComRenderEx* component = CCComRenderEx::createRenderEx(node, "r");
    component->retain();
    node->release();  // the component holds the only reference
    // With a count of 1, releasing the old node before retaining the new one would free the very
    // node being set. The count must be 1 again afterwards, which also rules out a leaked retain.
    component->setNode(node);
    EXPECT_EQ(node, component->getNode());
    EXPECT_EQ(1u, node->retainCount());
    component->setNode(nullptr);
    component->release();
}

TEST_F(SceneComponentsTest, DetachingAComponentOnlyItsOwnerHolds) {
    CCNode* owner = CCNode::create();
    running()->addChild(owner);
    CCNode* node = CCNode::create();
    CCComRenderEx* component = CCComRenderEx::createRenderEx(node, "r");
    ASSERT_TRUE(owner->addComponent(component));
    host.step();  // the autorelease pool lets go: the owner holds the component, the component its node
    ASSERT_TRUE(component->isAttached());
    EXPECT_EQ(owner, node->getParent());
    // Proves the precondition of the next step: the owner's reference is the last one, so
    // detaching lets the component go while its own method is still running.
    EXPECT_EQ(1u, component->retainCount());
    EXPECT_TRUE(component->detachComponent());  // both go here, after the detach is done
    // From here on the checks go through the owner, because the component and its node may no
    // longer be touched.
    EXPECT_EQ(nullptr, owner->getComponent("r"));
    EXPECT_EQ(0u, owner->getChildrenCount());
}

TEST_F(SceneComponentsTest, AttachingAComponentOwnedByANodeThatNeverEntered) {
    CCNode* idle = CCNode::create();  // never runs
    CCNode* target = CCNode::create();
    running()->addChild(target);
    CCNode* node = CCNode::create();
    CCComRenderEx* component = CCComRenderEx::createRenderEx(node, "r");
    ASSERT_TRUE(idle->addComponent(component));
    // An owner that is not running holds the component without attaching it, so there is nothing
    // to detach. Attaching to another node still works and takes the component away from the idle
    // owner.
    EXPECT_FALSE(component->isAttached());
    EXPECT_FALSE(component->detachComponent());
    EXPECT_TRUE(component->attachComponent(target));
    EXPECT_EQ(nullptr, idle->getComponent("r"));
    EXPECT_EQ(component, target->getComponent("r"));
    EXPECT_EQ(target, component->getOwner());
    EXPECT_EQ(target, node->getParent());
    EXPECT_TRUE(component->attachComponent(target));  // the current owner: nothing changes
    EXPECT_EQ(component, target->getComponent("r"));
    // A null target is refused.
    EXPECT_FALSE(component->attachComponent(nullptr));
    // Onto a node that is not running: moved, but not attached.
    CCNode* later = CCNode::create();
    // The result tells whether the component is attached, not whether it moved: here it is false
    // although the owner has changed and the render node has left its old parent.
    EXPECT_FALSE(component->attachComponent(later));
    EXPECT_EQ(later, component->getOwner());
    EXPECT_EQ(nullptr, target->getComponent("r"));
    EXPECT_EQ(nullptr, node->getParent());
    // Entering the running scene completes the attach, with no second call to attachComponent.
    running()->addChild(later);
    EXPECT_TRUE(component->isAttached());
    EXPECT_EQ(later, node->getParent());
}

// The component is added before its owner enters the scene, so the handler sees the enter event. A
// nil name falls back to "CCComponentEx". The owner must schedule updates for the update event to
// arrive.
TEST_F(SceneComponentsTest, TheScriptComponentForwardsItsLifeCycle) {
    lua(R"(
        probe = CCComponentEx:create(nil)
        named = CCComponentEx:create('named')
        probe:registerScriptHandler(function(e) events[#events + 1] = e end)
        owner = CCNode:create()
        owner:addComponent(probe)
        scene:addChild(owner)
        owner:scheduleUpdate()
    )");
    EXPECT_EQ("CCComponentEx|named", eval("probe:getName() .. '|' .. named:getName()"));
    host.step();
    auto* probe = global<CCComponentEx>("probe");
    rapidjson::Document doc;
    doc.Parse("{}");
    EXPECT_TRUE(probe->serialize(&doc));
    // The handler is told even when the document is null, which is why serialize appears twice in
    // the expected events.
    EXPECT_FALSE(probe->serialize(nullptr));  // the base result
    lua("owner:removeFromParentAndCleanup(true)");
    EXPECT_EQ("enter|update|serialize|serialize|exit", eval("table.concat(events, '|')"));
    // Unregistered: no more events.
    lua("probe:unregisterScriptHandler(); events = {}; scene:addChild(owner)");
    EXPECT_EQ("0", eval("#events"));
}

TEST_F(SceneComponentsTest, TheScriptComponentReleasesItsHandlerWhenItGoes) {
    // Counts are compared with this starting value, since the host may already hold handlers of
    // its own.
    const int before = ScriptHandlerRef::count(host.L());
    lua(R"(
        probe = CCComponentEx:create('p')
        probe:registerScriptHandler(function(e) end)
        probe:registerScriptHandler(function(e) end)  -- the first one goes
    )");
    EXPECT_EQ(before + 1, ScriptHandlerRef::count(host.L()));
    // An object with a finalizer is freed in a later collection than the one that finalizes it,
    // hence two runs. The frames after it let pending releases happen before the count is read.
    lua("probe = nil; collectgarbage(); collectgarbage()");
    host.step(2);
    EXPECT_EQ(before, ScriptHandlerRef::count(host.L()));
}

// The handler drops its own component in the middle of a callback, once during update and once
// during exit. Both rounds expect the same three events: in the first the removal itself causes
// the exit, in the second the owner leaving the scene does, and removing the component inside that
// exit must not send another.
TEST_F(SceneComponentsTest, AHandlerMayRemoveItsComponent) {
    for (const char* when : {"update", "exit"}) {
        // The event name is spliced into the script, so the two rounds differ in nothing but the
        // moment of removal.
        lua(std::string(R"(
            events = {}
            owner = CCNode:create()
            scene:addChild(owner)
            owner:scheduleUpdate()
            local probe = CCComponentEx:create('p')
            probe:registerScriptHandler(function(e)
                events[#events + 1] = e
                if e == ')") + when + R"(' then owner:removeComponent('p') end
            end)
            owner:addComponent(probe)
            probe = nil
        )");
        host.step();  // the pool lets go: the owner holds the only reference
        if (std::string(when) == "update") {
            EXPECT_EQ("nil", eval("tostring(owner:getComponent('p'))"));
            EXPECT_EQ("enter|update|exit", eval("table.concat(events, '|')"));
        } else {
            lua("owner:removeFromParentAndCleanup(true)");
            host.step(2);
            EXPECT_EQ("enter|update|exit", eval("table.concat(events, '|')"));
        }
    }
}

TEST_F(SceneComponentsTest, LoadEventsWithoutABuildNeverDropAReference) {
    lua(R"(
        s = CCSUIScene:create()
        s:addAsyncLoadHandler(function(done, pct) events[#events + 1] = tostring(done) .. ' ' .. pct end)
    )");
    auto* scene = global<CCSUIScene>("s");
    ASSERT_NE(nullptr, scene);
    // Keeps the scene alive whatever the events do to its count, so a reference dropped by mistake
    // shows up as a wrong number and not as a freed object.
    CCObjectHold keep(scene);
    // The pool has to let go before the count is taken, or its release would look like one caused
    // by the load events.
    host.step();
    const unsigned int refs = scene->retainCount();
    EXPECT_FALSE(scene->isHoldingSelf());
    // Two images are announced, so the first completion reports 1 of 2, "false 50", and b.png
    // reports "true 100". The unannounced name and the repeat change neither the progress nor the
    // count.
    scene->onAddImageLoad("a.png");
    scene->onAddImageLoad("b.png");
    scene->onLoadImageComplete("a.png");
    scene->onLoadImageComplete("elsewhere.png");  // never announced
    scene->onLoadImageComplete("b.png");
    scene->onLoadImageComplete("b.png");  // a repeat
    host.step(2);
    EXPECT_EQ(refs, scene->retainCount());
    // Once finished, a further round sends no second finished event.
    scene->onAddImageLoad("c.png");
    scene->onLoadImageComplete("c.png");
    host.step(2);
    EXPECT_EQ(refs, scene->retainCount());
    EXPECT_EQ("false 50|true 100", eval("table.concat(events, '|')"));
}

}  // namespace
