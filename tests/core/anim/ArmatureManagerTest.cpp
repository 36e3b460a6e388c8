// The armature interval manager with small armatures of the test's own: a
// node that mixes in the interval delegate and records what the manager
// asks of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/anim/ArmatureIntervalDelegate.h"
#include "core/anim/CCArmatureManager.h"
#include "core/base/SingletonManager.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/scene/CCNode.h"
#include "tests/support/ScriptHost.h"

namespace {

std::vector<std::string> g_calls;

class TestArmature : public engine::CCNode, public ArmatureIntervalDelegate {
public:
    TestArmature(const std::string& name, bool managed = true) : ArmatureIntervalDelegate(managed), m_name(name) {}
    ~TestArmature() override { g_calls.push_back(m_name + ".deleted"); }

    bool playByFrame() override { return true; }
    bool playAnimation(const char* name, bool loop) override {
        record(std::string("play(") + name + "," + (loop ? "loop" : "once") + ")");
        if (onPlay) onPlay(this);
        return true;
    }
    bool pauseAnimation() override { return record("pause"); }
    bool stopAnimation() override { return record("stop"); }
    bool resumeAnimation() override { return record("resume"); }
    void setDefaultPlayAnimation(const char* name) override { m_default = name ? name : m_default; }
    std::string getDefaultPlayAnimation() override { return m_default; }
    void onArmatureIntervalChanged(float seconds) override {
        record("interval(" + std::to_string(seconds).substr(0, 4) + ")");
        if (onInterval) onInterval(this);
    }

    std::function<void(TestArmature*)> onPlay;
    std::function<void(TestArmature*)> onInterval;

private:
    bool record(const std::string& what) {
        g_calls.push_back(m_name + "." + what);
        return true;
    }
    std::string m_name;
    std::string m_default;
};

// A delegate that is part of no node.
class BareDelegate : public ArmatureIntervalDelegate {
public:
    explicit BareDelegate(bool managed = true) : ArmatureIntervalDelegate(managed) {}
    bool playByFrame() override { return false; }
    void onArmatureIntervalChanged(float seconds) override { last = seconds; }
    float last = -1;
};

class ArmatureManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        vorn_test::resetEngineState();
        g_calls.clear();
        engine::CCDirector::sharedDirector()->setAnimationInterval(1.0 / 30);
    }
    void TearDown() override {
        for (TestArmature* t : m_owned) t->release();
        engine::PoolManager::drainBottom();
        vorn_test::resetEngineState();
    }
    CCArmatureManager* manager() { return CCArmatureManager::getInstance(); }
    // An armature the test holds one reference to until its end (or drop()).
    TestArmature* make(const std::string& name, bool managed = true) {
        m_owned.push_back(new TestArmature(name, managed));
        return m_owned.back();
    }
    // Lets go of the test's reference now.
    void drop(TestArmature* t) {
        m_owned.erase(std::find(m_owned.begin(), m_owned.end(), t));
        t->release();
    }

private:
    std::vector<TestArmature*> m_owned;
};

}  // namespace

TEST_F(ArmatureManagerTest, StartsWithTheDirectorsIntervalAndGivesItToNewArmatures) {
    EXPECT_FLOAT_EQ(1.0f / 30, manager()->getArmatureInterval());
    EXPECT_FLOAT_EQ(1.0f / 30, manager()->getSystemInterval());
    TestArmature* a = make("a");
    TestArmature* clone = make("clone", false);
    EXPECT_FLOAT_EQ(1.0f / 30, a->getInterval());
    EXPECT_FLOAT_EQ(1.0f / 30, clone->getInterval());
    EXPECT_EQ(1u, manager()->armatureSize());  // the unmanaged one is in no list
}

TEST_F(ArmatureManagerTest, ChangesWithinTheToleranceCallNobody) {
    TestArmature* a = make("a");
    manager()->changeArmatureInterval(0.1f);
    g_calls.clear();
    manager()->changeArmatureInterval(0.10005f);
    manager()->changeArmatureInterval(0.09991f);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FLOAT_EQ(0.1f, manager()->getArmatureInterval());
    manager()->changeArmatureInterval(0.1002f);
    EXPECT_EQ(std::vector<std::string>{"a.interval(0.10)"}, g_calls);
    EXPECT_FLOAT_EQ(0.1002f, a->getInterval());
}

TEST_F(ArmatureManagerTest, OwnIntervalsSurviveGlobalChangesUntilAReset) {
    TestArmature* a = make("a");
    TestArmature* b = make("b");
    TestArmature* c = make("c");
    b->changeAnimationInterval(0.05f);
    EXPECT_EQ((std::vector<ArmatureIntervalDelegate*>{a, c}), manager()->defaultList());
    EXPECT_EQ((std::vector<ArmatureIntervalDelegate*>{b}), manager()->ownIntervalList());
    EXPECT_EQ(3u, manager()->armatureSize());  // once each, whichever list

    manager()->changeArmatureInterval(0.2f);
    EXPECT_FLOAT_EQ(0.2f, a->getInterval());
    EXPECT_FLOAT_EQ(0.05f, b->getInterval());

    g_calls.clear();
    manager()->resetArmatureInterval(0.2f);  // no global change, but b comes back
    EXPECT_EQ(std::vector<std::string>{"b.interval(0.20)"}, g_calls);
    EXPECT_FLOAT_EQ(0.2f, b->getInterval());
    EXPECT_EQ((std::vector<ArmatureIntervalDelegate*>{a, c, b}), manager()->defaultList());
    EXPECT_TRUE(manager()->ownIntervalList().empty());

    // resetToDefaultInterval alone does the same for one armature.
    c->changeAnimationInterval(0.5f);
    c->resetToDefaultInterval();
    EXPECT_FLOAT_EQ(0.2f, c->getInterval());
    EXPECT_EQ((std::vector<ArmatureIntervalDelegate*>{a, b, c}), manager()->defaultList());
}

TEST_F(ArmatureManagerTest, UnmanagedArmaturesGetTheirIntervalButJoinNoList) {
    TestArmature* clone = make("clone", false);
    clone->changeAnimationInterval(0.3f);
    EXPECT_FLOAT_EQ(0.3f, clone->getInterval());
    manager()->addArmature(clone);
    manager()->diyArmatureInterval(nullptr, 1.0f);
    manager()->resetDiyArmatureInterval(nullptr);
    EXPECT_EQ(0u, manager()->armatureSize());
    manager()->changeArmatureInterval(0.7f);
    EXPECT_FLOAT_EQ(0.3f, clone->getInterval());
    clone->resetToDefaultInterval();
    EXPECT_FLOAT_EQ(0.7f, clone->getInterval());
}

TEST_F(ArmatureManagerTest, DestroyedArmaturesLeaveTheLists) {
    TestArmature* a = make("a");
    TestArmature* b = make("b");
    b->changeAnimationInterval(0.4f);
    drop(a);
    drop(b);
    engine::PoolManager::drainBottom();  // the interval change kept b until the end of the frame
    EXPECT_EQ(0u, manager()->armatureSize());
    g_calls.clear();
    manager()->changeArmatureInterval(0.9f);
    manager()->resetArmatureInterval(0.8f);
    manager()->playAnimation();
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ArmatureManagerTest, UnusableIntervalsAreIgnored) {
    TestArmature* a = make("a");
    TestArmature* b = make("b");
    b->changeAnimationInterval(0.05f);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), -0.5f};
    g_calls.clear();
    for (float v : bad) {
        manager()->changeArmatureInterval(v);
        manager()->resetArmatureInterval(v);
        manager()->diyArmatureInterval(a, v);
        a->changeAnimationInterval(v);
    }
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FLOAT_EQ(1.0f / 30, manager()->getArmatureInterval());
    EXPECT_FLOAT_EQ(1.0f / 30, a->getInterval());
    EXPECT_EQ((std::vector<ArmatureIntervalDelegate*>{b}), manager()->ownIntervalList());
    manager()->changeArmatureInterval(0.0f);  // zero is a real interval
    EXPECT_EQ(0.0f, a->getInterval());
}

TEST_F(ArmatureManagerTest, ResetVisitsEachOwnIntervalArmatureOnce) {
    // b insists on an interval of its own whenever it is reset: a loop
    // "until the list is empty" would never end.
    TestArmature* a = make("a");
    TestArmature* b = make("b");
    a->changeAnimationInterval(0.5f);
    b->changeAnimationInterval(0.5f);
    b->onInterval = [](TestArmature* self) {
        if (self->getInterval() != 0.5f) self->changeAnimationInterval(0.5f);
    };
    g_calls.clear();
    manager()->resetArmatureInterval(0.25f);
    EXPECT_FLOAT_EQ(0.25f, a->getInterval());
    EXPECT_FLOAT_EQ(0.5f, b->getInterval());
    EXPECT_EQ((std::vector<ArmatureIntervalDelegate*>{a}), manager()->defaultList());
    EXPECT_EQ((std::vector<ArmatureIntervalDelegate*>{b}), manager()->ownIntervalList());
}

TEST_F(ArmatureManagerTest, GlobalControlsReachDefaultListThenOwnList) {
    TestArmature* a = make("a");
    make("b");
    TestArmature* c = make("c");
    a->changeAnimationInterval(0.2f);  // a moves behind b and c
    a->setDefaultPlayAnimation("run");
    c->setDefaultPlayAnimation("idle");
    g_calls.clear();
    manager()->playAnimation();
    manager()->pauseAnimation();
    manager()->resumeAnimation();
    manager()->stopAnimation();
    std::vector<std::string> expected = {"b.play(,once)", "c.play(idle,once)", "a.play(run,once)",
                                         "b.pause",       "c.pause",           "a.pause",
                                         "b.resume",      "c.resume",          "a.resume",
                                         "b.stop",        "c.stop",            "a.stop"};
    EXPECT_EQ(expected, g_calls);
}

TEST_F(ArmatureManagerTest, PlayAllSurvivesCallbacksThatDestroyAndCreateArmatures) {
    // a's play (as a movement event reaching a script would) destroys b,
    // drops the last reference to itself and creates forty armatures,
    // which makes the lists reallocate.
    TestArmature* a = make("a");
    TestArmature* b = make("b");
    TestArmature* c = make("c");
    c->changeAnimationInterval(0.3f);
    std::vector<TestArmature*> created;
    TestArmature* self = a;
    a->onPlay = [&](TestArmature* me) {
        drop(b);
        b = nullptr;
        drop(self);  // the owner lets go; the manager's hold keeps it alive
        self = nullptr;
        for (int i = 0; i < 40; ++i) created.push_back(make("new" + std::to_string(i)));
        me->setTag(7);  // still a live object
    };
    g_calls.clear();
    manager()->playAnimation();
    std::vector<std::string> expected = {"a.play(,once)", "b.deleted", "c.play(,once)"};
    EXPECT_EQ(expected, g_calls);
    EXPECT_EQ(42u, manager()->armatureSize());  // a (alive until the pool drains), c and the new ones

    g_calls.clear();
    engine::PoolManager::drainBottom();
    EXPECT_EQ(std::vector<std::string>{"a.deleted"}, g_calls);
    EXPECT_EQ(41u, manager()->armatureSize());
}

TEST_F(ArmatureManagerTest, ArmaturesCreatedAtAFreedAddressAreNotReachedByTheRunningLoop) {
    // b's play destroys c and creates d; d may well get c's address.
    make("a");
    TestArmature* b = make("b");
    TestArmature* c = make("c");
    TestArmature* d = nullptr;
    b->onPlay = [&](TestArmature*) {
        drop(c);
        c = nullptr;
        d = make("d");
    };
    g_calls.clear();
    manager()->playAnimation();
    std::vector<std::string> expected = {"a.play(,once)", "b.play(,once)", "c.deleted"};
    EXPECT_EQ(expected, g_calls);
}

TEST_F(ArmatureManagerTest, DelegatesOutsideNodesWork) {
    BareDelegate bare;
    EXPECT_EQ(nullptr, bare.getCCArmature());
    manager()->changeArmatureInterval(0.6f);
    EXPECT_FLOAT_EQ(0.6f, bare.last);
    manager()->playAnimation();  // the base controls do nothing
    TestArmature* a = make("a");
    EXPECT_EQ(static_cast<engine::CCNode*>(a), a->getCCArmature());
}

TEST_F(ArmatureManagerTest, ExitEmptiesTheListsAndTeardownIsSafe) {
    TestArmature* a = make("a");
    TestArmature* b = make("b");
    b->changeAnimationInterval(0.1f);
    Base::SingletonManager::sharedInstance()->onEngineExit();
    EXPECT_EQ(0u, manager()->armatureSize());
    g_calls.clear();
    manager()->stopAnimation();
    EXPECT_TRUE(g_calls.empty());  // the armatures are not touched
    drop(a);

    // An armature that outlives the manager leaves no list and creates no
    // new manager when it dies.
    Base::SingletonManager::sharedInstance()->destroySingleton();
    EXPECT_FALSE(CCArmatureManager::hasInstance());
    drop(b);
    EXPECT_FALSE(CCArmatureManager::hasInstance());
}
