// The faults mended in the core's timeline: objects destroyed mid-play,
// unretained roots, layers acting on a newer read's animations, the key
// cut, handlers that replay on stop, finish handlers that stop, replay or
// destroy, two finish triggers, animations without actions, negative unit
// times, reset actions without a target, and frame checks while paused.
#include "core/ui/CCSResetFadeAction.h"
#include "core/ui/CCSResetMoveAction.h"
#include "core/ui/CCSResetRotationAction.h"
#include "core/ui/CCSResetScaleAction.h"
#include "core/ui/CCSResetTintAction.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/timeline/ActionNode.h"
#include "tests/core/ui_timeline/UiTimelineFixture.h"

using namespace engine;

namespace {

// The tests step the scene by hand and compare the joined log with an exact string, so a missing,
// doubled or reordered call shows up as text. In the log 0 is start, 1 is finish and 2 is stop;
// with units of 0.1 s, one animation frame takes 6 steps.
class TimelineMendTest : public vorn_test::UiTimelineFixture {};

using vorn_test::TimelineRecorder;
using vorn_test::timelineFrameFn;
using vorn_test::timelineStatusFn;

// Stands for a layer: keeps the array its read made, and on destruction
// stops it silently, releases it and removes the manager's entry only while
// it is still that array.
class TimelineOwner : public CCObject {
public:
    // Retains the array because a later read of the same file replaces the manager's entry, and
    // this layer must still reach its own animations then. The flag belongs to the test and must
    // outlive the owner.
    TimelineOwner(const char* file, CCArray* array, bool* gone) : m_file(file), m_array(array), m_gone(gone) {
        m_array->retain();
    }
    ~TimelineOwner() override {
        // The stop comes first so that no object calls back into a layer that is going away. The
        // release comes last because both calls before it still use the array.
        ActionManagerEx::stopArraySilently(m_array);
        ActionManagerEx::getInstance()->removeActionByName(m_file.c_str(), m_array);
        m_array->release();
        *m_gone = true;
    }
    CCArray* array() const { return m_array; }

private:
    std::string m_file;
    CCArray* m_array;
    bool* m_gone;
};

}  // namespace

TEST_F(TimelineMendTest, AnObjectDestroyedMidPlayLeavesNothingRunning) {
    // Removal and a re-read of the same name, each while an animation with
    // frame checks plays: the old objects go at once and nothing calls them.
    for (int how = 0; how < 2; ++how) {
        // The frame counter runs on through both rounds, hence the subtraction in the expected
        // string: the second round starts at 430 and ends at 860.
        log.clear();
        read("bag.json", animationOf(twoNodes("open", true)), root);
        ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "open");
        o->addFrameCallback(40, recorder("F"), timelineFrameFn());
        o->play(recorder("A"), timelineStatusFn());
        step(30);
        // Drops the autoreleased references and leaves the array's as the only one, so that the
        // removal below really destroys the object in mid-play.
        PoolManager::drainBottom();
        EXPECT_EQ(1u, o->retainCount());
        if (how == 0) {
            ActionManagerEx::getInstance()->removeActionByName("ui/bag.json");
        } else {
            read("ui/bag.json", animationOf(R"({"name": "other"})"), root);
        }
        // The object is gone from here on, so the test asks the action manager about the widgets
        // instead of touching o.
        EXPECT_EQ(0u, director->getActionManager()->numberOfRunningActionsInTarget(root));
        EXPECT_EQ(0u, director->getActionManager()->numberOfRunningActionsInTarget(child(root, 1)));
        step(400);
        EXPECT_EQ("A0@" + std::to_string(frame - 430), joined()) << how;  // no status, no frame call
    }
}

TEST_F(TimelineMendTest, TheObjectKeepsItsRootWidgetAlive) {
    Widget* tree = makeTree();
    // The test takes its own reference before the pool is drained. Later the scene adds one (3)
    // and gives it back (2), and the test's release leaves 1, the action object's.
    tree->retain();
    read("cell.json", animationOf(twoNodes("pulse", false)), tree);
    PoolManager::drainBottom();
    EXPECT_EQ(2u, tree->retainCount());  // ours and the action object's
    Widget* mover = child(tree, 1);
    scene->addChild(tree);
    scene->removeChild(tree, true);
    tree->release();  // the cell that read it is gone
    EXPECT_EQ(1u, tree->retainCount());
    scene->addChild(tree);  // it is still a live tree: play it
    ActionManagerEx::getInstance()->playActionByName("cell.json", "pulse");
    step(60);
    EXPECT_EQ(100, mover->getPosition().x);
    scene->removeChild(tree, true);
    ActionManagerEx::getInstance()->playActionByName("cell.json", "pulse");
    step(60);  // not running: its actions wait, nothing is freed
    // The test and the scene have both let go of the tree by now, so neither tree nor mover may be
    // used after this call.
    ActionManagerEx::getInstance()->removeActionByName("cell.json");
}

// The second read takes over the manager's entry while the first array lives on through its owner.
// A lookup by name would reach the newest read; searching the layer's own array keeps each layer
// on its own widgets.
TEST_F(TimelineMendTest, ALayerActsOnlyOnTheAnimationsOfItsOwnRead) {
    bool oldGone = false, newGone = false;
    Widget* oldRoot = root;
    TimelineOwner* oldLayer = new TimelineOwner("bag.json", read("ui/bag.json", animationOf(twoNodes("open", false)), oldRoot), &oldGone);
    Widget* newRoot = makeTree();
    scene->addChild(newRoot);
    TimelineOwner* newLayer = new TimelineOwner("bag.json", read("ui/bag.json", animationOf(twoNodes("open", false)), newRoot), &newGone);
    // Each layer plays its own widgets, whatever the latest read is.
    ActionManagerEx::findInArray(oldLayer->array(), "open")->play(recorder("O"), timelineStatusFn());
    EXPECT_EQ(oldRoot, ActionManagerEx::findInArray(oldLayer->array(), "open")->getRootWidget());
    ActionManagerEx::findInArray(newLayer->array(), "open")->play(recorder("N"), timelineStatusFn());
    step(30);
    // The old layer closes after the new one read the layout.
    oldLayer->release();
    EXPECT_TRUE(oldGone);
    // The old layer asked for the removal with its own array, which no longer matched the entry,
    // so the newer read stays registered.
    EXPECT_EQ(newLayer->array(), ActionManagerEx::getInstance()->getActionArray("bag.json"));
    step(30);
    EXPECT_EQ("O0@0 N0@0 N1@60", joined());  // no 2 for the closing layer
    EXPECT_EQ(100, child(newRoot, 1)->getPosition().x);
    ASSERT_NE(nullptr, ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "open"));
    newLayer->release();
    EXPECT_EQ(nullptr, ActionManagerEx::getInstance()->getActionArray("bag.json"));
    // A missing entry and a null array must not count as a match.
    EXPECT_FALSE(ActionManagerEx::getInstance()->removeActionByName("bag.json", nullptr));
}

TEST_F(TimelineMendTest, TheKeyIsCutAtTheLastSlashOrBackslash) {
    read("ui\\main\\bag.json", animationOf(twoNodes("open", false)), root);
    // Folders play no part in the lookup: the last name finds an animation that was read from
    // another folder.
    for (const char* name : {"bag.json", "ui/main/bag.json", "ui\\main\\bag.json", "x\\y/bag.json"}) {
        EXPECT_NE(nullptr, ActionManagerEx::getInstance()->getActionObjectExByName(name, "open")) << name;
    }
    ActionManagerEx::getInstance()->removeActionByName("bag.json");
    EXPECT_EQ(nullptr, ActionManagerEx::getInstance()->getActionObjectExByName("ui\\main\\bag.json", "open"));
}

// The stop handler plays the very object that is being stopped. That play must not take the old
// run for a live one and send another 2, or the handler would be called again and nest without
// end. A nested call would raise deepest above 1.
TEST_F(TimelineMendTest, AStatusHandlerThatReplaysOnStopIsCalledOnce) {
    read("bag.json", animationOf(twoNodes("open", false)), root);
    ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "open");
    TimelineRecorder* r = recorder("A");
    int depth = 0, deepest = 0;
    bool armed = false;  // replays on the first stop only
    r->statusHook = [&](ActionObjectEx* sender, int status) {
        if (!armed || status != kAnimationStop || depth >= 50) return;  // bounded, to see any recursion
        ++depth;
        deepest = std::max(deepest, depth);
        sender->play(r, timelineStatusFn());
        --depth;
    };
    o->play(r, timelineStatusFn());
    step(10);
    armed = true;
    o->stop();
    armed = false;
    EXPECT_EQ(1, deepest);
    EXPECT_EQ("A0@0 A2@10 A0@10", joined());
    // The play made inside the handler outlasts the stop that called it, and its finish counts
    // from there: 10 + 60 = 70.
    EXPECT_TRUE(o->isPlaying());
    step(60);
    EXPECT_EQ("A0@0 A2@10 A0@10 A1@70", joined());
    o->stop();
    o->stop();  // a second stop sends nothing
    EXPECT_EQ("A0@0 A2@10 A0@10 A1@70 A2@70", joined());
}

// The finish handler of a looping animation runs before the replay, so what it does decides what
// follows: no new start after a stop, and no replay for the old callback after a new play.
TEST_F(TimelineMendTest, StopOrANewPlayInTheFinishHandlerWins) {
    read("bag.json", animationOf(twoNodes("spin", true)), root);
    ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "spin");
    // Stop on finish: no replay.
    TimelineRecorder* a = recorder("A");
    a->statusHook = [](ActionObjectEx* sender, int status) {
        if (status == kAnimationFinish) sender->stop();
    };
    o->play(a, timelineStatusFn());
    step(200);
    EXPECT_EQ("A0@0 A1@60 A2@60", joined());
    EXPECT_FALSE(o->isPlaying());

    // A new callback on finish: it takes over, the old one hears no replay.
    log.clear();
    frame = 0;
    TimelineRecorder* b = recorder("B");
    TimelineRecorder* c = recorder("C");
    b->statusHook = [c](ActionObjectEx* sender, int status) {
        if (status == kAnimationFinish) sender->play(c, timelineStatusFn());
    };
    o->play(b, timelineStatusFn());
    step(120);
    // At 60, B hears the finish, then the stop caused by the new play, and C hears its start. At
    // 120, C goes through an ordinary loop change of finish, stop and start.
    EXPECT_EQ("B0@0 B1@60 B2@60 C0@60 C1@120 C2@120 C0@120", joined());
    o->stop();
}

// The handler destroys the object that is calling it, so nothing of the object may be used once
// the handler returns. The layer stops its animations silently, which is why no 2 follows the 1.
TEST_F(TimelineMendTest, AFinishHandlerThatClosesTheLayerEndsTheAnimation) {
    bool gone = false;
    TimelineOwner* layer = new TimelineOwner("bag.json", read("bag.json", animationOf(twoNodes("spin", true)), root), &gone);
    ActionObjectEx* o = ActionManagerEx::findInArray(layer->array(), "spin");
    TimelineRecorder* r = recorder("A");
    r->statusHook = [&layer](ActionObjectEx*, int status) {
        if (status == kAnimationFinish && layer) {
            TimelineOwner* closing = layer;
            layer = nullptr;
            closing->release();  // the dialog closes: its layer and animations go
        }
    };
    r->frameHook = [](ActionObjectEx*, unsigned int) {};
    // Frame 60 lies 360 steps in, so a frame check is still waiting when the layer goes at step
    // 60.
    o->addFrameCallback(60, r, timelineFrameFn());
    o->play(r, timelineStatusFn());
    step(60);
    EXPECT_TRUE(gone);
    EXPECT_EQ("A0@0 A1@60", joined());
    step(300);
    EXPECT_EQ("A0@0 A1@60", joined());
    EXPECT_EQ(nullptr, ActionManagerEx::getInstance()->getActionArray("bag.json"));
}

// The loop flag must be read after the finish handler has run, or clearing it there would come too
// late. The fade ends at 120 without sending a second finish.
TEST_F(TimelineMendTest, ALoopEndedInTheFinishHandlerFinishesOnce) {
    read("bag.json", animationOf(twoNodes("spin", true)), root);
    ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "spin");
    TimelineRecorder* r = recorder("A");
    r->statusHook = [](ActionObjectEx* sender, int status) {
        if (status == kAnimationFinish) sender->setLoop(false);  // "this is the last round"
    };
    o->play(r, timelineStatusFn());
    step(300);
    EXPECT_EQ("A0@0 A1@60", joined());
    EXPECT_FALSE(o->isPlaying());
}

TEST_F(TimelineMendTest, FinishFollowsStartWhenNoNodeHasAnAction) {
    struct Case {
        const char* what;
        std::string object;
        const char* expected;
    };
    // With no node running, nothing else would report the end, so finish follows start in the same
    // frame, and a loop is not replayed because no time would pass between rounds. Tag 7 matches
    // no widget, so in the last case finish comes from the second node: 5 frames of 0.1 s are 30
    // steps.
    const Case cases[] = {
        {"no nodes", R"({"name": "n", "unittime": 0.1})", "A0@0 A1@0"},
        {"no nodes, looping", R"({"name": "n", "loop": true, "unittime": 0.1})", "A0@0 A1@0"},
        {"no widget with the tag", R"({"name": "n", "unittime": 0.1, "actionnodelist": [{"ActionTag": 7,
            "actionframelist": [{"frameid": 0, "positionx": 1}, {"frameid": 10, "positionx": 2}]}]})",
         "A0@0 A1@0"},
        {"no frames", R"({"name": "n", "unittime": 0.1, "actionnodelist": [{"ActionTag": 1}]})", "A0@0 A1@0"},
        {"the second node has the action", R"({"name": "n", "unittime": 0.1, "actionnodelist": [{"ActionTag": 7,
            "actionframelist": [{"frameid": 0, "positionx": 1}]}, {"ActionTag": 2,
            "actionframelist": [{"frameid": 0, "opacity": 0}, {"frameid": 5, "opacity": 9}]}]})",
         "A0@0 A1@30"},
    };
    for (const Case& c : cases) {
        log.clear();
        frame = 0;
        read("bag.json", animationOf(c.object), root);
        ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "n");
        o->play(recorder("A"), timelineStatusFn());
        step(100);
        EXPECT_EQ(c.expected, joined()) << c.what;
    }
}

TEST_F(TimelineMendTest, NegativeUnitTimeCountsAsZeroAndCompletesAtOnce) {
    read("bag.json", animationOf(twoNodes("open", false, "-0.1")), root);
    ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "open");
    EXPECT_EQ(0.0f, o->getUnitTime());
    EXPECT_EQ(0.0f, o->getActionNodes().at(0)->getUnitTime());
    o->addFrameCallback(5, recorder("F"), timelineFrameFn());
    o->play(recorder("A"), timelineStatusFn());
    // With a duration of zero the whole animation falls into one step: the finish is sent, then
    // the call of frame 5, and both nodes reach their end values.
    step();
    EXPECT_EQ("A0@0 A1@1 Ff5@1", joined());
    EXPECT_EQ(100, child(root, 1)->getPosition().x);
    EXPECT_EQ(255, child(root, 2)->getOpacity());
    step(10);
    EXPECT_EQ("A0@0 A1@1 Ff5@1", joined());
}

TEST_F(TimelineMendTest, ResetActionsWithoutATargetDoNothing) {
    // None of these is ever run on a node, so they have no target. They are driven by hand,
    // directly and as copies, and reaching the end without a crash is the check.
    CCSResetAction* resets[] = {CCSResetMoveAction::create(ccp(1, 2)), CCSResetScaleAction::create(2, 3),
                                CCSResetRotationAction::create(4), CCSResetFadeAction::create(5),
                                CCSResetTintAction::create(ccc3(1, 2, 3)), CCSResetAction::create()};
    for (CCSResetAction* reset : resets) {
        reset->update(1.0f);
        reset->execute();
        CCSResetAction* copy = static_cast<CCSResetAction*>(reset->copy());
        ASSERT_NE(nullptr, copy);
        copy->update(1.0f);
        copy->release();
    }
    SUCCEED();
}

TEST_F(TimelineMendTest, PausingFreezesTheFrameChecksWithTheNodes) {
    read("bag.json", animationOf(twoNodes("open", false)), root);
    ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "open");
    // Frame 10 and the finish both need 60 steps of running time: 30 before the pause and 30 after
    // its 300 steps, which makes 360. A frame check that ignored the pause would log Ff10 at 60.
    o->addFrameCallback(10, recorder("F"), timelineFrameFn());
    o->play(recorder("A"), timelineStatusFn());
    step(30);
    o->pause();
    step(300);
    EXPECT_EQ("A0@0", joined());
    EXPECT_NEAR(50, child(root, 1)->getPosition().x, 0.01);
    o->resume();
    step(30);
    EXPECT_EQ("A0@0 A1@360 Ff10@360", joined());
}

TEST_F(TimelineMendTest, AFrameCallbackThatClosesTheLayerEndsTheFrameCalls) {
    // Unit time 0 (not looping): the calls of frames 5 and 10 fall in one step.
    for (const char* unit : {"0.1", "0"}) {
        log.clear();
        frame = 0;
        bool gone = false;
        // The second character of the unit text gives the loop flag: "0.1" has a dot there and
        // loops, while "0" has the terminating zero and does not.
        TimelineOwner* layer =
            new TimelineOwner("bag.json", read("bag.json", animationOf(twoNodes("open", unit[1] != 0, unit)), root), &gone);
        ActionObjectEx* o = ActionManagerEx::findInArray(layer->array(), "open");
        TimelineRecorder* r = recorder("F");
        // The call of frame 5 destroys the object while that of frame 10 is still due, 30 steps
        // later or in the same step. In the same step, the rest of the sequence must notice that
        // its owner has gone.
        r->frameHook = [&layer](ActionObjectEx*, unsigned int index) {
            if (index == 5 && layer) {
                TimelineOwner* closing = layer;
                layer = nullptr;
                closing->release();
            }
        };
        o->addFrameCallback(5, r, timelineFrameFn());
        o->addFrameCallback(10, r, timelineFrameFn());
        o->play();
        step(200);
        EXPECT_TRUE(gone) << unit;
        EXPECT_EQ(std::string("Ff5@") + (unit[1] ? "30" : "1"), joined()) << unit;
    }
}

TEST_F(TimelineMendTest, AnObjectThatOutlivesItsLayerNeverCallsIt) {
    bool gone = false;
    TimelineOwner* layer =
        new TimelineOwner("bag.json", read("bag.json", animationOf(twoNodes("open", true)), root), &gone);
    ActionObjectEx* o = keep(ActionManagerEx::findInArray(layer->array(), "open"));  // a script still holds it
    o->addFrameCallback(10, recorder("F"), timelineFrameFn());
    o->play(recorder("A"), timelineStatusFn());
    step(30);
    layer->release();
    ASSERT_TRUE(gone);
    // The widgets are still in the scene, so playing works, but the silent stop has dropped both
    // the status handler and the frame call. The animation loops and is therefore still playing
    // 200 steps later.
    o->play();
    step(200);
    EXPECT_EQ("A0@0", joined());
    EXPECT_EQ(0u, o->frameCallbackCount());
    EXPECT_TRUE(o->isPlaying());
}
