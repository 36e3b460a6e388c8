// The catalogue stepped frame by frame at 1/60 s: start values on the first
// frame, exact end values on the last, calls on the boundary frames.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/CCCallFunc.h"
#include "engine/actions/CCDelayTime.h"
#include "engine/actions/CCEaseIn.h"
#include "engine/actions/CCEaseInOut.h"
#include "engine/actions/CCEaseOut.h"
#include "engine/actions/CCFadeIn.h"
#include "engine/actions/CCFadeOut.h"
#include "engine/actions/CCFadeTo.h"
#include "engine/actions/CCHide.h"
#include "engine/actions/CCMoveTo.h"
#include "engine/actions/CCRepeat.h"
#include "engine/actions/CCRepeatForever.h"
#include "engine/actions/CCRotateBy.h"
#include "engine/actions/CCRotateTo.h"
#include "engine/actions/CCScaleBy.h"
#include "engine/actions/CCSequence.h"
#include "engine/actions/CCShow.h"
#include "engine/actions/CCSpawn.h"
#include "engine/actions/CCTintTo.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCScheduler.h"
#include "tests/engine/actions/ActionFixture.h"

using namespace engine;

namespace {

// Marks read frame at the moment they fire, so tests that compare whole entries must advance time
// through stepCounting or set frame by hand. Tests with several phases clear fired and reset frame
// between them.
class ActionTimingTest : public vorn_test::ActionFixture {
protected:
    // A call action that records the frame it fired on.
    CCCallFunc* mark(const std::string& name) {
        // The name is copied into the call, but the fixture is captured by pointer, so a mark must
        // not fire after the test has ended.
        return CCCallFunc::create([this, name] { fired.push_back(name + "@" + std::to_string(frame)); });
    }
    void stepCounting(int frames) {
        for (int i = 0; i < frames; ++i) {
            // The counter goes up before the step, so calls made in the first step are recorded as
            // frame 1, not 0.
            ++frame;
            step();
        }
    }
    // Entries have the form name@frame, in firing order, for example A@60.
    std::vector<std::string> fired;
    int frame = 0;
};

// Records every progress value it receives.
class ProgressProbe : public CCActionInterval {
public:
    // The probe only borrows the vector, which has to outlive the running action. The returned
    // object is autoreleased, so running it is what keeps it alive.
    static ProgressProbe* create(float d, std::vector<float>* seen) {
        ProgressProbe* p = new ProgressProbe();
        p->initWithDuration(d);
        p->m_seen = seen;
        p->autorelease();
        return p;
    }
    void update(float t) override { m_seen->push_back(t); }

private:
    std::vector<float>* m_seen = nullptr;
};

TEST_F(ActionTimingTest, IntervalReportsZeroFirstAndExactlyOneLast) {
    std::vector<float> seen;
    node->runAction(ProgressProbe::create(1.0f, &seen));
    // At 1/60 s a one-second action ends on step 60, so after 59 steps it must still be running.
    step(59);
    EXPECT_EQ(1u, node->numberOfRunningActions());
    step(1);
    EXPECT_EQ(0u, node->numberOfRunningActions());
    ASSERT_EQ(60u, seen.size());
    EXPECT_EQ(0.0f, seen.front());
    EXPECT_EQ(1.0f, seen.back());
    // Index 29 is frame 30, and 30/60 gives 0.5. The first frame reports 0, yet its time still
    // counts: otherwise this value would be 29/60 and the action would end a frame late.
    EXPECT_NEAR(0.5f, seen[29], 1e-6);
    // Strict growth rules out a progress value being reported twice, at the start as well as at
    // the end.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << i;
    step(3);
    EXPECT_EQ(60u, seen.size());

    // Shorter than a frame: one step, reporting only the end.
    seen.clear();
    // One millisecond is less than a frame of about 16.7 ms, so the action starts and finishes in
    // the same step and the usual leading 0 is not reported.
    node->runAction(ProgressProbe::create(0.001f, &seen));
    step(2);
    EXPECT_EQ(std::vector<float>{1.0f}, seen);
}

// The action is held as a factory and the node access as functions, so the table can be built
// before any node exists and each row gets its own action.
struct Case {
    const char* name;
    std::function<void(CCNodeRGBA*)> setup;
    std::function<CCAction*()> make;
    std::function<float(CCNodeRGBA*)> read;
    int frames;  // the frame on which it ends
    float first, mid, last;  // after frame 1, frame frames/2, the last frame
};

float posX(CCNodeRGBA* n) { return n->getPositionX(); }
float posY(CCNodeRGBA* n) { return n->getPositionY(); }
float opacity(CCNodeRGBA* n) { return n->getOpacity(); }

// Rows that repeat an action read a different property of it. In the two-part sequence, x has
// reached 10 at frame 30 while y is still 0, which shows that the second part does not start
// early. In the spawn, opacity reaches 0 at frame 30 and stays there while the move goes on to
// frame 60.
TEST_F(ActionTimingTest, CatalogueCasesSteppedFrameByFrame) {
    auto at = [](float x, float y) { return [x, y](CCNodeRGBA* n) { n->setPosition(x, y); }; };
    auto none = [](CCNodeRGBA*) {};
    // Middle values follow from half progress. Ease in gives 100 * 0.5^2 = 25 and ease out 100 *
    // 0.5^(1/2) = 70.7107. Colour and opacity are whole numbers, so 255 - 155 * 0.5 = 177.5 reads
    // as 177, and a half fade as 127. Turning to 270 goes through -45 because -90 is the shorter
    // way, but the last frame sets the requested 270 itself.
    const Case cases[] = {
        {"move to", at(0, 0), [] { return CCMoveTo::create(1, ccp(100, 50)); }, posX, 60, 0, 50, 100},
        {"move by", at(10, 0), [] { return CCMoveBy::create(1, ccp(-30, 0)); }, posX, 60, 10, -5, -20},
        {"scale to", none, [] { return CCScaleTo::create(1, 3); }, [](CCNodeRGBA* n) { return n->getScaleY(); },
         60, 1, 2, 3},
        {"scale by", [](CCNodeRGBA* n) { n->setScale(1.5f); }, [] { return CCScaleBy::create(1, 2); },
         [](CCNodeRGBA* n) { return n->getScaleX(); }, 60, 1.5f, 2.25f, 3},
        {"rotate to, the shorter way", none, [] { return CCRotateTo::create(1, 270); },
         [](CCNodeRGBA* n) { return n->getRotation(); }, 60, 0, -45, 270},
        {"rotate by", [](CCNodeRGBA* n) { n->setRotation(10); }, [] { return CCRotateBy::create(1, 720); },
         [](CCNodeRGBA* n) { return n->getRotation(); }, 60, 10, 370, 730},
        {"tint to", none, [] { return CCTintTo::create(1, 0, 100, 200); },
         [](CCNodeRGBA* n) { return static_cast<float>(n->getColor().g); }, 60, 255, 177, 100},
        {"fade in", none, [] { return CCFadeIn::create(1); }, opacity, 60, 0, 127, 255},
        {"fade out", none, [] { return CCFadeOut::create(1); }, opacity, 60, 255, 127, 0},
        {"fade to from the start opacity", [](CCNodeRGBA* n) { n->setOpacity(155); },
         [] { return CCFadeTo::create(1, 55); }, opacity, 60, 155, 105, 55},
        {"ease in", at(0, 0), [] { return CCEaseIn::create(CCMoveTo::create(1, ccp(100, 0)), 2); }, posX, 60, 0, 25,
         100},
        {"ease out", at(0, 0), [] { return CCEaseOut::create(CCMoveTo::create(1, ccp(100, 0)), 2); }, posX, 60, 0,
         70.7107f, 100},
        {"ease in-out", at(0, 0), [] { return CCEaseInOut::create(CCMoveTo::create(1, ccp(100, 0)), 2); }, posX, 60,
         0, 50, 100},
        {"spawn: the longer part", at(0, 0),
         [] { return CCSpawn::create({CCMoveTo::create(1, ccp(100, 0)), CCFadeTo::create(0.5f, 0)}); }, posX, 60, 0,
         50, 100},
        {"spawn: the shorter part ends half way", at(0, 0),
         [] { return CCSpawn::create({CCMoveTo::create(1, ccp(100, 0)), CCFadeTo::create(0.5f, 0)}); }, opacity, 60,
         255, 0, 0},
        {"repeat twice", at(0, 0), [] { return CCRepeat::create(CCMoveBy::create(0.5f, ccp(10, 0)), 2); }, posX, 60,
         0, 10, 20},
        {"sequence, first part", at(0, 0),
         [] { return CCSequence::create({CCMoveBy::create(0.5f, ccp(10, 0)), CCMoveBy::create(0.5f, ccp(0, 10))}); },
         posX, 60, 0, 10, 10},
        {"sequence, second part", at(0, 0),
         [] { return CCSequence::create({CCMoveBy::create(0.5f, ccp(10, 0)), CCMoveBy::create(0.5f, ccp(0, 10))}); },
         posY, 60, 0, 0, 10},
        {"delay then move", at(0, 0),
         [] { return CCSequence::create({CCDelayTime::create(0.5f), CCMoveBy::create(0.5f, ccp(60, 0))}); }, posX,
         60, 0, 0, 60},
    };
    for (const Case& c : cases) {
        CCNodeRGBA* n = CCNodeRGBA::create();
        scene->addChild(n);
        c.setup(n);
        n->runAction(c.make());
        step(1);
        EXPECT_NEAR(c.first, c.read(n), 1e-3) << c.name << " first";
        // The steps add up as 1 + 29 + 29 + 1 = 60, with readings on frames 1, 30 and 60. The
        // frames value has to be even: 61 would halve to 30 and stop one step short of the end.
        step(c.frames / 2 - 1);
        EXPECT_NEAR(c.mid, c.read(n), 1e-3) << c.name << " mid";
        step(c.frames / 2 - 1);
        EXPECT_EQ(1u, n->numberOfRunningActions()) << c.name << " runs up to its last frame";
        step(1);
        // The end value is compared exactly, unlike the earlier readings, because actions must
        // land on their target with no rounding left over.
        EXPECT_EQ(c.last, c.read(n)) << c.name << " last";
        EXPECT_EQ(0u, n->numberOfRunningActions()) << c.name;
        n->removeFromParent();
    }
}

TEST_F(ActionTimingTest, CallsAfterDelaysFireOnTheBoundaryFrame) {
    // The second delay counts from the end of the first, so B is due at 1 + 2 = 3 s, frame 180. A
    // frame lost at the change between parts would show up as 181.
    node->runAction(CCSequence::create({CCDelayTime::create(1), mark("A"), CCDelayTime::create(2), mark("B")}));
    stepCounting(200);
    EXPECT_EQ((std::vector<std::string>{"A@60", "B@180"}), fired);

    // The same from two-action sequences and from an array.
    fired.clear();
    frame = 0;
    // Nesting pairs builds a different tree from the flat list, yet the calls must fall on the
    // same frames.
    node->runAction(CCSequence::createWithTwoActions(
        CCSequence::createWithTwoActions(CCDelayTime::create(1), mark("A")),
        CCSequence::createWithTwoActions(CCDelayTime::create(2), mark("B"))));
    stepCounting(200);
    EXPECT_EQ((std::vector<std::string>{"A@60", "B@180"}), fired);

    // Leading calls act on the first frame; a call between two delays of 2 s
    // each fires at 120 and 240 frames.
    fired.clear();
    frame = 0;
    node->runAction(CCSequence::create({mark("first"), CCDelayTime::create(2), mark("mid"), CCDelayTime::create(2),
                                        mark("end")}));
    stepCounting(300);
    EXPECT_EQ((std::vector<std::string>{"first@1", "mid@120", "end@240"}), fired);
}

TEST_F(ActionTimingTest, RepeatsFireOnEveryCycleBoundary) {
    CCRepeatForever* forever =
        CCRepeatForever::create(CCSequence::create({CCDelayTime::create(1), mark("tick")}));
    node->runAction(forever);
    // Four cycles of 60 frames end at 240, and the five further frames show that no extra tick
    // slips in. Evenly spaced entries also show that no error builds up from cycle to cycle.
    stepCounting(245);
    EXPECT_EQ((std::vector<std::string>{"tick@60", "tick@120", "tick@180", "tick@240"}), fired);
    EXPECT_FALSE(forever->isDone());
    node->stopAction(forever);
    // Two more cycles would fit in these 120 frames, so an unchanged count proves that the action
    // really stopped.
    stepCounting(120);
    EXPECT_EQ(4u, fired.size());

    fired.clear();
    frame = 0;
    node->runAction(CCRepeat::create(CCSequence::create({CCDelayTime::create(0.5f), mark("r")}), 3));
    // Three cycles of 30 frames end on frame 90, so one frame earlier the repeat must still be
    // running.
    stepCounting(89);
    EXPECT_EQ(1u, node->numberOfRunningActions());
    // This runs to frame 120, where a fourth repetition would have fired.
    stepCounting(31);
    EXPECT_EQ((std::vector<std::string>{"r@30", "r@60", "r@90"}), fired);
    EXPECT_EQ(0u, node->numberOfRunningActions());

    // Instant repetitions all act in one step; zero times does nothing.
    fired.clear();
    frame = 0;
    node->runAction(CCRepeat::create(mark("i"), 3));
    node->runAction(CCRepeat::create(mark("never"), 0));
    stepCounting(2);
    EXPECT_EQ((std::vector<std::string>{"i@1", "i@1", "i@1"}), fired);

    // A script's -1 becomes four billion repetitions: bounded, not a hang.
    int calls = 0;
    LogCapture::start();
    LogCapture::setEcho(false);
    // Instant actions use up no time, so all repetitions would fall into this single step. The
    // work is cut off at 2^20 = 1048576 calls, the rest is logged as skipped, and the action then
    // counts as finished.
    node->runAction(CCRepeat::create(CCCallFunc::create([&] { ++calls; }), 0xFFFFFFFFu));
    step(1);
    EXPECT_EQ(1 << 20, calls);
    EXPECT_TRUE(LogCapture::contains("skipped"));
    LogCapture::stop();
    EXPECT_EQ(0u, node->numberOfRunningActions());
}

TEST_F(ActionTimingTest, LongStepsCatchUpInOrder) {
    // One long frame runs every part that ends within it, in order.
    node->runAction(CCSequence::create({CCDelayTime::create(1), mark("A"), CCDelayTime::create(2), mark("B")}));
    // The director is stepped directly here, which does not touch the counter, so it is set by
    // hand and every mark reads @1.
    frame = 1;
    // Five seconds exceed the 3 s total, so both delays and both calls complete within the one
    // step.
    director->stepFrame(5);
    EXPECT_EQ((std::vector<std::string>{"A@1", "B@1"}), fired);

    // Repeat-forever ends at most one cycle per step (missed cycles dropped).
    fired.clear();
    node->runAction(CCRepeatForever::create(CCSequence::create({CCDelayTime::create(1), mark("t")})));
    // A normal frame first gets the action going, so that the long step meets it in mid-run.
    director->stepFrame(kDt);
    // This step passes the ends of the cycles at 1, 2 and 3 s, but only one tick is recorded.
    director->stepFrame(3.5f);
    EXPECT_EQ((std::vector<std::string>{"t@1"}), fired);
    // Half a second completes a cycle only because about 0.5 s of the current one was kept.
    // Starting over after the long step would leave this cycle unfinished.
    director->stepFrame(0.5f);  // the phase was kept: 0.5 s into a cycle
    EXPECT_EQ(2u, fired.size());
}

TEST_F(ActionTimingTest, TimeScaleAndPauseApply) {
    director->getScheduler()->setTimeScale(2);
    node->runAction(CCSequence::create({CCDelayTime::create(1), mark("A")}));
    // At double speed, 30 frames carry the full second of the delay.
    stepCounting(30);
    EXPECT_EQ((std::vector<std::string>{"A@30"}), fired);
    director->getScheduler()->setTimeScale(1);

    node->runAction(CCMoveBy::create(1, ccp(60, 0)));
    step(10);
    // The position is saved rather than computed, because the check is only that pausing freezes
    // it.
    float x = node->getPositionX();
    director->pause();
    step(10);
    EXPECT_EQ(x, node->getPositionX());
    director->resume();
    // The 10 frames before the pause and these 50 make up the full second, so paused frames must
    // not have counted.
    step(50);
    EXPECT_EQ(60, node->getPositionX());
}

TEST_F(ActionTimingTest, ReversesAndCopies) {
    node->setPosition(5, 5);
    CCMoveBy* move = CCMoveBy::create(0.5f, ccp(10, 20));
    // The reverse is made before the move has run, so it depends only on the offset and not on a
    // start position. 30 frames out and 30 back must return to exactly the same point.
    node->runAction(CCSequence::create({move, move->reverse()}));
    step(60);
    EXPECT_EQ(CCPoint(5, 5), node->getPosition());

    EXPECT_NE(nullptr, dynamic_cast<CCFadeOut*>(CCFadeIn::create(1)->reverse()));
    EXPECT_NE(nullptr, dynamic_cast<CCFadeIn*>(CCFadeOut::create(1)->reverse()));
    EXPECT_NE(nullptr, dynamic_cast<CCHide*>(CCShow::create()->reverse()));
    // A move to an absolute position does not know where it came from, so it has no reverse. One
    // such part is enough to leave a whole sequence without a reverse.
    EXPECT_EQ(nullptr, CCMoveTo::create(1, ccp(0, 0))->reverse());
    EXPECT_EQ(nullptr, CCSequence::create({CCDelayTime::create(1), CCMoveTo::create(1, ccp(0, 0))})->reverse());
    CCEaseIn* eased = CCEaseIn::create(CCMoveBy::create(1, ccp(1, 0)), 4);
    CCEaseIn* back = dynamic_cast<CCEaseIn*>(eased->reverse());
    ASSERT_NE(nullptr, back);
    // The reverse of an ease takes the inverse rate: 1/4 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, back->getRate());

    // A reversed sequence plays its parts' reverses backwards.
    node->setPosition(0, 0);
    node->setScale(1);
    CCSequence* seq = CCSequence::create({CCMoveBy::create(0.5f, ccp(10, 0)), CCScaleBy::create(0.5f, 2)});
    // The scale runs first this time, from 1 to 0.5, while x stays 0. The move by -10 comes after
    // it, which the two checks at frames 30 and 60 tell apart.
    node->runAction(seq->reverse());
    step(30);
    EXPECT_FLOAT_EQ(0.5f, node->getScale());
    EXPECT_EQ(0, node->getPositionX());
    step(30);
    EXPECT_EQ(-10, node->getPositionX());

    // A copy runs on its own.
    CCNodeRGBA* other = CCNodeRGBA::create();
    scene->addChild(other);
    CCSequence* original = CCSequence::create({CCFadeTo::create(0.5f, 0), mark("done")});
    CCSequence* copied = static_cast<CCSequence*>(original->copy());
    node->setOpacity(255);
    node->runAction(original);
    step(15);
    // The copy starts 15 frames after the original, so the two overlap and shared progress would
    // disturb one of them.
    other->runAction(copied);
    // The test owns a reference to the copy and gives it up only after runAction, so the copy is
    // never without a holder.
    copied->release();
    stepCounting(30);
    EXPECT_EQ(0, node->getOpacity());
    EXPECT_EQ(0, other->getOpacity());
    // The mark was copied along with the sequence, so it fires once for each run.
    EXPECT_EQ(2u, fired.size());
}

TEST_F(ActionTimingTest, EaseShapesAtFixedPoints) {
    struct Shape {
        const char* name;
        CCActionEase* ease;
        float t, want;
    };
    // All shapes wrap the same inner action. That works because none of them is run: only the
    // mapping from progress to eased progress is called.
    CCActionInterval* inner = CCDelayTime::create(1);
    const Shape shapes[] = {
        {"in 2 at 0", CCEaseIn::create(inner, 2), 0, 0},
        {"in 2 at 0.5", CCEaseIn::create(inner, 2), 0.5f, 0.25f},
        {"in 3 at 0.5", CCEaseIn::create(inner, 3), 0.5f, 0.125f},
        {"out 2 at 0.25", CCEaseOut::create(inner, 2), 0.25f, 0.5f},
        {"out 2.5 at 1", CCEaseOut::create(inner, 2.5f), 1, 1},
        {"in-out 2 at 0.25", CCEaseInOut::create(inner, 2), 0.25f, 0.125f},
        {"in-out 2 at 0.75", CCEaseInOut::create(inner, 2), 0.75f, 0.875f},
        {"in 0.3 at 0.5", CCEaseIn::create(inner, 0.3f), 0.5f, std::pow(0.5f, 0.3f)},
    };
    // In-out applies the power to each half separately. With rate 2, 0.25 gives 0.5 * 0.5^2 =
    // 0.125, and 0.75 mirrors it as 1 - 0.125 = 0.875. Ease out uses the inverse power, so
    // 0.25^(1/2) = 0.5.
    for (const Shape& s : shapes) EXPECT_NEAR(s.want, s.ease->ease(s.t), 1e-6) << s.name;

    LogCapture::start();
    LogCapture::setEcho(false);
    CCEaseIn* bad = CCEaseIn::create(inner, std::nanf(""));
    EXPECT_FLOAT_EQ(1, bad->getRate());
    // With rate 1 the curve is a straight line, so progress comes back unchanged.
    EXPECT_FLOAT_EQ(0.3f, bad->ease(0.3f));
    EXPECT_TRUE(LogCapture::contains("taken as 1"));
    LogCapture::stop();
}

TEST_F(ActionTimingTest, RefusedCompositions) {
    LogCapture::start();
    LogCapture::setEcho(false);
    EXPECT_EQ(nullptr, CCSequence::create(std::vector<CCFiniteTimeAction*>{}));
    // A single null part makes the whole sequence fail rather than being left out.
    EXPECT_EQ(nullptr, CCSequence::create({CCDelayTime::create(1), nullptr}));
    EXPECT_EQ(nullptr, CCSpawn::create(std::vector<CCFiniteTimeAction*>{}));
    EXPECT_EQ(nullptr, CCRepeat::create(nullptr, 2));
    EXPECT_EQ(nullptr, CCRepeatForever::create(nullptr));
    EXPECT_EQ(nullptr, CCEaseIn::create(nullptr, 2));
    EXPECT_TRUE(LogCapture::contains("CCSequence: no actions"));
    LogCapture::stop();
    // A sequence of one.
    node->runAction(CCSequence::create({mark("only")}));
    stepCounting(1);
    EXPECT_EQ((std::vector<std::string>{"only@1"}), fired);
    // Negative and non-finite durations are 0.
    EXPECT_EQ(0, CCDelayTime::create(-3)->getDuration());
    // NaN compares unequal to everything, so this check would fail if the value were stored as
    // given.
    EXPECT_EQ(0, CCDelayTime::create(std::nanf(""))->getDuration());
}

}  // namespace
