// Loading bars: the set-percent geometry of plain and nine-slice bars in
// both directions (a table), textures from a sprite-frame atlas, and the
// pixels of a rendered bar.
#include <gtest/gtest.h>

#include "engine/gui/LoadingBar.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "tests/engine/gui_kinds/GuiKindsFixture.h"

using namespace engine;
using namespace gui_kinds_test;

namespace {

// Pins down how a loading bar turns a percentage into geometry, first as numbers on its renderer
// and then as pixels. A plain bar cuts the texture rect of its sprite and scales the sprite to the
// widget, while a nine-slice bar changes its preferred width and is not scaled to fit. The
// direction picks the end that stays fixed, through the renderer's anchor and position.
class LoadingBarTest : public KindsFixture {};

// In the fourth row a 100 pixel texture fills a widget 300 wide at 50 %: the rect is cut to 50
// pixels and scaled by 3, so 150 units show. The nine-slice row with 40 % of 300 gets its 120
// units directly as preferred width.
TEST_F(LoadingBarTest, SetPercentResizesTheBarRenderer) {
    std::string file = solidPng("bar.png", 100, 10, render_test::kGreen);
    struct Case {
        bool nineSlice;
        int direction;
        // As passed in; values outside 0 to 100 are clamped, so -20 acts as 0 and 250 as 100.
        int percent;
        float widgetWidth;  // 0: the bar ignores its size
        // The length at 100 %: the widget's width if it has one, otherwise the width of the
        // texture.
        float totalLength;
        float shownWidth;  // texture-rect width (plain) or preferred width (nine-slice)
        // The fixed end of the bar, (0, 0.5) when it fills from the left and (1, 0.5) from the
        // right.
        CCPoint anchor;
        // Set only for a plain bar that fills from the right; the nine-slice one is moved but not
        // mirrored.
        bool flipped;
    };
    const Case cases[] = {
        {false, LoadingBarTypeLeft, 100, 0, 100, 100, CCPoint(0, 0.5f), false},
        {false, LoadingBarTypeLeft, 40, 0, 100, 40, CCPoint(0, 0.5f), false},
        {false, LoadingBarTypeRight, 25, 0, 100, 25, CCPoint(1, 0.5f), true},
        {false, LoadingBarTypeLeft, 50, 300, 300, 50, CCPoint(0, 0.5f), false},  // rect in texture pixels
        {false, LoadingBarTypeLeft, -20, 0, 100, 0, CCPoint(0, 0.5f), false},
        {false, LoadingBarTypeLeft, 250, 0, 100, 100, CCPoint(0, 0.5f), false},
        {true, LoadingBarTypeLeft, 40, 300, 300, 120, CCPoint(0, 0.5f), false},
        {true, LoadingBarTypeRight, 75, 200, 200, 150, CCPoint(1, 0.5f), false},
        {true, LoadingBarTypeLeft, 0, 200, 200, 0, CCPoint(0, 0.5f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nineSlice << " " << c.direction << " " << c.percent << " "
                                        << c.widgetWidth);
        LoadingBar* bar = LoadingBar::create();
        // Mode and size come before the texture, direction and percentage after it, so each row
        // also shows that loadTexture() respects what was set earlier.
        bar->setScale9Enabled(c.nineSlice);
        if (c.widgetWidth > 0) {
            bar->ignoreContentAdaptWithSize(false);
            bar->setSize(CCSize(c.widgetWidth, 30));
        }
        bar->loadTexture(file);
        bar->setDirection(c.direction);
        bar->setPercent(c.percent);
        EXPECT_EQ(c.percent < 0 ? 0 : (c.percent > 100 ? 100 : c.percent), bar->getPercent());
        EXPECT_FLOAT_EQ(c.totalLength, bar->getTotalLength());
        // Remains the size of the whole image, however far the shown rect has been cut. The cut is
        // worked out from this size and not from the previous rect, or repeated calls would keep
        // shrinking the bar.
        EXPECT_EQ(CCSize(100, 10), bar->getBarTextureSize());
        CCNode* r = bar->getBarRenderer();
        EXPECT_EQ(c.anchor, r->getAnchorPoint());
        EXPECT_EQ(bar->barRendererPosition(), r->getPosition());
        const CCSize& size = bar->getSize();
        // A bar that fills from the right hangs on the right edge of the widget, the other on the
        // left edge, both at half the height.
        EXPECT_EQ(CCPoint(c.direction == LoadingBarTypeRight ? size.width : 0, size.height / 2), r->getPosition());
        if (c.nineSlice) {
            auto* nine = dynamic_cast<CCScale9Sprite*>(r);
            ASSERT_NE(nullptr, nine);
            EXPECT_FLOAT_EQ(c.shownWidth, nine->getPreferredSize().width);
            // The height is that of the widget, 30, and does not depend on the percentage.
            EXPECT_FLOAT_EQ(30.0f, nine->getPreferredSize().height);
        } else {
            auto* sprite = dynamic_cast<CCSprite*>(r);
            ASSERT_NE(nullptr, sprite);
            EXPECT_FLOAT_EQ(c.shownWidth, sprite->getTextureRect().size.width);
            EXPECT_FLOAT_EQ(10.0f, sprite->getTextureRect().size.height);
            // Even a mirrored bar is cut from the left of the image; the flip then puts that part
            // at the right end.
            EXPECT_FLOAT_EQ(0.0f, sprite->getTextureRect().origin.x);
            EXPECT_EQ(c.flipped, sprite->isFlipX());
            float scaleX = c.widgetWidth > 0 ? c.widgetWidth / 100.0f : 1.0f;
            EXPECT_FLOAT_EQ(scaleX, sprite->getScaleX());
        }
    }
}

TEST_F(LoadingBarTest, PlistFrameKeepsItsOriginHeightAndRotation) {
    solidPng("atlas.png", 64, 64, render_test::kWhite);
    dir.write("atlas.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>"
              "<key>bar.png</key><dict><key>frame</key><string>{{4,8},{40,6}}</string>"
              "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
              "<key>sourceSize</key><string>{40,6}</string></dict>"
              "<key>barr.png</key><dict><key>frame</key><string>{{50,2},{30,8}}</string>"
              "<key>offset</key><string>{0,0}</string><key>rotated</key><true/>"
              "<key>sourceSize</key><string>{30,8}</string></dict>"
              "</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>");
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(dir.path() + "/atlas.plist");
    LoadingBar* bar = LoadingBar::create();
    bar->loadTexture("bar.png", UI_TEX_TYPE_PLIST);
    EXPECT_EQ(UI_TEX_TYPE_PLIST, bar->getTextureType());
    bar->setPercent(25);
    auto* sprite = dynamic_cast<CCSprite*>(bar->getBarRenderer());
    ASSERT_NE(nullptr, sprite);
    // 25 % of the 40 pixel frame is 10. Only the width changes: the origin (4, 8) inside the atlas
    // has to stay, or the bar would show a neighbouring part of the texture.
    EXPECT_EQ(CCRect(4, 8, 10, 6), sprite->getTextureRect());
    bar->loadTexture("barr.png", UI_TEX_TYPE_PLIST);
    bar->setPercent(50);
    // The rect is given in unrotated terms, so the cut still applies to the width: half of 30 is
    // 15. The renderer is the same sprite as before, now showing the second frame.
    EXPECT_EQ(CCRect(50, 2, 15, 8), sprite->getTextureRect());
    EXPECT_TRUE(sprite->isTextureRectRotated());
    EXPECT_EQ(CCSize(30, 8), bar->getBarTextureSize());
}

TEST_F(LoadingBarTest, RenderedBarFillsFromItsDirection) {
    LoadingBar* bar = LoadingBar::create();
    bar->loadTexture(halvesPng("bar.png", 100, 10, render_test::kRed, render_test::kGreen));
    bar->setPosition(CCPoint(300, 300));  // 250..350 x 295..305
    group->addWidget(bar);
    bar->setPercent(40);
    CCFrameBuffer pic = frame();
    // 40 % covers x from 250 to 290, all of it from the red left half of the image. The samples at
    // 260 and 285 lie inside and 300 lies outside.
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(260, 300), render_test::kRed, 2));
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(285, 300), render_test::kRed, 2));
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(300, 300), render_test::kBlack, 2));
    // The percentage is not set again: changing the direction must itself move the 40 % to the
    // range from 310 to 350.
    bar->setDirection(LoadingBarTypeRight);
    pic = frame();
    // Flipped: the left half of the image is drawn at the right end.
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(340, 300), render_test::kRed, 2));
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(300, 300), render_test::kBlack, 2));
    bar->setPercent(100);
    pic = frame();
    // The full image is shown mirrored, so its green right half now lies on the left.
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(260, 300), render_test::kGreen, 2));
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(340, 300), render_test::kRed, 2));
}

TEST_F(LoadingBarTest, RenderedNineSliceBarStretchesToItsPercentOfTheWidth) {
    LoadingBar* bar = LoadingBar::create();
    bar->setScale9Enabled(true);
    // Leaves a border of 2 pixels round the 10 by 10 image. Insets and size are given before the
    // texture and must still hold once it is loaded.
    bar->setCapInsets(CCRect(2, 2, 6, 6));
    bar->setSize(CCSize(200, 20));
    bar->loadTexture(solidPng("nine.png", 10, 10, render_test::kGreen));
    bar->setPosition(CCPoint(300, 300));  // 200..400 x 290..310
    group->addWidget(bar);
    bar->setPercent(50);
    CCFrameBuffer pic = frame();
    // Half of 200 is 100, so the bar covers x from 200 to 300 and the sample at 305 is just past
    // its end. From the right it covers 300 to 400 instead, which leaves 295 black.
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(205, 300), render_test::kGreen, 2));
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(295, 305), render_test::kGreen, 2));
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(305, 300), render_test::kBlack, 2));
    bar->setDirection(LoadingBarTypeRight);
    pic = frame();
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(395, 300), render_test::kGreen, 2));
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(295, 300), render_test::kBlack, 2));
}

}  // namespace
