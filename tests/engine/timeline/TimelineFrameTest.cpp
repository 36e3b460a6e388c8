// Key frames and action nodes: the five kinds reach their values exactly on
// the key frames' frames, steps run over the frame distance × unit time, and
// the node reader takes only values of the right type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/CCSpawn.h"
#include "engine/timeline/ActionFrame.h"
#include "engine/timeline/ActionNode.h"
#include "tests/engine/timeline/TimelineFixture.h"

using namespace engine;

namespace {

class TimelineFrameTest : public vorn_test::TimelineFixture {};

// One node with frames 0, 10 and 20 of every kind, unit time 0.1 s.
ActionNode* fiveKindNode() {
    // The caller gets no reference of its own; a test that steps frames has to keep or retain the
    // node.
    ActionNode* n = ActionNode::create();
    n->setUnitTime(0.1f);
    const int index[] = {0, 10, 20};
    // The position's y is twice x and the vertical scale three times the horizontal one, so
    // swapped axes would show up.
    const float x[] = {-100, 50, 80};
    const float scale[] = {1, 2, 0.5f};
    // The turn from 300 back to 90 is longer than the way across 360, so it reveals which way the
    // rotation runs.
    const float angle[] = {0, 300, 90};
    const int opacity[] = {0, 255, 128};
    const ccColor3B color[] = {ccc3(255, 255, 255), ccc3(0, 128, 255), ccc3(10, 20, 30)};
    for (int i = 0; i < 3; ++i) {
        ActionMoveFrame* m = ActionMoveFrame::create();
        m->setFrameIndex(index[i]);
        m->setPosition(ccp(x[i], 2 * x[i]));
        n->addFrame(m);
        ActionScaleFrame* s = ActionScaleFrame::create();
        s->setFrameIndex(index[i]);
        s->setScaleX(scale[i]);
        s->setScaleY(3 * scale[i]);
        n->addFrame(s);
        ActionRotationFrame* r = ActionRotationFrame::create();
        r->setFrameIndex(index[i]);
        r->setRotation(angle[i]);
        n->addFrame(r);
        ActionFadeFrame* f = ActionFadeFrame::create();
        f->setFrameIndex(index[i]);
        f->setOpacity(opacity[i]);
        n->addFrame(f);
        ActionTintFrame* t = ActionTintFrame::create();
        t->setFrameIndex(index[i]);
        t->setColor(color[i]);
        n->addFrame(t);
    }
    return n;
}

struct NodeState {
    float x, y, sx, sy, rotation;
    int opacity, r, g, b;
};

NodeState stateOf(const CCNodeRGBA* n) {
    // The list is matched by position, so its order must follow the fields of NodeState.
    return {n->getPosition().x, n->getPosition().y, n->getScaleX(), n->getScaleY(), n->getRotation(),
            n->getOpacity(), n->getColor().r, n->getColor().g, n->getColor().b};
}

void expectState(const NodeState& want, const CCNodeRGBA* n, const std::string& where) {
    NodeState got = stateOf(n);
    // Compared without tolerance: at a key frame the target must hold the given value itself, with
    // no rounding left over from interpolation.
    EXPECT_EQ(want.x, got.x) << where;
    EXPECT_EQ(want.y, got.y) << where;
    EXPECT_EQ(want.sx, got.sx) << where;
    EXPECT_EQ(want.sy, got.sy) << where;
    EXPECT_EQ(want.rotation, got.rotation) << where;
    EXPECT_EQ(want.opacity, got.opacity) << where;
    EXPECT_EQ(want.r, got.r) << where;
    EXPECT_EQ(want.g, got.g) << where;
    EXPECT_EQ(want.b, got.b) << where;
}

}  // namespace

// With a unit time of 0.1 s, key frame 10 falls at 1 s, or 60 steps, and key frame 20 at 120
// steps. The checks sit on those steps and right next to them.
TEST_F(TimelineFrameTest, EveryKindIsExactlyAtItsKeyFramesWhilePlaying) {
    CCNodeRGBA* target = addNode();
    // A start away from the first key frame shows that frame 0 really moves the target.
    target->setPosition(ccp(7, 7));
    ActionNode* n = keep(fiveKindNode());
    n->setObject(target);
    ASSERT_TRUE(n->playAction());
    EXPECT_FALSE(n->isActionDoneOnce());

    step();  // the first frames act at once
    expectState({-100, -200, 1, 3, 0, 0, 255, 255, 255}, target, "frame 0");
    // Together with the step before, this makes 60 steps of 1/60 s.
    step(59);  // 1 s: frame 10
    expectState({50, 100, 2, 6, 300, 255, 0, 128, 255}, target, "frame 10");
    EXPECT_FALSE(n->isActionDoneOnce());
    step(30);  // halfway to frame 20: linear
    // Midpoints of frames 10 and 20: (50 + 80) / 2 = 65, (2 + 0.5) / 2 = 1.25 and (300 + 90) / 2 =
    // 195.
    NodeState half = stateOf(target);
    EXPECT_NEAR(65, half.x, 0.01);
    EXPECT_NEAR(1.25, half.sx, 0.001);
    EXPECT_NEAR(195, half.rotation, 0.01);  // the whole way back from 300, not across 360
    step(29);
    // This is step 119, one short of the end, so the node must not report itself done early.
    EXPECT_FALSE(n->isActionDoneOnce());
    step();  // 2 s: frame 20
    expectState({80, 160, 0.5f, 1.5f, 90, 128, 10, 20, 30}, target, "frame 20");
    EXPECT_TRUE(n->isActionDoneOnce());
}

// Seeks without playAction() or any stepped frame: each call sets the target directly from the
// time given, forwards or backwards.
TEST_F(TimelineFrameTest, TimeLineUpdatePutsTheTargetAtAnyFrame) {
    CCNodeRGBA* target = addNode();
    ActionNode* n = keep(fiveKindNode());
    n->setObject(target);
    // Exactly the key frames' values at their times; the ends outside.
    EXPECT_TRUE(n->updateActionToTimeLine(0));
    expectState({-100, -200, 1, 3, 0, 0, 255, 255, 255}, target, "t 0");
    EXPECT_TRUE(n->updateActionToTimeLine(1.0f));
    expectState({50, 100, 2, 6, 300, 255, 0, 128, 255}, target, "t 1");
    // Goes back from 1 s to frame 5, halfway between the first two key frames: x is (-100 + 50) /
    // 2 = -25, and the opacity of 127.5 becomes 127.
    EXPECT_TRUE(n->updateActionToTimeLine(0.5f));
    EXPECT_NEAR(-25, target->getPosition().x, 0.01);
    EXPECT_EQ(127, target->getOpacity());  // truncated as the fade does
    // Past the last key frame at 2 s the call returns false, yet it still leaves the target at the
    // final values.
    EXPECT_FALSE(n->updateActionToTimeLine(5.0f));
    expectState({80, 160, 0.5f, 1.5f, 90, 128, 10, 20, 30}, target, "t 5");
}

// Counts the steps until a node reports itself done. Only forward distances between neighbouring
// frames take time; a backward or zero distance adds none.
TEST_F(TimelineFrameTest, StepsLastTheFrameDistanceAndBackwardOrZeroStepsCompleteAtOnce) {
    struct Case {
        const char* what;
        float unit;
        std::vector<int> frames;
        int stepsToEnd;  // frames stepped until the node is done
    };
    // Frames {5, 10} take 5 * 0.1 s = 30 steps, because playing starts at the first key frame and
    // not at index 0. Frames {0, 10, 4} take 60, as the way back from 10 to 4 costs nothing. Even
    // a node with no duration needs one step to act.
    const Case cases[] = {
        {"ten frames of 0.1 s", 0.1f, {0, 10}, 60},
        {"two steps", 0.05f, {0, 6, 12}, 36},
        {"a first frame late", 0.1f, {5, 10}, 30},
        {"out of order", 0.1f, {0, 10, 4}, 60},
        {"one frame", 0.1f, {0}, 1},
        {"unit time zero", 0.0f, {0, 10, 20}, 1},
        {"negative unit time", -0.1f, {0, 10}, 1},
    };
    for (const Case& c : cases) {
        CCNodeRGBA* target = addNode();
        ActionNode* n = keep(ActionNode::create());
        n->setUnitTime(c.unit);
        // A negative unit time is not kept as given; the node never reports one below zero.
        EXPECT_LE(0.0f, n->getUnitTime()) << c.what;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            ActionMoveFrame* m = ActionMoveFrame::create();
            m->setFrameIndex(c.frames[i]);
            // Positions count up in the order of adding, so the final x equals the number of
            // frames. For {0, 10, 4} that is 3, which shows that the frame added last is played
            // last and the frames are not sorted by index.
            m->setPosition(ccp(static_cast<float>(i + 1), 0));
            n->addFrame(m);
        }
        n->setObject(target);
        ASSERT_TRUE(n->playAction()) << c.what;
        int steps = 0;
        // The limit turns a node that never finishes into a failed check instead of an endless
        // loop.
        while (!n->isActionDoneOnce() && steps < 1000) {
            step();
            ++steps;
        }
        EXPECT_EQ(c.stepsToEnd, steps) << c.what;
        EXPECT_EQ(static_cast<float>(c.frames.size()), target->getPosition().x) << c.what;
    }
}

// Tries each missing half by itself: a node with a target but no frames, then one with frames but
// no target. A node with nothing to play counts as done.
TEST_F(TimelineFrameTest, NothingPlaysWithoutTargetOrFramesAndTheBaseFrameHasNoAction) {
    ActionNode* bare = ActionNode::create();
    bare->setObject(addNode());
    EXPECT_FALSE(bare->playAction());
    EXPECT_TRUE(bare->isActionDoneOnce());
    EXPECT_EQ(-1, bare->getLastFrameIndex());

    ActionNode* loose = fiveKindNode();
    EXPECT_EQ(nullptr, loose->refreshActionProperty());
    EXPECT_FALSE(loose->playAction());
    EXPECT_FALSE(loose->updateActionToTimeLine(0));

    ActionFrame* base = ActionFrame::create();
    EXPECT_EQ(kKeyframeMax, base->getFrameType());
    EXPECT_EQ(nullptr, base->getAction(1));
    bare->addFrame(base);  // refused: no kind
    EXPECT_EQ(-1, bare->getLastFrameIndex());
    // Kinds outside the valid range, above or below, give an empty list rather than an error.
    EXPECT_TRUE(bare->getFrames(kKeyframeMax).empty());
    EXPECT_TRUE(bare->getFrames(-3).empty());
}

// Pausing must stop the node's own clock, so the remaining time is unchanged on resuming however
// many frames pass in between.
TEST_F(TimelineFrameTest, PausedNodesKeepTheirTimeWhileOthersRun) {
    CCNodeRGBA* target = addNode();
    ActionNode* n = keep(fiveKindNode());
    n->setObject(target);
    n->playAction();
    step(60);
    n->pauseAction();
    EXPECT_TRUE(n->isPaused());
    // Far more than the 60 steps left, so the node would reach its end here if its time still ran.
    step(100);
    EXPECT_EQ(50, target->getPosition().x);
    n->resumeAction();
    step(60);
    EXPECT_EQ(80, target->getPosition().x);
    EXPECT_TRUE(n->isActionDoneOnce());
}

// Covers both ways an action can end early: an explicit stop, and the destruction of the node that
// started it. The target stays in the scene throughout, so its action count can still be asked
// for.
TEST_F(TimelineFrameTest, StoppingOrDestroyingTheNodeStopsItsAction) {
    CCNodeRGBA* target = addNode();
    ActionNode* n = fiveKindNode();
    // Retained by hand instead of through keep(), because the test itself has to give up the last
    // reference before the teardown.
    n->retain();
    n->setObject(target);
    n->playAction();
    step(30);
    n->stopAction();
    EXPECT_EQ(0u, director->getActionManager()->numberOfRunningActionsInTarget(target));
    n->playAction();
    step(30);
    EXPECT_EQ(1u, director->getActionManager()->numberOfRunningActionsInTarget(target));
    // The steps made so far have drained the autorelease pool, so this drops the last reference
    // while the action is still running.
    n->release();
    step();
    EXPECT_EQ(0u, director->getActionManager()->numberOfRunningActionsInTarget(target));
}

// One JSON entry can produce a key frame of several kinds, one for each group of keys it contains.
// Every case therefore lists the expected number per kind, with -1 as the last index when no frame
// was made.
TEST_F(TimelineFrameTest, NodeReaderTakesOnlyValuesOfTheRightType) {
    struct Case {
        const char* json;
        int tag;
        int moves, scales, rotations, fades, tints;
        int lastIndex;
    };
    // Strings are not converted to numbers, so "3" and "4" count as absent, and true is no
    // opacity. Fractions are cut off, 2.9 to 2 and 7.5 to 7, while 1e300 is limited to the largest
    // int. List entries that are not objects are skipped, and an object in place of the list gives
    // no frames.
    const Case cases[] = {
        {R"({"ActionTag": 3, "actionframelist": [{"frameid": 0, "positionx": 1, "positiony": 2},
            {"frameid": 10, "scalex": 2, "rotation": 30, "opacity": 9, "colorr": 1}]})",
         3, 1, 1, 1, 1, 1, 10},
        {R"({"ActionTag": "3", "actionframelist": [{"frameid": "4", "positionx": "1"}]})", 0, 0, 0, 0, 0, 0, -1},
        {R"({"ActionTag": 2.9, "actionframelist": [{"frameid": 7.5, "opacity": true, "rotation": 5}]})", 2, 0, 0, 1, 0,
         0, 7},
        {R"({"ActionTag": 1, "actionframelist": {"frameid": 1, "positionx": 1}})", 1, 0, 0, 0, 0, 0, -1},
        {R"({"actionframelist": [3, null, [], {"frameid": 2, "colorb": 400}]})", 0, 0, 0, 0, 0, 1, 2},
        {R"({"ActionTag": 1e300})", 2147483647, 0, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        ActionNode* n = ActionNode::create();
        // parse() returns the fixture's single document, which the next parse overwrites, so the
        // value is used only within this call.
        ASSERT_TRUE(n->initWithDictionary(parse(c.json), nullptr)) << c.json;
        EXPECT_EQ(c.tag, n->getActionTag()) << c.json;
        EXPECT_EQ(static_cast<size_t>(c.moves), n->getFrames(kKeyframeMove).size()) << c.json;
        EXPECT_EQ(static_cast<size_t>(c.scales), n->getFrames(kKeyframeScale).size()) << c.json;
        EXPECT_EQ(static_cast<size_t>(c.rotations), n->getFrames(kKeyframeRotate).size()) << c.json;
        EXPECT_EQ(static_cast<size_t>(c.fades), n->getFrames(kKeyframeFade).size()) << c.json;
        EXPECT_EQ(static_cast<size_t>(c.tints), n->getFrames(kKeyframeTint).size()) << c.json;
        EXPECT_EQ(c.lastIndex, n->getLastFrameIndex()) << c.json;
    }
    // Values: defaults for the keys left out, clamped bytes.
    ActionNode* n = ActionNode::create();
    // One key is enough to create a frame of its kind: scaley alone leaves the horizontal scale at
    // 1, and colorb alone leaves red at 255. Out-of-range bytes go to the nearest limit, 400 to
    // 255 and -5 to 0.
    n->initWithDictionary(parse(R"({"actionframelist": [{"frameid": 2, "scaley": 4, "colorb": 400, "opacity": -5}]})"),
                          nullptr);
    const ActionScaleFrame* s = static_cast<const ActionScaleFrame*>(n->getFrames(kKeyframeScale).at(0));
    EXPECT_EQ(1.0f, s->getScaleX());
    EXPECT_EQ(4.0f, s->getScaleY());
    const ActionTintFrame* t = static_cast<const ActionTintFrame*>(n->getFrames(kKeyframeTint).at(0));
    EXPECT_EQ(255, t->getColor().r);
    EXPECT_EQ(255, t->getColor().b);
    EXPECT_EQ(0, static_cast<const ActionFadeFrame*>(n->getFrames(kKeyframeFade).at(0))->getOpacity());
    // Well-formed JSON is not enough: the top level must be an object, so an array is refused.
    EXPECT_FALSE(ActionNode::create()->initWithDictionary(parse("[1]"), nullptr));
}
