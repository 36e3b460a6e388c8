// Widgets in a touch group, with touches injected through the director's
// touch dispatcher: the event sequences of a tap, a drag out and back and a
// cancel, the child-touch hook, the listener families, and listeners that
// remove their widget, the tree or the layer during their own event.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCTouch.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/gui/Layout.h"
#include "engine/gui/TouchGroup.h"
#include "engine/gui/Widget.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

// Records the touch and click events of the widgets it listens to and can
// run code inside an event.
class GuiEventJournal : public CCObject {
public:
    void onTouch(CCObject* sender, TouchEventType type) {
        // The event type is the index, so the names must stay in the order of the enum's values, 0
        // to 3.
        static const char* const kinds[] = {"began", "moved", "ended", "canceled"};
        Widget* w = static_cast<Widget*>(sender);
        // The line is written before the inside code runs, so an event is on record even when that
        // code removes the widget.
        lines.push_back(w->getName() + std::string(":") + kinds[type]);
        if (inside) inside(w, kinds[type]);
    }
    void onClick(CCObject* sender) {
        Widget* w = static_cast<Widget*>(sender);
        lines.push_back(w->getName() + std::string(":click"));
        if (inside) inside(w, "click");
    }
    void listen(Widget* w) {
        // Touch and click are two separate registrations, and replacing or clearing one leaves the
        // other in place.
        w->addTouchEventListener(this, toucheventselector(GuiEventJournal::onTouch));
        w->addClickEventListener(this, clickeventselector(GuiEventJournal::onClick));
    }
    std::vector<std::string> lines;
    // Empty unless a test sets it, and calling an empty function would throw, hence the check
    // before each call.
    std::function<void(Widget*, const std::string&)> inside;
};

// A panel that records what its descendants report to the child hook.
class HookPanel : public Layout {
public:
    static HookPanel* create() {
        HookPanel* p = new HookPanel();
        // init runs before the object is handed to the pool. The caller gets no reference of its
        // own, so the panel has to be added to a parent to outlive the pool.
        return autoreleasedIf(p, p->init());
    }
    void checkChildInfo(int phase, Widget* sender, const CCPoint& point) override {
        // The phase is 0 for began, 1 for moved, 2 for ended and 3 for cancelled. Only x is kept,
        // cut to a whole number, so a move to (300, 200) reads 1:button@300.
        hooks.push_back(std::to_string(phase) + ":" + sender->getName() + "@" +
                        std::to_string(static_cast<int>(point.x)));
        // The base still gets the call, so recording does not take the place of the panel's usual
        // handling.
        Layout::checkChildInfo(phase, sender, point);
    }
    std::vector<std::string> hooks;
};

// A widget that counts its press-state hooks.
class StateWidget : public Widget {
public:
    static StateWidget* create() {
        StateWidget* w = new StateWidget();
        return autoreleasedIf(w, w->init());
    }
    // The three hooks record the change and do not call the base.
    void onPressStateChangedToNormal() override { states.push_back("normal"); }
    void onPressStateChangedToPressed() override { states.push_back("pressed"); }
    void onPressStateChangedToDisabled() override { states.push_back("disabled"); }
    // As containers do: the cancel's location is read from the touch.
    void onTouchCancelled(CCTouch* touch, CCEvent* event) override {
        // The location is copied out because the touch may not outlast the call. The removal cases
        // read the copy to check that a cancel still brings a usable touch.
        cancelledAt = touch->getLocation();
        Widget::onTouchCancelled(touch, event);
    }
    std::vector<std::string> states;
    CCPoint cancelledAt;
};

typedef std::vector<std::string> Lines;

class GuiTouchTest : public vorn_test::SceneFixture {
protected:
    void SetUp() override {
        // The base comes first because it makes the scene that the group is added to.
        SceneFixture::SetUp();
        group = TouchGroup::create();
        scene->addChild(group);
        panel = HookPanel::create();
        panel->setName("panel");
        panel->setSize(CCSize(400, 400));
        group->addWidget(panel);
        button = StateWidget::create();
        button->setName("button");
        button->setSize(CCSize(100, 50));
        button->setPosition(CCPoint(200, 200));  // anchor at the centre: 150..250 x 175..225
        button->setTouchEnabled(true);
        panel->addChild(button);
        journal.listen(button);
        step();  // the tree holds the only references from here on
        // Hook calls made while the tree was being built are dropped, so a test sees only the
        // changes its own touches cause.
        button->states.clear();
    }
    void TearDown() override {
        // The function may refer to locals of a test that has already returned, so it is cleared
        // before the scene goes, when events could still be sent.
        journal.inside = nullptr;
        SceneFixture::TearDown();
    }
    // The finger's id comes last here so that it can be left out, while the dispatcher takes it
    // before the coordinates.
    void inject(CCTouchPhase phase, float x, float y, int id = 1) {
        director->getTouchDispatcher()->injectTouch(phase, id, x, y);
    }

    // Plain pointers that own nothing. After a test removes part of the tree they are usable only
    // until the next frame.
    TouchGroup* group = nullptr;
    HookPanel* panel = nullptr;
    StateWidget* button = nullptr;
    // A member rather than a local, so the listener the button points to is still there while
    // TearDown takes the tree apart.
    GuiEventJournal journal;
};

TEST_F(GuiTouchTest, TapSendsBeganEndedThenClick) {
    inject(CCTOUCHBEGAN, 200, 200);
    EXPECT_TRUE(button->isFocused());
    EXPECT_TRUE(button->isHit());
    EXPECT_EQ(BRIGHT_HIGHLIGHT, button->getBrightStyle());
    // The group remembers the widget by the finger's id from began until the touch is over; after
    // the release the same question gives null.
    EXPECT_EQ(button, group->getTouchedWidget(1));
    inject(CCTOUCHENDED, 201, 199);
    EXPECT_EQ((Lines{"button:began", "button:ended", "button:click"}), journal.lines);
    EXPECT_EQ((Lines{"pressed", "normal"}), button->states);
    EXPECT_FALSE(button->isFocused());
    EXPECT_FALSE(button->isHit());
    // The start and end positions outlive the touch, so a listener or a later caller can still
    // compare them.
    EXPECT_EQ(CCPoint(200, 200), button->getTouchStartPos());
    EXPECT_EQ(CCPoint(201, 199), button->getTouchEndPos());
    EXPECT_EQ(nullptr, group->getTouchedWidget(1));
    // The panel hears of both phases although it takes no touches itself. The click adds no entry.
    EXPECT_EQ((Lines{"0:button@200", "2:button@201"}), panel->hooks);
}

TEST_F(GuiTouchTest, DragOutAndBackMovesTheHighlightAndStillClicks) {
    inject(CCTOUCHBEGAN, 200, 200);
    // The button ends at x = 250. The move is still sent to it, because the widget that took the
    // touch keeps it wherever the finger goes.
    inject(CCTOUCHMOVED, 300, 200);  // outside
    EXPECT_FALSE(button->isFocused());
    EXPECT_EQ(BRIGHT_NORMAL, button->getBrightStyle());
    inject(CCTOUCHMOVED, 220, 210);  // back inside
    EXPECT_TRUE(button->isFocused());
    EXPECT_EQ(BRIGHT_HIGHLIGHT, button->getBrightStyle());
    EXPECT_EQ(CCPoint(220, 210), button->getTouchMovePos());
    inject(CCTOUCHENDED, 220, 210);
    EXPECT_EQ((Lines{"button:began", "button:moved", "button:moved", "button:ended", "button:click"}),
              journal.lines);
    // The highlight follows the finger, one change for each crossing of the edge, and the release
    // ends it.
    EXPECT_EQ((Lines{"pressed", "normal", "pressed", "normal"}), button->states);
    EXPECT_EQ((Lines{"0:button@200", "1:button@300", "1:button@220", "2:button@220"}), panel->hooks);
}

TEST_F(GuiTouchTest, ReleaseOutsideIsCanceledWithoutClick) {
    inject(CCTOUCHBEGAN, 200, 200);
    inject(CCTOUCHMOVED, 300, 200);
    // The finger lifts normally, but outside the button, so the listener is told canceled instead
    // of ended and no click follows.
    inject(CCTOUCHENDED, 300, 200);
    EXPECT_EQ((Lines{"button:began", "button:moved", "button:canceled"}), journal.lines);
}

TEST_F(GuiTouchTest, CancelSendsCanceled) {
    inject(CCTOUCHBEGAN, 200, 200);
    inject(CCTOUCHCANCELLED, 200, 200);
    EXPECT_EQ((Lines{"button:began", "button:canceled"}), journal.lines);
    EXPECT_FALSE(button->isFocused());
    // The panel can tell a real cancel, phase 3, from other endings by the number alone.
    EXPECT_EQ((Lines{"0:button@200", "3:button@200"}), panel->hooks);
}

TEST_F(GuiTouchTest, FocusTakenAwayDuringTheTouchMeansNoClick) {
    journal.inside = [](Widget* w, const std::string& kind) {
        // The listener runs after the move has set the focus, so what it takes away stays away
        // until the next move.
        if (kind == "moved") w->setFocused(false);  // as a scrolling container does
    };
    inject(CCTOUCHBEGAN, 200, 200);
    inject(CCTOUCHMOVED, 201, 200);
    // The point (201, 200) is well inside the button. The release goes by the focus and not by the
    // position, so this counts as canceled.
    inject(CCTOUCHENDED, 201, 200);  // inside, but without the focus
    EXPECT_EQ((Lines{"button:began", "button:moved", "button:canceled"}), journal.lines);
}

TEST_F(GuiTouchTest, TopmostTouchableWidgetTakesTheTouch) {
    StateWidget* over = StateWidget::create();
    over->setName("over");
    over->setSize(CCSize(40, 40));
    over->setPosition(CCPoint(200, 200));
    over->setTouchEnabled(true);
    journal.listen(over);
    // The order numbers put this widget above the button and the silent one above both. It covers
    // 180..220 on each axis.
    panel->addChild(over, 1);
    StateWidget* silent = StateWidget::create();  // on top, but takes no touches
    silent->setName("silent");
    silent->setSize(CCSize(400, 400));
    silent->setPosition(CCPoint(200, 200));
    // This one covers the whole panel from 0 to 400 but was not enabled for touches, so the search
    // goes through it.
    panel->addChild(silent, 2);
    inject(CCTOUCHBEGAN, 200, 200);
    inject(CCTOUCHENDED, 200, 200);
    inject(CCTOUCHBEGAN, 160, 200);  // outside `over`, inside `button`
    inject(CCTOUCHENDED, 160, 200);
    // Hiding the upper widget uncovers the button at the same point.
    over->setVisible(false);
    inject(CCTOUCHBEGAN, 200, 200, 2);
    inject(CCTOUCHENDED, 200, 200, 2);
    // With the button disabled as well, what remains under the point is the panel, which takes no
    // touches, so the third touch leaves no line.
    button->setEnabled(false);
    inject(CCTOUCHBEGAN, 200, 200, 3);
    inject(CCTOUCHENDED, 200, 200, 3);
    EXPECT_EQ((Lines{"over:began", "over:ended", "over:click", "button:began", "button:ended", "button:click",
                     "button:began", "button:ended", "button:click"}),
              journal.lines);
}

TEST_F(GuiTouchTest, UnclaimedTouchGoesOnToLowerDelegates) {
    EXPECT_TRUE(group->findTouchTarget(CCPoint(200, 200)) == button);
    // The point is inside the panel, which is not enabled for touches, so the answer is null and
    // the group does not take the touch below.
    EXPECT_EQ(nullptr, group->findTouchTarget(CCPoint(10, 10)));
    inject(CCTOUCHBEGAN, 10, 10);
    inject(CCTOUCHENDED, 10, 10);
    EXPECT_TRUE(journal.lines.empty());
    EXPECT_EQ(nullptr, group->getTouchedWidget(1));
}

TEST_F(GuiTouchTest, TwoFingersOnTwoWidgetsEachKeepTheirOwn) {
    StateWidget* other = StateWidget::create();
    other->setName("other");
    other->setSize(CCSize(50, 50));
    other->setPosition(CCPoint(50, 50));
    other->setTouchEnabled(true);
    journal.listen(other);
    panel->addChild(other);
    // The other widget covers 25..75 on each axis, clear of the button, so each finger finds its
    // own target.
    inject(CCTOUCHBEGAN, 200, 200, 1);
    inject(CCTOUCHBEGAN, 50, 50, 2);
    EXPECT_EQ(button, group->getTouchedWidget(1));
    EXPECT_EQ(other, group->getTouchedWidget(2));
    inject(CCTOUCHMOVED, 300, 300, 1);  // finger 1 leaves the button
    // Finger 2 finishes while finger 1 is still down. Its click, and the cancel for finger 1
    // afterwards, show that ending one touch leaves the other's record alone.
    inject(CCTOUCHENDED, 55, 55, 2);
    inject(CCTOUCHENDED, 300, 300, 1);
    EXPECT_EQ((Lines{"button:began", "other:began", "button:moved", "other:ended", "other:click", "button:canceled"}),
              journal.lines);
}

TEST_F(GuiTouchTest, HiddenGroupTakesNoTouches) {
    group->setVisible(false);
    inject(CCTOUCHBEGAN, 200, 200);
    inject(CCTOUCHENDED, 200, 200);
    group->setVisible(true);
    panel->setVisible(false);  // a hidden panel hides its subtree from touches
    inject(CCTOUCHBEGAN, 200, 200, 2);
    inject(CCTOUCHENDED, 200, 200, 2);
    EXPECT_TRUE(journal.lines.empty());
    panel->setVisible(true);
    // The same point works once everything is visible again, which shows that the silence before
    // came from the hiding and not from a wrong position.
    inject(CCTOUCHBEGAN, 200, 200, 3);
    EXPECT_EQ((Lines{"button:began"}), journal.lines);
}

TEST_F(GuiTouchTest, SecondRegistrationReplacesTheFamilysListener) {
    GuiEventJournal other;
    button->addTouchEventListener(&other, toucheventselector(GuiEventJournal::onTouch));
    inject(CCTOUCHBEGAN, 200, 200);
    inject(CCTOUCHENDED, 200, 200);
    // The new touch listener took over completely: the journal gets no began or ended, but its
    // click registration is untouched.
    EXPECT_EQ((Lines{"button:click"}), journal.lines);  // the click family kept its listener
    EXPECT_EQ((Lines{"button:began", "button:ended"}), other.lines);
    // Registering null clears the family. The journal stays at the single click from the first
    // tap.
    button->addClickEventListener(nullptr, nullptr);
    inject(CCTOUCHBEGAN, 200, 200);
    inject(CCTOUCHENDED, 200, 200);
    EXPECT_EQ((Lines{"button:click"}), journal.lines);
}

// Each listener removes something during its own event; the dispatch goes
// on with the widget kept alive until the end of the frame.
struct GuiRemovalCase {
    // Used as the end of the generated test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // Compared by content with the kind passed to the inside code, so it must be spelled as the
    // journal spells it.
    const char* when;  // the event kind that removes
    int what;          // 0 the widget, 1 the whole tree, 2 the touch group
    Lines expected;
};

// The fixture already brings in the test base class, so the parameter is added through the
// interface class instead of a second test base.
class GuiRemovalTest : public GuiTouchTest, public ::testing::WithParamInterface<GuiRemovalCase> {};

TEST_P(GuiRemovalTest, ListenerRemovesDuringItsOwnEvent) {
    const GuiRemovalCase& c = GetParam();
    bool removed = false;
    journal.inside = [&](Widget* w, const std::string& kind) {
        // Only the first matching event removes. The flag also proves afterwards that the removal
        // took place.
        if (removed || kind != c.when) return;
        removed = true;
        if (c.what == 0) w->removeFromParent();
        // Emptying the root takes out the panel and the button with it, while the first kind
        // removes the button from a panel that stays.
        if (c.what == 1) group->getRootWidget()->removeAllChildren();
        if (c.what == 2) group->removeFromParent();
    };
    inject(CCTOUCHBEGAN, 200, 200);
    inject(CCTOUCHMOVED, 205, 200);
    inject(CCTOUCHENDED, 205, 200);
    EXPECT_TRUE(removed);
    EXPECT_EQ(c.expected, journal.lines);
    // Reading the button is allowed here because no frame has ended since the removal. The check
    // has to stay above the step that follows.
    if (c.expected.back() == "button:canceled") {
        EXPECT_EQ(CCPoint(205, 200), button->cancelledAt);
    }
    step(2);  // the kept references go with the frame's pool
    // From here on the fixture's pointers may be dead, so the test touches only the dispatcher and
    // the journal.
    inject(CCTOUCHBEGAN, 200, 200, 2);
    inject(CCTOUCHENDED, 200, 200, 2);
    EXPECT_EQ(c.expected, journal.lines);  // nothing more arrives
}

// Removing the widget or the tree on began or moved ends its events at once. On ended the click
// still comes, since the release was already being handled. Removing the whole group on moved is
// different: the touch it held is cancelled, so one more line arrives.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuiRemovalTest,
    ::testing::Values(
        GuiRemovalCase{"WidgetOnBegan", "began", 0, {"button:began"}},
        GuiRemovalCase{"WidgetOnMoved", "moved", 0, {"button:began", "button:moved"}},
        GuiRemovalCase{"WidgetOnEnded", "ended", 0, {"button:began", "button:moved", "button:ended", "button:click"}},
        GuiRemovalCase{"WidgetOnClick", "click", 0, {"button:began", "button:moved", "button:ended", "button:click"}},
        GuiRemovalCase{"TreeOnEnded", "ended", 1, {"button:began", "button:moved", "button:ended", "button:click"}},
        GuiRemovalCase{"TreeOnBegan", "began", 1, {"button:began"}},
        GuiRemovalCase{"GroupOnEnded", "ended", 2, {"button:began", "button:moved", "button:ended", "button:click"}},
        GuiRemovalCase{"GroupOnMoved", "moved", 2, {"button:began", "button:moved", "button:canceled"}}),
    [](const ::testing::TestParamInfo<GuiRemovalCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// These tests use no touch group; they call a widget's handlers or run its update directly.
class GuiDirectTouchTest : public vorn_test::SceneFixture {};

// A container calling the base handler itself (as list views do) learns
// from the hit flag whether the touch was on it.
TEST_F(GuiDirectTouchTest, BeganWithoutHitClaimsNothing) {
    Widget* w = Widget::create();
    w->setSize(CCSize(10, 10));
    // With its anchor at the centre the widget covers 0..10 on each axis, so (5, 5) is inside and
    // (50, 50) is not.
    w->setPosition(CCPoint(5, 5));
    w->setTouchEnabled(true);
    scene->addChild(w);
    CCTouch inside, outside;
    inside.setTouchInfo(1, 5, 5);
    outside.setTouchInfo(2, 50, 50);
    EXPECT_FALSE(w->onTouchBegan(&outside, nullptr));
    EXPECT_FALSE(w->isHit());
    EXPECT_FALSE(w->isFocused());
    EXPECT_TRUE(w->onTouchBegan(&inside, nullptr));
    EXPECT_TRUE(w->isHit());
    EXPECT_TRUE(w->isFocused());
    // The accepted touch is finished first, so the refusals below start from a widget without one.
    w->onTouchEnded(&inside, nullptr);
    // Each switch is tried alone, at the point that was accepted above, so the refusal can come
    // only from that switch.
    w->setTouchEnabled(false);
    EXPECT_FALSE(w->onTouchBegan(&inside, nullptr));
    w->setTouchEnabled(true);
    w->setEnabled(false);
    EXPECT_FALSE(w->onTouchBegan(&inside, nullptr));
}

// update(dt) runs while scheduled, with the frame's time.
class GuiTickingWidget : public Widget {
public:
    static GuiTickingWidget* create() {
        GuiTickingWidget* w = new GuiTickingWidget();
        return autoreleasedIf(w, w->init());
    }
    void update(float dt) override {
        // The base runs first, and the counters are then kept on top of whatever it does.
        Widget::update(dt);
        total += dt;
        ++ticks;
    }
    float total = 0;
    int ticks = 0;
};

TEST_F(GuiDirectTouchTest, ScheduledUpdateRunsEachFrame) {
    GuiTickingWidget* w = GuiTickingWidget::create();
    scene->addChild(w);
    w->scheduleUpdate();
    step(3);
    EXPECT_EQ(3, w->ticks);
    // The total is a sum of rounded floats, so it is compared with a tolerance.
    EXPECT_FLOAT_EQ(3 * kDt, w->total);
    w->unscheduleUpdate();
    // One more frame after unscheduling must leave the count at three.
    step();
    EXPECT_EQ(3, w->ticks);
}

}  // namespace
