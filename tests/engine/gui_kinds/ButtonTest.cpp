// Buttons in a touch group: the events and highlight of a tap, the click
// cool-down and its log line stepped frame by frame, a disabled button,
// the press zoom, nine-slice sizing and the title, and a few pixels.
#include <gtest/gtest.h>

#include "engine/gui/Button.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "tests/engine/gui_kinds/GuiKindsFixture.h"

using namespace engine;
using namespace gui_kinds_test;

namespace {

// A click listener that cools the button down the way the layer's click
// listeners do.
class CoolingClicks : public CCObject {
public:
    // The button still reports clicks while it cools, so the listener has to ask isCooling()
    // itself. A dropped click returns before startCooling() and therefore does not lengthen the
    // running cool-down.
    void onClick(CCObject* sender) {
        Button* b = static_cast<Button*>(sender);
        if (b->isCooling()) {
            ++dropped;
            return;
        }
        b->startCooling();
        ++clicks;
    }
    int clicks = 0;
    int dropped = 0;
};

// Sets up one 40 x 20 button whose three images differ in colour, so a single pixel tells which
// one is drawn. The name "ok" becomes the prefix of its journal lines.
class ButtonTest : public KindsFixture {
protected:
    void SetUp() override {
        KindsFixture::SetUp();
        normal = solidPng("normal.png", 40, 20, render_test::kRed);
        pressed = solidPng("pressed.png", 40, 20, render_test::kGreen);
        disabled = solidPng("disabled.png", 40, 20, render_test::kBlue);
        button = Button::create(normal, pressed, disabled);
        ASSERT_NE(nullptr, button);
        button->setName("ok");
        button->setPosition(CCPoint(200, 200));  // 180..220 x 190..210
        group->addWidget(button);
        journal.listen(button);
    }
    std::string normal, pressed, disabled;
    Button* button = nullptr;
};

TEST_F(ButtonTest, TapSendsEventsAndHighlightsWhilePressed) {
    EXPECT_EQ(CCSize(40, 20), button->getSize());
    EXPECT_EQ("Button", button->getDescription());
    EXPECT_TRUE(button->getNormalRenderer()->isVisible());
    EXPECT_FALSE(button->getPressedRenderer()->isVisible());

    inject(CCTOUCHBEGAN, 200, 200);
    EXPECT_EQ(BRIGHT_HIGHLIGHT, button->getBrightStyle());
    EXPECT_FALSE(button->getNormalRenderer()->isVisible());
    EXPECT_TRUE(button->getPressedRenderer()->isVisible());
    // The release is 5 to the right and 1 up from the press, still inside the button, so it counts
    // as a click. The click is reported after the ended event.
    inject(CCTOUCHENDED, 205, 201);
    EXPECT_EQ((std::vector<std::string>{"ok:began", "ok:ended", "ok:click"}), journal.lines);
    EXPECT_TRUE(button->getNormalRenderer()->isVisible());
    EXPECT_FALSE(button->getPressedRenderer()->isVisible());
}

TEST_F(ButtonTest, DraggingOutDropsTheHighlightAndTheClick) {
    inject(CCTOUCHBEGAN, 200, 200);
    // (300, 300) lies outside 180..220 x 190..210. The highlight goes at this move already, before
    // the finger is lifted.
    inject(CCTOUCHMOVED, 300, 300);
    EXPECT_TRUE(button->getNormalRenderer()->isVisible());
    inject(CCTOUCHENDED, 300, 300);
    // A release outside is reported as canceled in place of ended, and no click follows.
    EXPECT_EQ((std::vector<std::string>{"ok:began", "ok:moved", "ok:canceled"}), journal.lines);
}

TEST_F(ButtonTest, CoolDownDropsClicksUntilItsTimeHasPassed) {
    CoolingClicks listener;
    button->addClickEventListener(&listener, clickeventselector(CoolingClicks::onClick));
    button->setCoolTime(0.5f);
    tap(200, 200);
    EXPECT_EQ(1, listener.clicks);
    EXPECT_TRUE(button->isCooling());
    step(1);
    // One frame into the cool-down the click reaches the listener but is counted as dropped, so
    // clicks stays at 1.
    tap(200, 200);
    EXPECT_EQ(1, listener.clicks);
    EXPECT_EQ(1, listener.dropped);
    // 0.5 s at 1/60 s: the step runs on the 30th or 31st frame (float sums).
    step(28);
    // 1 + 28 = 29 frames make about 0.483 s, just short of 0.5 s. The four frames that follow
    // bring it to 33, about 0.55 s, past the end whichever way the float sums round.
    EXPECT_TRUE(button->isCooling());
    EXPECT_FALSE(logged("============coolFinishd============="));
    step(4);
    EXPECT_FALSE(button->isCooling());
    EXPECT_EQ(1, countLogged("============coolFinishd============="));
    tap(200, 200);
    EXPECT_EQ(2, listener.clicks);
}

// A cool time of zero does not mean no cool-down: the button cools from startCooling() until the
// next frame, so a second click within the same frame can still be told apart.
TEST_F(ButtonTest, DefaultCoolTimeEndsAtTheNextTick) {
    EXPECT_EQ(0.0f, button->getCoolTime());
    button->startCooling();
    EXPECT_TRUE(button->isCooling());
    step(1);
    EXPECT_FALSE(button->isCooling());
    EXPECT_EQ(1, countLogged("============coolFinishd============="));
    // Further frames must not log the line again, which they would if the finishing step kept
    // running.
    step(5);
    EXPECT_EQ(1, countLogged("============coolFinishd============="));
}

TEST_F(ButtonTest, DisabledButtonTakesNoTouchAndShowsItsDisabledImage) {
    button->setEnabled(false);
    EXPECT_TRUE(button->getDisabledRenderer()->isVisible());
    EXPECT_FALSE(button->getNormalRenderer()->isVisible());
    tap(200, 200);
    // The journal listens to touches and clicks, so an empty journal means that neither got
    // through.
    EXPECT_TRUE(journal.lines.empty());
    button->setEnabled(true);
    EXPECT_TRUE(button->getNormalRenderer()->isVisible());
    tap(200, 200);
    // Enabled again, the same tap gives its three lines: began, ended and click.
    EXPECT_EQ(3u, journal.lines.size());
}

TEST_F(ButtonTest, PressZoomScalesTheShownImageAndTheTitle) {
    button->setPressedActionEnabled(true);
    button->setTitleText("Go");
    inject(CCTOUCHBEGAN, 200, 200);
    // While the finger is down the pressed image is the one shown, so the zoom is read from it.
    // After the release it is read from the normal image, which must be back at 1.
    EXPECT_FLOAT_EQ(Button::kPressedZoom, button->getPressedRenderer()->getScaleX());
    EXPECT_FLOAT_EQ(Button::kPressedZoom, button->getTitleRenderer()->getScale());
    inject(CCTOUCHENDED, 200, 200);
    EXPECT_FLOAT_EQ(1.0f, button->getNormalRenderer()->getScaleX());
    EXPECT_FLOAT_EQ(1.0f, button->getTitleRenderer()->getScale());
}

TEST_F(ButtonTest, TitleSitsAtTheCentreWithItsTextAndColour) {
    button->setTitleText("SwitchTo [a]");
    button->setTitleColor(ccc3(0, 255, 0));
    button->setTitleFontSize(18);
    EXPECT_EQ("SwitchTo [a]", button->getTitleText());
    EXPECT_EQ(0, button->getTitleColor().r);
    EXPECT_EQ(255, button->getTitleColor().g);
    EXPECT_EQ(18.0f, button->getTitleFontSize());
    // The position is in the button's own coordinates: half of 40 x 20 is (20, 10), wherever the
    // button stands in the scene.
    EXPECT_EQ(CCPoint(20, 10), button->getTitleRenderer()->getPosition());
    EXPECT_STREQ("SwitchTo [a]", button->getTitleRenderer()->getString());
}

TEST_F(ButtonTest, NineSliceFollowsTheWidgetSizeAndBackRestoresTheImageSize) {
    button->setScale9Enabled(true);
    // On the 40 x 20 image this centre leaves a border of 5 on each side: 40 - 5 - 30 = 5 and 20 -
    // 5 - 10 = 5.
    button->setCapInsets(CCRect(5, 5, 30, 10));
    button->setSize(CCSize(120, 60));
    EXPECT_EQ(CCSize(120, 60), button->getSize());
    // Switching to nine-slice changes the type of the renderer, so it is fetched after the switch.
    // A pointer taken earlier would not show the change.
    auto* nine = dynamic_cast<CCScale9Sprite*>(button->getNormalRenderer());
    ASSERT_NE(nullptr, nine);
    EXPECT_EQ(CCSize(120, 60), nine->getPreferredSize());
    EXPECT_EQ(CCRect(5, 5, 30, 10), nine->getCapInsets());
    EXPECT_EQ(CCPoint(60, 30), nine->getPosition());
    button->setScale9Enabled(false);
    // The 120 x 60 set before is given up without another setSize(), and the renderer, fetched
    // anew, is a plain sprite again.
    EXPECT_EQ(CCSize(40, 20), button->getSize());
    EXPECT_NE(nullptr, dynamic_cast<CCSprite*>(button->getNormalRenderer()));
}

TEST_F(ButtonTest, PlainImagesStretchWhenTheButtonStopsIgnoringItsSize) {
    // Lets the button take a size other than its image's, so it comes before setSize(). The scales
    // are then 80 / 40 = 2 across and 60 / 20 = 3 up.
    button->ignoreContentAdaptWithSize(false);
    button->setSize(CCSize(80, 60));
    EXPECT_FLOAT_EQ(2.0f, button->getNormalRenderer()->getScaleX());
    EXPECT_FLOAT_EQ(3.0f, button->getNormalRenderer()->getScaleY());
    // The hidden pressed image is stretched as well, so the button does not change size when it is
    // pressed.
    EXPECT_FLOAT_EQ(2.0f, button->getPressedRenderer()->getScaleX());
}

TEST_F(ButtonTest, RenderedButtonShowsTheImageOfItsState) {
    EXPECT_TRUE(render_test::near(frame().pixelAtGL(200, 200), render_test::kRed));
    // x = 230 is 10 beyond the right edge at 220, so the background shows there.
    EXPECT_TRUE(render_test::near(frame().pixelAtGL(230, 200), render_test::kBlack));
    inject(CCTOUCHBEGAN, 200, 200);
    // This sample and the blue one below lie near opposite corners, 5 inside the edges, and so
    // also check that the image covers the button's area.
    EXPECT_TRUE(render_test::near(frame().pixelAtGL(185, 195), render_test::kGreen));
    inject(CCTOUCHENDED, 200, 200);
    button->setEnabled(false);
    EXPECT_TRUE(render_test::near(frame().pixelAtGL(215, 205), render_test::kBlue));
}

}  // namespace
