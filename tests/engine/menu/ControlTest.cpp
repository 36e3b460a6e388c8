// Controls and the control button: control events from touches (touch-down,
// drags across the edge, touch-up inside and outside, cancel), target-action
// pairs per event set, removal during a call, titles per state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/control/CCControlButton.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/label/CCLabelTTF.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

// Records what the control sends, in call order. The two optional pointers let a handler change
// the button's tree or its target list while the event is still being sent.
class ControlEventLog : public CCObject {
public:
    void onEvent(CCObject* sender, unsigned int event) {
        events.push_back(event);
        this->sender = sender;
        // The event is stored first, so the log counts this call even when the handler takes the
        // button out of the scene.
        if (removeOnEvent) removeOnEvent->removeFromParentAndCleanup(true);
        // A null action with all mask bits set matches each pair of this target, whatever its
        // event, so one call drops them all.
        if (unregisterOnEvent)
            unregisterOnEvent->removeTargetWithActionForControlEvents(this, nullptr, 0xffffffffu);
    }
    // Writes to its own list, so a test can tell which of two registered pairs was called.
    void other(CCObject*, unsigned int event) { otherEvents.push_back(event); }
    std::vector<unsigned int> events, otherEvents;
    CCObject* sender = nullptr;
    CCNode* removeOnEvent = nullptr;
    CCControl* unregisterOnEvent = nullptr;
};

class ControlButtonTest : public vorn_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        log = new ControlEventLog();
        button = CCControlButton::create("OK", "", 20);
        ASSERT_NE(nullptr, button);
        button->setPreferredSize(CCSize(100, 40));
        button->setPosition(CCPoint(300, 300));  // anchor in the middle: x 250..350, y 280..320
        // The mask sets the nine lowest bits, which cover the events expected in these tests, so
        // this single pair hears each of them.
        button->addTargetWithActionForControlEvents(log, VORN_CONTROL(ControlEventLog::onEvent), 0x1ffu);
        scene->addChild(button);
        step();
    }
    void TearDown() override {
        // The reference from new belongs to the fixture and is given back here. The button comes
        // from create and is held by the scene, so it gets no release.
        log->release();
        SceneFixture::TearDown();
    }
    // Always uses touch id 1, so successive calls continue the same touch from its beginning to
    // its end.
    void touch(CCTouchPhase phase, float x, float y) { director->getTouchDispatcher()->injectTouch(phase, 1, x, y); }

    ControlEventLog* log = nullptr;
    CCControlButton* button = nullptr;
};

TEST_F(ControlButtonTest, TouchesBecomeControlEvents) {
    struct Step {
        CCTouchPhase phase;
        float x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<unsigned int> events;
    };
    // Exit and enter are sent once, on crossing the edge. In "drag out and release" x goes 300,
    // 310, 500, 510 against an area of 250..350: inside, then exit, then outside, then up outside.
    // A touch that began at (100, 100) is never claimed, so ending it on the button sends nothing.
    const Case cases[] = {
        {"tap", {{CCTOUCHBEGAN, 300, 300}, {CCTOUCHENDED, 300, 300}},
         {CCControlEventTouchDown, CCControlEventTouchUpInside}},
        {"drag out and release",
         {{CCTOUCHBEGAN, 300, 300}, {CCTOUCHMOVED, 310, 300}, {CCTOUCHMOVED, 500, 300}, {CCTOUCHMOVED, 510, 300},
          {CCTOUCHENDED, 510, 300}},
         {CCControlEventTouchDown, CCControlEventTouchDragInside, CCControlEventTouchDragExit,
          CCControlEventTouchDragOutside, CCControlEventTouchUpOutside}},
        {"drag out and back",
         {{CCTOUCHBEGAN, 300, 300}, {CCTOUCHMOVED, 500, 300}, {CCTOUCHMOVED, 300, 300}, {CCTOUCHENDED, 300, 300}},
         {CCControlEventTouchDown, CCControlEventTouchDragExit, CCControlEventTouchDragEnter,
          CCControlEventTouchUpInside}},
        {"cancel", {{CCTOUCHBEGAN, 300, 300}, {CCTOUCHCANCELLED, 300, 300}},
         {CCControlEventTouchDown, CCControlEventTouchCancel}},
        {"outside", {{CCTOUCHBEGAN, 100, 100}, {CCTOUCHENDED, 300, 300}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The button and the log are shared by all cases, so old events have to go before the next
        // sequence.
        log->events.clear();
        for (const Step& s : c.steps) touch(s.phase, s.x, s.y);
        EXPECT_EQ(c.events, log->events);
        // However the touch ended, the button must be back at rest, or the next case would start
        // from a leftover state.
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_FALSE(button->isPushed());
    }
    // Pins the number itself, because scripts receive the event as a plain number and compare or
    // print it.
    EXPECT_EQ(32, CCControlEventTouchUpInside);
    // The last case sends no event, so this is still the sender stored by the cancel case.
    EXPECT_EQ(button, log->sender);
}

TEST_F(ControlButtonTest, ADisabledButtonClaimsNothingAndShowsItsDisabledTitle) {
    button->setTitleForState("no", CCControlStateDisabled);
    button->setEnabled(false);
    // The label changes as soon as the state does, with no frame in between.
    EXPECT_EQ("no", std::string(button->getTitleLabel()->getString()));
    touch(CCTOUCHBEGAN, 300, 300);
    touch(CCTOUCHENDED, 300, 300);
    EXPECT_TRUE(log->events.empty());
    button->setEnabled(true);
    // The title given at creation serves the enabled state and comes back, as the disabled title
    // did not overwrite it.
    EXPECT_EQ("OK", std::string(button->getTitleLabel()->getString()));
}

TEST_F(ControlButtonTest, PairsAreRegisteredPerEventAndRemovedByTargetOrAction) {
    ControlEventLog other;
    // One call with two bits registers the pair under both events. Touch-up inside then counts 2,
    // the fixture's pair and this one, while touch-down stays at 1.
    button->addTargetWithActionForControlEvents(&other, VORN_CONTROL(ControlEventLog::other),
                                                CCControlEventTouchUpInside | CCControlEventTouchCancel);
    EXPECT_EQ(2u, button->targetCountForControlEvent(CCControlEventTouchUpInside));
    EXPECT_EQ(1u, button->targetCountForControlEvent(CCControlEventTouchDown));
    touch(CCTOUCHBEGAN, 300, 300);
    touch(CCTOUCHENDED, 300, 300);
    // The tap also sent touch-down, but that went only to the fixture's log.
    EXPECT_EQ(std::vector<unsigned int>{CCControlEventTouchUpInside}, other.otherEvents);
    // Only the events in the mask are affected: touch-up inside falls from 2 to 1, and the cancel
    // pair stays.
    button->removeTargetWithActionForControlEvents(&other, VORN_CONTROL(ControlEventLog::other),
                                                   CCControlEventTouchUpInside);
    EXPECT_EQ(1u, button->targetCountForControlEvent(CCControlEventTouchUpInside));
    EXPECT_EQ(2u, button->targetCountForControlEvent(CCControlEventTouchCancel));
    // A null action stands for any action of this target, so its cancel pair goes and the
    // fixture's remains.
    button->removeTargetWithActionForControlEvents(&other, nullptr, 0xffffffffu);
    EXPECT_EQ(1u, button->targetCountForControlEvent(CCControlEventTouchCancel));
    // With the target null as well, the event loses its pairs whoever registered them, here the
    // last one.
    button->removeTargetWithActionForControlEvents(nullptr, nullptr, CCControlEventTouchCancel);
    EXPECT_EQ(0u, button->targetCountForControlEvent(CCControlEventTouchCancel));
}

// The handler changes the target list during touch-down and the scene during touch-up, both within
// one touch sequence.
TEST_F(ControlButtonTest, AHandlerThatRemovesTheButtonOrItselfDuringACallIsSafe) {
    ControlEventLog later;
    button->addTargetWithActionForControlEvents(&later, VORN_CONTROL(ControlEventLog::other),
                                                CCControlEventTouchUpInside);
    log->unregisterOnEvent = button;  // drops its own pair at touch-down
    touch(CCTOUCHBEGAN, 300, 300);
    EXPECT_EQ(1u, log->events.size());
    EXPECT_EQ(0u, button->targetCountForControlEvent(CCControlEventTouchDown));
    // The log's pairs all went at touch-down, so removing this one leaves touch-up inside empty.
    // Registering the log again below makes it the only receiver when the touch ends.
    button->removeTargetWithActionForControlEvents(&later, nullptr, CCControlEventTouchUpInside);
    log->unregisterOnEvent = nullptr;
    log->removeOnEvent = button;
    button->addTargetWithActionForControlEvents(log, VORN_CONTROL(ControlEventLog::onEvent),
                                                CCControlEventTouchUpInside);
    touch(CCTOUCHENDED, 300, 300);
    // One event from touch-down and one from touch-up, the latter recorded just before the handler
    // removed the button.
    EXPECT_EQ(2u, log->events.size());
    EXPECT_EQ(0u, scene->getChildrenCount());
    // A frame has to run normally after the button has left the scene.
    step();
}

}  // namespace
