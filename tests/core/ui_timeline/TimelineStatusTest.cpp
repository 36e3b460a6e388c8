// The core's timeline animations stepped frame by frame: status order,
// replays, loops, frame callbacks and the reset to the first key frame.
#include "core/ui/CCSResetAction.h"
#include "engine/actions/CCRepeatForever.h"
#include "engine/actions/CCSequence.h"
#include "engine/timeline/ActionFrame.h"
#include "engine/timeline/PausableAction.h"
#include "tests/core/ui_timeline/UiTimelineFixture.h"

using namespace engine;

namespace {

// These tests pin down the normal behaviour: which status codes come in which step, when frame
// calls fall, and what a replay does to the widgets. The status codes are 0 for start, 1 for
// finish and 2 for stop.
class TimelineStatusTest : public vorn_test::UiTimelineFixture {};

using vorn_test::TimelineRecorder;
using vorn_test::timelineFrameFn;
using vorn_test::timelineStatusFn;

}  // namespace

// Finish belongs to the first node, not to the longest one. The move takes 60 steps and the fade
// 120, so at 60 the fade is about halfway, and its own end at 120 adds nothing to the log.
TEST_F(TimelineStatusTest, StartThenFinishWhenTheFirstNodeEndsWhileOthersRun) {
    read("ui/bag.json", animationOf(twoNodes("open", false)), root);
    ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "open");
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(root, o->getRootWidget());
    ActionManagerEx::getInstance()->playActionByName("bag.json", "open", recorder("A"), timelineStatusFn());
    EXPECT_EQ("A0@0", joined());
    step(59);
    EXPECT_EQ("A0@0", joined());
    step();
    EXPECT_EQ("A0@0 A1@60", joined());
    EXPECT_EQ(100, child(root, 1)->getPosition().x);
    EXPECT_GT(255, child(root, 2)->getOpacity());  // the second node still runs
    step(200);
    EXPECT_EQ("A0@0 A1@60", joined());
    EXPECT_EQ(255, child(root, 2)->getOpacity());
}

// The previous callback must hear its stop before the new one hears its start. The finish then
// counts from the second play: 30 + 60 = 90.
TEST_F(TimelineStatusTest, PlayingWhilePlayingSendsStopToThePreviousCallbackThenStart) {
    read("bag.json", animationOf(twoNodes("open", false)), root);
    ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "open");
    o->play(recorder("A"), timelineStatusFn());
    step(30);
    o->play(recorder("B"), timelineStatusFn());
    EXPECT_EQ("A0@0 A2@30 B0@30", joined());
    step(60);
    EXPECT_EQ("A0@0 A2@30 B0@30 B1@90", joined());
}

TEST_F(TimelineStatusTest, ALoopingAnimationSendsFinishStopStartAtEveryCycle) {
    read("bag.json", animationOf(twoNodes("spin", true)), root);
    ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "spin");
    o->play(recorder("A"), timelineStatusFn());
    step(180);
    // A cycle lasts 60 steps, the length of the first node, although the fade would need 120; the
    // replay cuts the fade off. All three calls of a cycle change carry the same frame number.
    EXPECT_EQ("A0@0 A1@60 A2@60 A0@60 A1@120 A2@120 A0@120 A1@180 A2@180 A0@180", joined());
    EXPECT_TRUE(o->isPlaying());
    o->stop();
    step(100);
    EXPECT_EQ("A0@0 A1@60 A2@60 A0@60 A1@120 A2@120 A0@120 A1@180 A2@180 A0@180 A2@180", joined());
}

TEST_F(TimelineStatusTest, FrameCallbacksAfterOneAndThreeSecondsAndEveryFiveWhenLooping) {
    // Frames 10 and 30, unit 0.1 s, last frame 50: delays of 1 s, 2 s, 2 s.
    const char* node = R"({"ActionTag": 1, "actionframelist": [{"frameid": 0, "positionx": 0}, {"frameid": 50, "positionx": 50}]})";
    for (bool loop : {false, true}) {
        log.clear();
        frame = 0;
        std::string object = std::string(R"({"name": "f", "unittime": 0.1, "loop": )") + (loop ? "true" : "false") +
                             R"(, "actionnodelist": [)" + node + "]}";
        read("bag.json", animationOf(object), root);
        ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "f");
        TimelineRecorder* r = recorder("F");
        EXPECT_FALSE(o->addFrameCallback(0, r, timelineFrameFn()));  // frame 0 is refused
        EXPECT_FALSE(o->addFrameCallback(5, nullptr, timelineFrameFn()));
        EXPECT_FALSE(o->addFrameCallback(5, r, nullptr));
        // Added in reverse on purpose: the sequence has to come out in frame order, whatever the
        // order of the additions.
        EXPECT_TRUE(o->addFrameCallback(30, r, timelineFrameFn()));
        EXPECT_TRUE(o->addFrameCallback(10, r, timelineFrameFn()));
        EXPECT_EQ(2u, o->frameCallbackCount());
        o->play();
        ASSERT_NE(nullptr, o->getFrameCheckAction());
        // The checks run inside a pausable wrapper, and when looping a repeat sits between the
        // wrapper and the sequence. The casts must follow that nesting, so a change to it breaks
        // this test first.
        CCAction* body = static_cast<PausableAction*>(o->getFrameCheckAction())->getInnerAction();
        if (loop) body = static_cast<CCRepeatForever*>(body)->getInnerAction();
        std::string durations;
        for (CCFiniteTimeAction* part : static_cast<CCSequence*>(body)->getActions()) {
            // Three characters are enough here: 2.0 becomes "2.000000" and is cut to "2.0".
            durations += (durations.empty() ? "" : " ") + std::to_string(part->getDuration()).substr(0, 3);
        }
        EXPECT_EQ("1.0 0.0 2.0 0.0 2.0", durations);  // delay, call of 10, delay, call of 30, delay to 50
        // One round takes 5 s or 300 steps, because the last delay fills up to frame 50. Looping,
        // the call of frame 10 therefore comes at 60, 360 and 660, and that of frame 30 at 180 and
        // 480, with the next one due at 780, after the end.
        step(700);
        if (!loop) {
            EXPECT_EQ("Ff10@60 Ff30@180", joined());
        } else {
            EXPECT_EQ("Ff10@60 Ff30@180 Ff10@360 Ff30@480 Ff10@660", joined());
        }
        EXPECT_EQ("f", r->lastName);
        o->stop();
    }
}

// The animation loops, so the call of frame 5 would come round again within the 300 steps.
// Clearing must therefore take down the running check action as well as the stored callbacks.
TEST_F(TimelineStatusTest, ClearingFrameCallbacksStopsTheFrameChecks) {
    read("bag.json", animationOf(twoNodes("open", true)), root);
    ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "open");
    o->addFrameCallback(5, recorder("F"), timelineFrameFn());
    o->play();
    step(30);
    EXPECT_EQ("Ff5@30", joined());
    o->clearFrameCallback();
    EXPECT_EQ(nullptr, o->getFrameCheckAction());
    EXPECT_EQ(0u, o->frameCallbackCount());
    step(300);
    EXPECT_EQ("Ff5@30", joined());
}

TEST_F(TimelineStatusTest, AReplayPutsTheWidgetBackAtItsFirstKeyFrameBeforeItMoves) {
    read("bag.json", animationOf(twoNodes("open", false)), root);
    ActionObjectEx* o = ActionManagerEx::getInstance()->getActionObjectExByName("bag.json", "open");
    Widget* mover = child(root, 1);
    o->play();
    step(90);
    EXPECT_EQ(100, mover->getPosition().x);
    o->play();
    EXPECT_EQ(0, mover->getPosition().x);  // frame 0 at once
    // 42 is neither end of the move, so the 0 expected after the step can only come from putting
    // the widget back.
    mover->setPosition(ccp(42, 0));  // moved by something else in between
    step();  // the reset action acts on the first step, before the move
    EXPECT_EQ(0, mover->getPosition().x);
    step(59);
    EXPECT_EQ(100, mover->getPosition().x);
}

TEST_F(TimelineStatusTest, EachKeyFrameKindGivesItsResetAction) {
    ActionMoveFrame* move = ActionMoveFrame::create();
    move->setPosition(ccp(3, 4));
    ActionScaleFrame* scale = ActionScaleFrame::create();
    scale->setScaleX(2);
    scale->setScaleY(5);
    ActionRotationFrame* rotation = ActionRotationFrame::create();
    rotation->setRotation(33);
    ActionFadeFrame* fade = ActionFadeFrame::create();
    fade->setOpacity(77);
    ActionTintFrame* tint = ActionTintFrame::create();
    tint->setColor(ccc3(1, 2, 3));
    Widget* w = child(root, 2);
    // Each reset sets a different property of the same widget, so all five can run at once and a
    // single step shows the result of each.
    for (ActionFrame* f : std::vector<ActionFrame*>{move, scale, rotation, fade, tint}) {
        CCSResetAction* reset = CCSResetAction::createForFrame(f);
        ASSERT_NE(nullptr, reset);
        EXPECT_EQ(0.0f, reset->getDuration());
        w->runAction(reset);
    }
    step();
    EXPECT_EQ(3, w->getPosition().x);
    EXPECT_EQ(4, w->getPosition().y);
    EXPECT_EQ(2, w->getScaleX());
    EXPECT_EQ(5, w->getScaleY());
    EXPECT_EQ(33, w->getRotation());
    EXPECT_EQ(77, w->getOpacity());
    EXPECT_EQ(3, w->getColor().b);
    // A plain frame without a kind has nothing to reset, so it gives null just as a null frame
    // does.
    EXPECT_EQ(nullptr, CCSResetAction::createForFrame(ActionFrame::create()));
    EXPECT_EQ(nullptr, CCSResetAction::createForFrame(nullptr));
}
