// Check boxes and sliders in a touch group: a tap toggles the box and
// tells its family after the touch events, status nodes are visible
// exactly while the box has their status, and a drag along a slider sets
// its percent (a table of drags).
#include <gtest/gtest.h>

#include "engine/gui/CheckBox.h"
#include "engine/gui/Layout.h"
#include "engine/gui/Slider.h"
#include "engine/scene/CCScale9Sprite.h"
#include "tests/engine/gui_kinds/GuiKindsFixture.h"

using namespace engine;
using namespace gui_kinds_test;

namespace {

// Holds a box with separate images for the background, the selected background, the cross and the
// two disabled parts. The cross is 20 x 20 and the background 30 x 30, so that scaling and
// centring can be told apart. The journal hears touches, clicks and state changes, which puts
// their order into one list.
class CheckBoxTest : public KindsFixture {
protected:
    void SetUp() override {
        KindsFixture::SetUp();
        box = CheckBox::create();
        box->loadTextures(solidPng("bg.png", 30, 30, render_test::kWhite), solidPng("bgs.png", 30, 30, render_test::kGreen),
                          solidPng("cross.png", 20, 20, render_test::kRed), solidPng("bgd.png", 30, 30, render_test::kBlue),
                          solidPng("crossd.png", 20, 20, render_test::kBlack));
        box->setName("box");
        box->setPosition(CCPoint(100, 100));  // 85..115
        group->addWidget(box);
        journal.listen(box);
        box->addEventListenerCheckBox(&journal, checkboxselectedeventselector(KindsJournal::onCheck));
    }
    CheckBox* box = nullptr;
};

TEST_F(CheckBoxTest, TapTogglesAndTellsTheFamilyAfterTheTouchEvents) {
    EXPECT_EQ(CCSize(30, 30), box->getSize());
    EXPECT_FALSE(box->getSelectedState());
    EXPECT_FALSE(box->getFrontCrossRenderer()->isVisible());
    tap(100, 100);
    EXPECT_TRUE(box->getSelectedState());
    // The cross is the visible sign of the selected state and changes together with it.
    EXPECT_TRUE(box->getFrontCrossRenderer()->isVisible());
    tap(101, 99);
    EXPECT_FALSE(box->getSelectedState());
    // The state change comes last, after the click, in both directions. The second tap takes the
    // selection back.
    EXPECT_EQ((std::vector<std::string>{"box:began", "box:ended", "box:click", "box:selected", "box:began",
                                        "box:ended", "box:click", "box:unselected"}),
              journal.lines);
}

TEST_F(CheckBoxTest, ImagesKeepTheirSizeUntilTheBoxTakesOneOfItsOwn) {
    EXPECT_FLOAT_EQ(1.0f, box->getFrontCrossRenderer()->getScaleX());
    // The smaller cross sits at the middle of the 30 x 30 box, (15, 15), at its natural size.
    EXPECT_EQ(CCPoint(15, 15), box->getFrontCrossRenderer()->getPosition());
    box->ignoreContentAdaptWithSize(false);
    box->setSize(CCSize(60, 90));
    // Each image is scaled from its own size to that of the box: the cross by 60 / 20 = 3 and 90 /
    // 20 = 4.5, the background by 60 / 30 = 2.
    EXPECT_FLOAT_EQ(3.0f, box->getFrontCrossRenderer()->getScaleX());
    EXPECT_FLOAT_EQ(4.5f, box->getFrontCrossRenderer()->getScaleY());
    EXPECT_FLOAT_EQ(2.0f, box->getBackGroundRenderer()->getScaleX());
    // Following the image again drops the 60 x 90 and sets the scales back to 1, without a new
    // setSize().
    box->ignoreContentAdaptWithSize(true);
    EXPECT_EQ(CCSize(30, 30), box->getSize());
    EXPECT_FLOAT_EQ(1.0f, box->getFrontCrossRenderer()->getScaleY());
}

TEST_F(CheckBoxTest, TouchEndingOutsideDoesNotToggle) {
    inject(CCTOUCHBEGAN, 100, 100);
    inject(CCTOUCHMOVED, 300, 300);
    inject(CCTOUCHENDED, 300, 300);
    EXPECT_FALSE(box->getSelectedState());
    // The toggle hangs on the click, and a release outside gives canceled and no click, so the
    // family hears nothing either.
    EXPECT_EQ((std::vector<std::string>{"box:began", "box:moved", "box:canceled"}), journal.lines);
}

TEST_F(CheckBoxTest, PlainStateChangeTellsNobody) {
    // Code that sets the state gets no event back, so a listener may call this without setting
    // itself off again.
    box->setSelectedState(true);
    EXPECT_TRUE(box->getSelectedState());
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(CheckBoxTest, StatusNodesAreVisibleExactlyWhileTheBoxHasTheirStatus) {
    Widget* onMark = Widget::create();
    Widget* offMark = Widget::create();
    group->addWidget(onMark);
    group->addWidget(offMark);
    ASSERT_TRUE(box->addStatusNode(onMark, true));
    ASSERT_TRUE(box->addStatusNode(offMark, false));
    // Adding a node fits its visibility to the present state at once: the box is unselected, so
    // the node for selected hides and the other one stays.
    EXPECT_FALSE(onMark->isVisible());
    EXPECT_TRUE(offMark->isVisible());
    tap(100, 100);
    EXPECT_TRUE(onMark->isVisible());
    EXPECT_FALSE(offMark->isVisible());
    // The nodes follow a state set by code as well as one set by a tap, although the former sends
    // no event.
    box->setSelectedState(false);
    EXPECT_FALSE(onMark->isVisible());
    EXPECT_TRUE(offMark->isVisible());
    // The node is removed while it is hidden. Selecting the box afterwards must not show it, which
    // proves that the box has let go of it.
    box->removeStatusNode(onMark);
    box->setSelectedState(true);
    EXPECT_FALSE(onMark->isVisible());
    EXPECT_FALSE(offMark->isVisible());
    // Only offMark is still registered.
    EXPECT_EQ(1u, box->getStatusNodeCount());
}

TEST_F(CheckBoxTest, NodeThatContainsTheBoxIsRefusedAsStatusNode) {
    // The root widget is an ancestor of the box. Hiding it with the status would hide the box too,
    // and then nobody could tap it back. The refused calls leave the count at zero.
    EXPECT_FALSE(box->addStatusNode(group->getRootWidget(), true));
    EXPECT_FALSE(box->addStatusNode(nullptr, true));
    EXPECT_EQ(0u, box->getStatusNodeCount());
}

TEST_F(CheckBoxTest, DisabledBoxShowsDisabledImagesAndTakesNoTap) {
    // The box is selected first so that the disabled cross has a reason to show. Disabling swaps
    // the images but keeps the selection, and the tap does not change it.
    box->setSelectedState(true);
    box->setEnabled(false);
    EXPECT_TRUE(box->getBackGroundDisabledRenderer()->isVisible());
    EXPECT_TRUE(box->getFrontCrossDisabledRenderer()->isVisible());
    EXPECT_FALSE(box->getFrontCrossRenderer()->isVisible());
    tap(100, 100);
    EXPECT_TRUE(box->getSelectedState());
    EXPECT_TRUE(journal.lines.empty());
}

// ---- slider

class SliderTest : public KindsFixture {
protected:
    // The bar is 200 wide and starts at x = 200, so 2 units of x make 1 percent. Only the percent
    // listener is registered, not the touch ones, so each journal line is one percent event.
    void SetUp() override {
        KindsFixture::SetUp();
        slider = Slider::create();
        slider->loadBarTexture(solidPng("bar.png", 200, 10, render_test::kWhite));
        slider->loadProgressBarTexture(solidPng("progress.png", 200, 10, render_test::kGreen));
        slider->loadSlidBallTextures(solidPng("ball.png", 16, 16, render_test::kRed), "", "");
        slider->setName("slider");
        slider->setPosition(CCPoint(300, 300));  // 200..400 x 295..305
        group->addWidget(slider);
        slider->addEventListenerSlider(&journal, sliderpercentchangedselector(KindsJournal::onSlider));
    }
    Slider* slider = nullptr;
};

TEST_F(SliderTest, DragSetsThePercentAlongTheBar) {
    struct Drag {
        float beganX, movedX;
        int afterBegan, afterMoved;
        size_t events;
    };
    // The percent is (x - 200) / 2, cut to a whole number and held within 0..100. For example 250
    // gives 25, 399 gives 99.5 and so 99, and 600 gives 200 and so 100.
    const Drag drags[] = {
        {200, 300, 0, 50, 1},    // from the left edge (0 % already): one change
        {250, 350, 25, 75, 2},
        {300, 600, 50, 100, 2},  // beyond the right end: clamped
        {399, 100, 99, 0, 2},    // back beyond the left end
        {300, 300, 50, 50, 1},   // a move that stays: no second event
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.beganX);
        // Each row starts from 0, which is why a press at x = 200 changes nothing and sends no
        // event. The journal is cleared after this, just before the touches.
        slider->setPercent(0);
        journal.lines.clear();
        inject(CCTOUCHBEGAN, d.beganX, 300);
        EXPECT_EQ(d.afterBegan, slider->getPercent());
        // The drag goes on following the finger when x leaves the bar, as the rows with 600 and
        // 100 need.
        inject(CCTOUCHMOVED, d.movedX, 302);
        EXPECT_EQ(d.afterMoved, slider->getPercent());
        inject(CCTOUCHENDED, d.movedX, 302);
        // Counted after the release, so a further event sent by lifting the finger would show up
        // here.
        EXPECT_EQ(d.events, journal.lines.size());
        // The ball stands at the percent's place on the bar, not under the finger: 50 % is at 100
        // and, after the drag to 600, 100 % is at 200.
        EXPECT_FLOAT_EQ(2.0f * d.afterMoved, slider->getSlidBallNormalRenderer()->getPositionX());
    }
}

TEST_F(SliderTest, PercentCutsTheProgressBar) {
    slider->setPercent(30);
    // 30 % of 200 is 60. The bar is cut to this width rather than scaled, so its content size
    // changes.
    EXPECT_FLOAT_EQ(60.0f, slider->getProgressBarRenderer()->getContentSize().width);
    slider->setPercent(150);
    EXPECT_EQ(100, slider->getPercent());
    EXPECT_FLOAT_EQ(200.0f, slider->getProgressBarRenderer()->getContentSize().width);
    // Percents set by code, clamped or not, send no event. Only touches do.
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(SliderTest, NineSliceBarsFollowTheSliderSize) {
    slider->setScale9Enabled(true);
    // On the 200 x 10 images this leaves a border of 2 on each side.
    slider->setCapInsets(CCRect(2, 2, 196, 6));
    slider->setSize(CCSize(300, 20));
    slider->setPercent(50);
    auto* bar = dynamic_cast<CCScale9Sprite*>(slider->getBarRenderer());
    auto* progress = dynamic_cast<CCScale9Sprite*>(slider->getProgressBarRenderer());
    ASSERT_NE(nullptr, bar);
    ASSERT_NE(nullptr, progress);
    EXPECT_EQ(CCSize(300, 20), bar->getPreferredSize());
    // In nine-slice mode the progress bar is resized instead of cut: 50 % of 300 is 150, at the
    // full height of 20. The ball's x is reckoned from the new width too.
    EXPECT_EQ(CCSize(150, 20), progress->getPreferredSize());
    EXPECT_EQ(CCRect(2, 2, 196, 6), progress->getCapInsets());
    EXPECT_FLOAT_EQ(150.0f, slider->getSlidBallNormalRenderer()->getPositionX());
    // A clone has to carry over the mode, the size and the percent, not just the images.
    Slider* copy = dynamic_cast<Slider*>(slider->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_EQ(CCSize(300, 20), copy->getSize());
    EXPECT_EQ(50, copy->getPercent());
    slider->setScale9Enabled(false);
    // Leaving nine-slice mode gives up the 300 x 20 and returns to the size of the bar image.
    EXPECT_EQ(CCSize(200, 10), slider->getSize());
}

}  // namespace
