// The custom actions run by the engine's action manager, stepped frame by
// frame through the director at 1/60 s.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "core/anim/CCNodeFadeIn.h"
#include "core/anim/CCNodeFadeOut.h"
#include "core/anim/CCNodeFadeTo.h"
#include "core/anim/CCNumberGrowupAction.h"
#include "core/anim/CCRemove.h"
#include "core/anim/CCRemoveChildAndHide.h"
#include "core/anim/CCRemoveNode.h"
#include "core/anim/VornCameraEyeAction.h"
#include "engine/actions/CCDelayTime.h"
#include "engine/actions/CCSequence.h"
#include "engine/scene/CCCamera.h"
#include "engine/scene/CCNodeRGBA.h"
#include "tests/engine/actions/ActionFixture.h"
#include "tests/engine/scene/FakeScriptEngine.h"

using namespace engine;

namespace {

// A node that receives the number action's values.
class ValueSink : public CCNode {
public:
    // The new sink is autoreleased, so it lives on after the pool drains just as long as a parent
    // or an action holds it. The `deleted` flag, when given, must outlive the sink, because the
    // destructor writes through it.
    static ValueSink* create(bool* deleted = nullptr) {
        ValueSink* s = new ValueSink();
        s->m_deleted = deleted;
        s->autorelease();
        return s;
    }
    // Sets the caller's flag at the last release, which lets a test tell the exact step at which
    // every owner has let go.
    ~ValueSink() override {
        if (m_deleted) *m_deleted = true;
    }
    void onValue(int value) { values.push_back(value); }
    std::vector<int> values;

private:
    bool* m_deleted = nullptr;
};

// Adds `count`, which runs one number action to completion or beyond and hands back what it
// reported, so that tests can compare plain vectors.
class CustomActionsTest : public vorn_test::ActionFixture {
protected:
    // Runs a number action on a fresh sink for `frames` frames.
    std::vector<int> count(int start, int end, float duration, int frames, bool additive = false) {
        // The sink is both the action's target and the receiver of its callback. A fresh one per
        // call keeps the reports of successive runs apart.
        ValueSink* sink = ValueSink::create();
        scene->addChild(sink);
        CCNumberGrowupAction* a = CCNumberGrowupAction::createWithStartEnd(
            start, end, duration, VORN_NUMBER_GROWUP(ValueSink::onValue), sink);
        a->setUpdateWithAddition(additive);
        sink->runAction(a);
        step(frames);
        // Copied before the sink leaves the scene, since the scene may be what keeps it alive.
        std::vector<int> out = sink->values;
        sink->removeFromParent();
        return out;
    }
};

// Adds up in a long long so that intermediate totals cannot overflow an int. The final total still
// has to fit one, because it is cast back.
int sum(const std::vector<int>& v) {
    long long s = 0;
    for (int x : v) s += x;
    return static_cast<int>(s);
}

}  // namespace

// Absolute mode: the callback gets the current value itself, so the last report must equal the end
// value without any rounding drift.
TEST_F(CustomActionsTest, CountingReportsStartFirstAndExactlyTheEndLast) {
    struct Case {
        int start, end;
    };
    // The pairs cover both directions, a large distance and an empty one. INT_MIN to INT_MAX is a
    // distance of 4294967295, which no int32 holds, so a difference taken in int would overflow
    // here.
    const Case cases[] = {{0, 100}, {0, -7}, {0, 123456789}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.end);
        // 1.0 s is 60 frames at 1/60 s. The five further frames would show up as extra entries if
        // the action went on reporting after its end.
        std::vector<int> v = count(c.start, c.end, 1.0f, 65);
        ASSERT_EQ(60u, v.size());  // one report per frame, none after the end
        EXPECT_EQ(c.start, v.front());
        EXPECT_EQ(c.end, v.back());
        for (size_t i = 1; i < v.size(); ++i) {
            // The direction picks the comparison. Neighbours may be equal, because a short
            // distance repeats values: 0 -> -7 has 60 reports for eight values, and 5 -> 5 repeats
            // one value throughout.
            if (c.end >= c.start) {
                EXPECT_GE(v[i], v[i - 1]);
            } else {
                EXPECT_LE(v[i], v[i - 1]);
            }
        }
    }
    // Progress 0.5 (frame 30): 50.0 + 0.5, truncated.
    EXPECT_EQ(50, count(0, 100, 1.0f, 60)[29]);
}

// Calls the rounding step directly, without frames. A half is added in the direction of the sign
// and the result truncated: 0 -> 3 at 0.5 is 1.5 + 0.5 = 2, and 0 -> -3 gives -1.5 - 0.5 = -2.
TEST_F(CustomActionsTest, ValuesRoundHalfAwayFromZero) {
    struct Case {
        int start, end;
        float t, last;
        bool additive;
        int expected;
    };
    // In absolute rows the start is included: 10 -> 20 at 0.25 is 12.5, rounded to 13. In additive
    // rows only the progress since `last` counts: 0 -> 2 from 0.25 to 0.5 is 2 * 0.25 = 0.5,
    // rounded to 1, while 0 -> 10 over 0.04 is 0.4, rounded to 0.
    const Case cases[] = {
        {0, 1, 0.5f, 0, false, 1},       {0, -1, 0.5f, 0, false, -1},   {0, 3, 0.5f, 0, false, 2},
        {0, -3, 0.5f, 0, false, -2},     {0, 100, 0.5f, 0, false, 50},  {0, -7, 1.0f, 0, false, -7},
        {10, 20, 0.25f, 0, false, 13},   {0, 2, 0.5f, 0.25f, true, 1},  {0, -2, 0.5f, 0.25f, true, -1},
        {0, 10, 0.04f, 0.0f, true, 0},   {0, 100, 1.0f, 0.0f, true, 100},
        // The range of two int32 extremes does not fit an int32: clamped.
        {INT_MIN, INT_MAX, 1.0f, 0.0f, true, INT_MAX},
        {INT_MAX, INT_MIN, 1.0f, 0.0f, true, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.end << " t " << c.t << " last " << c.last);
        EXPECT_EQ(c.expected, CCNumberGrowupAction::valueAt(c.start, c.end, c.t, c.last, c.additive));
    }
}

// In additive mode each frame's share is rounded by itself and the remainder is not carried over,
// so the reports need not add up to the distance. The expected sums pin down that behaviour.
TEST_F(CustomActionsTest, AdditiveModeReportsRoundedIncrements) {
    // 0 -> 10 over 1 s: each increment is 1/6, below 0.5, so every frame
    // reports 0 and the sum misses the distance.
    std::vector<int> small = count(0, 10, 1.0f, 60, true);
    ASSERT_EQ(60u, small.size());
    EXPECT_EQ(std::vector<int>(60, 0), small);
    // 0 -> ±100: the first frame shows progress 0 (its time counts for the
    // second, which reports 10/3 -> ±3); then increments of 5/3 round to ±2.
    std::vector<int> up = count(0, 100, 1.0f, 60, true);
    std::vector<int> down = count(0, -100, 1.0f, 60, true);
    // Progress is 0 in frame 1 and 2/60 in frame 2, which is why the second report covers two
    // frames' worth of distance.
    EXPECT_EQ(0, up[0]);
    EXPECT_EQ(3, up[1]);
    EXPECT_EQ(-3, down[1]);
    for (size_t i = 2; i < up.size(); ++i) {
        // 100 / 60 is about 1.67 per frame, which rounds up to 2 in every remaining frame.
        EXPECT_EQ(2, up[i]) << i;
        EXPECT_EQ(-2, down[i]) << i;
    }
    // 0 + 3 + 58 * 2 = 119, so the rounded increments overshoot the distance of 100 by 19.
    EXPECT_EQ(119, sum(up));
}

// An action object can be run a second time. The progress remembered for the increments has to go
// back to 0 at that point.
TEST_F(CustomActionsTest, ARunAgainStartsItsIncrementsAfresh) {
    ValueSink* sink = ValueSink::create();
    scene->addChild(sink);
    CCNumberGrowupAction* a =
        CCNumberGrowupAction::createWithStartEnd(0, 30, 0.5f, VORN_NUMBER_GROWUP(ValueSink::onValue), sink);
    a->setUpdateWithAddition(true);
    // Holds the action between the two runs. Without this reference it could be freed once the
    // first run has finished and the pool has let go.
    a->retain();
    sink->runAction(a);
    step(30);
    std::vector<int> first = sink->values;
    sink->values.clear();
    sink->runAction(a);
    step(30);
    // With the old progress of 1 kept, the first increment would be (0 - 1) * 30 = -30.
    EXPECT_EQ(0, sink->values.front());  // not -30, the way back from the previous run's end
    EXPECT_EQ(first, sink->values);
    a->release();
}

// A copy takes the values, the duration, the callback with its receiver and the additive flag. The
// script handler is the exception, and the next test checks that.
TEST_F(CustomActionsTest, CopiesKeepValuesCallbackAndModeButNoHandler) {
    ValueSink* sink = ValueSink::create();
    scene->addChild(sink);
    CCNumberGrowupAction* withCallback =
        CCNumberGrowupAction::createWithStartEnd(3, 40, 0.25f, VORN_NUMBER_GROWUP(ValueSink::onValue), sink);
    withCallback->setUpdateWithAddition(true);
    // `copy()` returns a reference that belongs to the caller, hence the explicit release further
    // down.
    CCNumberGrowupAction* copy = static_cast<CCNumberGrowupAction*>(withCallback->copy());
    EXPECT_TRUE(copy->isUpdateWithAddition());
    EXPECT_FLOAT_EQ(0.25f, copy->getDuration());
    EXPECT_EQ(3, copy->getStartValue());
    EXPECT_EQ(40, copy->getEndValue());
    // The copy reports what the original does, to the same receiver.
    sink->runAction(withCallback);
    // 15 frames are the full 0.25 s, so the first run is over before the copy starts on the same
    // sink.
    step(15);
    std::vector<int> original = sink->values;
    sink->values.clear();
    sink->runAction(copy);
    step(15);
    EXPECT_EQ(original, sink->values);
    copy->release();

    // Neither callback nor handler: it runs and changes nothing.
    node->runAction(CCNumberGrowupAction::create(0, 10, 0.1f, 0));
    // 0.1 s takes 6 frames, so after 10 the action must have ended and left the action manager.
    step(10);
    EXPECT_EQ(0u, node->numberOfRunningActions());
}

TEST_F(CustomActionsTest, HandlersAreCalledOnlyThroughLuaAndReleasedWithTheAction) {
    // An installed script engine that is not the Lua engine: only the native
    // callback hears the values; the action still owns (and releases) its
    // handler, which its copy does not share.
    vorn_test::ScopedFakeScriptEngine fake;
    ValueSink* sink = ValueSink::create();
    scene->addChild(sink);
    // Made with `new` so that the test holds a reference of its own. Once that is released after
    // `runAction`, the engine's references decide when the handler goes.
    CCNumberGrowupAction* a = new CCNumberGrowupAction();
    // The second init adds the native callback and leaves the handler from the first in place, so
    // the action has both.
    a->initWithStartEnd(0, 5, 0.1f, 77);
    a->initWithStartEnd(0, 5, 0.1f, VORN_NUMBER_GROWUP(ValueSink::onValue), sink);
    CCNumberGrowupAction* copy = static_cast<CCNumberGrowupAction*>(a->copy());
    EXPECT_EQ(77, a->getScriptHandler());
    EXPECT_EQ(0, copy->getScriptHandler());
    sink->runAction(a);
    a->release();
    step(6);
    // Progress runs 0, 2/6, 3/6, 4/6, 5/6, 1. Times 5 that is 0, 1.67, 2.5, 3.33, 4.17 and 5,
    // which rounds to the list below.
    EXPECT_EQ((std::vector<int>{0, 2, 3, 3, 4, 5}), sink->values);  // every frame, changed or not
    EXPECT_TRUE(fake.record().calls.empty());
    // Draining the pool drops references that are still pending, so the action is gone when the
    // removals are counted.
    engine::PoolManager::drainBottom();
    EXPECT_EQ(1, fake.record().countRemoved(77));
    copy->release();
    // The total stays at 1: the copy has handler 0 and therefore removes nothing when it goes.
    EXPECT_EQ(1u, fake.record().removed.size());
}

// Target and receiver differ here. `node` runs the action, while `sink` merely hears the values,
// so the action has to hold the receiver itself.
TEST_F(CustomActionsTest, ACallbackOnAnotherNodeIsKeptAliveWhileTheActionRuns) {
    bool deleted = false;
    ValueSink* sink = ValueSink::create(&deleted);
    scene->addChild(sink);
    node->runAction(
        CCNumberGrowupAction::createWithStartEnd(0, 10, 0.5f, VORN_NUMBER_GROWUP(ValueSink::onValue), sink));
    // The frames add up as 10 + 5 + 15 = 30, the full 0.5 s. The sink is detached after the tenth
    // and must still hear the next five.
    step(10);
    sink->removeFromParent();  // the scene let go of it
    step(5);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(15u, sink->values.size());
    step(15);
    EXPECT_TRUE(deleted);  // released when the action ended
}

// The fade is run on one node and applied to its whole subtree. Nodes without an opacity are
// passed through, so that coloured nodes below them are reached too.
TEST_F(CustomActionsTest, NodeFadesSetTheWholeTreeFromTheFirstFrame) {
    // node (200) -> a (255) -> a1 (255); node -> plain -> p1 (255).
    CCNodeRGBA* a = CCNodeRGBA::create();
    CCNodeRGBA* a1 = CCNodeRGBA::create();
    CCNode* plain = CCNode::create();
    CCNodeRGBA* p1 = CCNodeRGBA::create();
    node->addChild(a);
    a->addChild(a1);
    node->addChild(plain);
    plain->addChild(p1);
    node->setOpacity(200);
    // `plain` is left out because it has no opacity to compare.
    std::vector<CCNodeRGBA*> tree = {node, a, a1, p1};

    node->runAction(CCNodeFadeTo::createWithDuration(1.0f, 128));
    for (int frame = 1; frame <= 60; ++frame) {
        step();
        for (CCNodeRGBA* n : tree) {
            // Comparing with the root shows that the descendants take its value, not a fade from
            // their own. They stood at 255 while the root was at 200, yet all read 200 after frame
            // 1.
            ASSERT_EQ(node->getOpacity(), n->getOpacity()) << "frame " << frame;
        }
        if (frame == 1) {
            EXPECT_EQ(200, node->getOpacity());
        }
    }
    EXPECT_EQ(128, node->getOpacity());
    EXPECT_EQ(nullptr, CCRGBAProtocol::of(plain));  // walked through, not set

    // Captureless lambdas convert to function pointers, so every fade is created just before it
    // runs and is not left waiting in the pool during the earlier case.
    struct Case {
        CCActionInterval* (*make)();
        int first, last;
    };
    const Case cases[] = {
        {[]() -> CCActionInterval* { return CCNodeFadeOut::createWithDuration(0.5f); }, 255, 0},
        {[]() -> CCActionInterval* { return CCNodeFadeIn::createWithDuration(0.5f); }, 0, 255}};
    for (const Case& c : cases) {
        node->runAction(c.make());
        step();
        // The fade out starts at 255 although the tree was left at 128: fade in and fade out have
        // fixed start values and do not read the current opacity.
        for (CCNodeRGBA* n : tree) EXPECT_EQ(c.first, n->getOpacity());
        step(29);
        for (CCNodeRGBA* n : tree) EXPECT_EQ(c.last, n->getOpacity());
    }
}

// Fade in and fade out are each other's reverse with the duration kept. Copies must keep the
// concrete type, hence the dynamic casts.
TEST_F(CustomActionsTest, NodeFadesReverseAndCopy) {
    CCActionInterval* in = CCNodeFadeIn::createWithDuration(0.7f);
    CCActionInterval* out = CCNodeFadeOut::createWithDuration(0.3f);
    CCActionInterval* rin = in->reverse();
    CCActionInterval* rout = out->reverse();
    ASSERT_NE(nullptr, dynamic_cast<CCNodeFadeOut*>(rin));
    ASSERT_NE(nullptr, dynamic_cast<CCNodeFadeIn*>(rout));
    EXPECT_FLOAT_EQ(0.7f, rin->getDuration());
    EXPECT_FLOAT_EQ(0.3f, rout->getDuration());

    CCNodeFadeTo* to = CCNodeFadeTo::createWithDuration(0.4f, 128);
    CCObject* copies[] = {in->copy(), out->copy(), to->copy()};
    EXPECT_NE(nullptr, dynamic_cast<CCNodeFadeIn*>(copies[0]));
    EXPECT_NE(nullptr, dynamic_cast<CCNodeFadeOut*>(copies[1]));
    CCNodeFadeTo* toCopy = dynamic_cast<CCNodeFadeTo*>(copies[2]);
    ASSERT_NE(nullptr, toCopy);
    EXPECT_EQ(128, toCopy->getToOpacity());
    EXPECT_FLOAT_EQ(0.4f, toCopy->getDuration());
    // The copies belong to the test and are released here. The results of `reverse()` are not, as
    // they come without a reference to give back.
    for (CCObject* c : copies) c->release();
}

// Checks the frame as well as the effect: the instant action runs in the same frame that completes
// the delay.
TEST_F(CustomActionsTest, RemoveTakesTheTargetOutAtTheEndOfASequence) {
    CCNode* child = CCNode::create();
    node->addChild(child);
    child->runAction(CCSequence::create({CCDelayTime::create(0.5f), CCRemove::create()}));
    // 0.5 s is 30 frames, so after 29 the child must still be attached. The 30th both ends the
    // delay and removes it.
    step(29);
    EXPECT_EQ(node, child->getParent());
    step(1);
    // Checked through the parent, because the child may be freed once it is removed.
    EXPECT_EQ(0u, node->getChildrenCount());
}

TEST_F(CustomActionsTest, RemoveChildAndHideEmptiesAndHidesTheTarget) {
    node->addChild(CCNode::create());
    node->addChild(CCNodeRGBA::create());
    node->runAction(CCRemoveChildAndHide::create());
    EXPECT_EQ(2u, node->getChildrenCount());  // nothing happens inside runAction
    // The work is done on the first update after `runAction`. The target loses its children and
    // its visibility but stays in the scene.
    step();
    EXPECT_EQ(0u, node->getChildrenCount());
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(scene, node->getParent());
}

TEST_F(CustomActionsTest, RemoveNodeRemovesItsNodeAndLeavesTheTarget) {
    CCNode* effect = CCNode::create();
    // Keeps the effect alive past its removal, so that its parent can still be read below.
    effect->retain();
    scene->addChild(effect);
    node->runAction(CCRemoveNode::createWithNode(effect));
    step();
    EXPECT_EQ(nullptr, effect->getParent());
    EXPECT_EQ(scene, node->getParent());
    effect->release();

    // Without a node it does nothing.
    node->runAction(CCRemoveNode::createWithNode(nullptr));
    step();
    EXPECT_EQ(scene, node->getParent());
    EXPECT_EQ(0u, node->numberOfRunningActions());
}

// The action must hold its node, so that the pointer is still valid when the delay ends, and must
// cope with a node that has no parent by then.
TEST_F(CustomActionsTest, RemoveNodeIsSafeWhenItsNodeWasRemovedOrGivenUpElsewhere) {
    // "Delay 2 s, remove the effect" while the effect removes itself and
    // the screen is rebuilt: the effect's only other owner lets it go.
    bool deleted = false;
    ValueSink* effect = ValueSink::create(&deleted);
    CCNode* layer = CCNode::create();
    scene->addChild(layer);
    layer->addChild(effect);
    CCRemoveNode* removal = CCRemoveNode::createWithNode(effect);
    CCRemoveNode* copy = static_cast<CCRemoveNode*>(removal->copy());
    EXPECT_EQ(effect, copy->getRemoveNode());  // the same node, held by both
    node->runAction(CCSequence::create({CCDelayTime::create(2.0f), removal}));
    // 30 frames here and 90 below make up the 2 s delay, so the removal takes place long after the
    // effect was detached.
    step(30);
    effect->removeFromParent();
    scene->removeChild(layer);
    step(90);
    EXPECT_FALSE(deleted);  // held by the copy
    copy->release();
    // The flag is read one frame after the copy is gone, when the finished sequence has dropped
    // its reference too.
    step(1);
    EXPECT_TRUE(deleted);  // the action ended and let go too

    // A node that moved to another parent is still removed from there.
    CCNode* other = CCNode::create();
    scene->addChild(other);
    CCNode* moved = CCNode::create();
    node->addChild(moved);
    node->runAction(CCSequence::create({CCDelayTime::create(0.1f), CCRemoveNode::createWithNode(moved)}));
    step(2);
    // Bridges the moment between the two parents, when neither of them holds the node.
    moved->retain();
    moved->removeFromParent();
    other->addChild(moved);
    moved->release();
    // The 0.1 s delay ends at frame 6, four frames after the move. The removal must look up the
    // node's current parent and not the one it had when the action was created.
    step(10);
    EXPECT_EQ(0u, other->getChildrenCount());
}

// A removal cannot be undone, so `reverse()` gives another action of the same kind, and for
// `CCRemoveNode` one with the same node.
TEST_F(CustomActionsTest, RemovalReversesAreCopies) {
    CCNode* n = CCNode::create();
    CCFiniteTimeAction* r1 = CCRemove::create()->reverse();
    CCFiniteTimeAction* r2 = CCRemoveNode::createWithNode(n)->reverse();
    CCFiniteTimeAction* r3 = CCRemoveChildAndHide::create()->reverse();
    EXPECT_NE(nullptr, dynamic_cast<CCRemove*>(r1));
    ASSERT_NE(nullptr, dynamic_cast<CCRemoveNode*>(r2));
    EXPECT_EQ(n, static_cast<CCRemoveNode*>(r2)->getRemoveNode());
    EXPECT_NE(nullptr, dynamic_cast<CCRemoveChildAndHide*>(r3));
}

// The start is the eye position found when the action starts, so it has to be set on the camera
// before `runAction`. Every coordinate is then interpolated on its own.
TEST_F(CustomActionsTest, CameraEyeMovesLinearlyFromWhereItWas) {
    node->getCamera()->setEyeXYZ(2, 4, 6);
    node->runAction(VornCameraEyeAction::create(1.0f, 12, -16, 106));
    float x, y, z;
    step();
    node->getCamera()->getEyeXYZ(&x, &y, &z);
    EXPECT_EQ(2, x);
    EXPECT_EQ(4, y);
    EXPECT_EQ(6, z);
    // Frame 30 is progress 0.5: 2 + 10 * 0.5 = 7, 4 - 20 * 0.5 = -6 and 6 + 100 * 0.5 = 56.
    step(29);
    node->getCamera()->getEyeXYZ(&x, &y, &z);
    EXPECT_NEAR(7, x, 1e-4);
    EXPECT_NEAR(-6, y, 1e-4);
    EXPECT_NEAR(56, z, 1e-4);
    step(30);
    node->getCamera()->getEyeXYZ(&x, &y, &z);
    EXPECT_EQ(12, x);
    EXPECT_EQ(-16, y);
    EXPECT_EQ(106, z);
    // Despite its name this is plain interpolation: 1 + (3 - 1) * 2 = 5, which lies beyond the end
    // value 3.
    EXPECT_EQ(5.0f, VornCameraEyeAction::clamp(1, 3, 2));  // not limited to the segment

    VornCameraEyeAction* a = VornCameraEyeAction::create(0.5f, 1, 2, 3);
    VornCameraEyeAction* c = static_cast<VornCameraEyeAction*>(a->copy());
    EXPECT_FLOAT_EQ(0.5f, c->getDuration());
    EXPECT_EQ(3, c->getEyeEnd().z);
    c->release();
}
