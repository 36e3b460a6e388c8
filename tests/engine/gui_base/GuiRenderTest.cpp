// Panels drawn by the headless renderer: a colour background, a gradient,
// and clipping that cuts off a child sticking out of its panel.
#include <gtest/gtest.h>

#include "engine/gui/Layout.h"
#include "tests/engine/render/RenderTestSupport.h"

using namespace engine;
using render_test::kBlack;
using render_test::near;

namespace {

class GuiRenderTest : public render_test::RenderFixture {
protected:
    Layout* colouredPanel(const ccColor3B& colour, const CCSize& size, const CCPoint& at) {
        Layout* p = Layout::create();
        p->setSize(size);
        p->setPosition(at);
        p->setBackGroundColorType(LAYOUT_COLOR_SOLID);
        p->setBackGroundColor(colour);
        return p;
    }
};

TEST_F(GuiRenderTest, ClippingPanelCutsOffItsChild) {
    // panel 100..300 x 50..150 red; child 250..350 x 100..200 green.
    Layout* panel = colouredPanel(ccc3(255, 0, 0), CCSize(200, 100), CCPoint(100, 50));
    panel->setClippingEnabled(true);
    scene->addChild(panel);
    Layout* child = colouredPanel(ccc3(0, 255, 0), CCSize(100, 100), CCPoint(150, 50));
    panel->addChild(child);
    CCFrameBuffer pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(150, 75), render_test::kRed));
    EXPECT_TRUE(near(pic.pixelAtGL(275, 125), render_test::kGreen));
    EXPECT_TRUE(near(pic.pixelAtGL(320, 125), kBlack));  // cut off at the right edge
    EXPECT_TRUE(near(pic.pixelAtGL(275, 175), kBlack));  // and at the top edge
    EXPECT_TRUE(near(pic.pixelAtGL(99, 75), kBlack));

    panel->setClippingEnabled(false);
    pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(320, 125), render_test::kGreen));
    EXPECT_TRUE(near(pic.pixelAtGL(275, 175), render_test::kGreen));

    panel->setClippingType(LAYOUT_CLIPPING_SCISSOR);  // the other kind clips the same
    panel->setClippingEnabled(true);
    pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(320, 125), kBlack));
    EXPECT_TRUE(near(pic.pixelAtGL(275, 125), render_test::kGreen));
}

TEST_F(GuiRenderTest, StencilClipsToTheRotatedPanelScissorToItsBox) {
    // A 100 x 100 panel centred at (300, 300), rotated 45°: a diamond with
    // corners 70.7 from the centre, whose axis-aligned box is 229.3..370.7
    // on each axis; a green child covers far more than the panel.
    Layout* panel = Layout::create();
    panel->setSize(CCSize(100, 100));
    panel->setAnchorPoint(CCPoint(0.5f, 0.5f));
    panel->setPosition(CCPoint(300, 300));
    panel->setRotation(45);
    panel->setClippingEnabled(true);
    scene->addChild(panel);
    Layout* child = colouredPanel(ccc3(0, 255, 0), CCSize(400, 400), CCPoint(-150, -150));
    panel->addChild(child);
    EXPECT_EQ(LAYOUT_CLIPPING_STENCIL, panel->getClippingType());  // the default
    CCFrameBuffer pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(300, 300), render_test::kGreen));
    EXPECT_TRUE(near(pic.pixelAtGL(300, 360), render_test::kGreen));  // inside the diamond's top
    EXPECT_TRUE(near(pic.pixelAtGL(240, 240), kBlack));  // in the box, outside the diamond
    EXPECT_TRUE(near(pic.pixelAtGL(300, 380), kBlack));  // beyond the top corner

    panel->setClippingType(LAYOUT_CLIPPING_SCISSOR);
    pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(240, 240), render_test::kGreen));  // the scissor box takes it
    EXPECT_TRUE(near(pic.pixelAtGL(235, 365), render_test::kGreen));
    EXPECT_TRUE(near(pic.pixelAtGL(300, 360), render_test::kGreen));
    EXPECT_TRUE(near(pic.pixelAtGL(300, 380), kBlack));  // outside the box
    EXPECT_TRUE(near(pic.pixelAtGL(380, 300), kBlack));
}

TEST_F(GuiRenderTest, BackgroundFollowsTheSizeAndGradient) {
    Layout* panel = colouredPanel(ccc3(0, 0, 255), CCSize(50, 50), CCPoint(0, 0));
    scene->addChild(panel);
    EXPECT_TRUE(near(frame().pixelAtGL(60, 10), kBlack));
    panel->setSize(CCSize(100, 100));
    CCFrameBuffer pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(60, 10), render_test::kBlue));
    EXPECT_TRUE(near(pic.pixelAtGL(99, 99), render_test::kBlue));
    EXPECT_TRUE(near(pic.pixelAtGL(101, 50), kBlack));

    panel->setBackGroundColorType(LAYOUT_COLOR_GRADIENT);
    panel->setBackGroundColor(ccc3(255, 0, 0), ccc3(0, 0, 255));  // top red to bottom blue
    pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(50, 99), render_test::kRed, 8));
    EXPECT_TRUE(near(pic.pixelAtGL(50, 0), render_test::kBlue, 8));
    EXPECT_TRUE(near(pic.pixelAtGL(50, 50), ccc4(128, 0, 128, 255), 8));

    panel->setBackGroundColorType(LAYOUT_COLOR_NONE);
    EXPECT_TRUE(near(frame().pixelAtGL(50, 50), kBlack));
}

}  // namespace
