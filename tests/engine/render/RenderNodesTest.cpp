// The renderer with the engine's own textured nodes: sprites (transform,
// flip, rotated atlas frames), batch-node children, nine-slice sprites whose
// corners keep their size, and text labels drawn in their colour.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/control/CCProgressTimer.h"
#include "engine/label/CCLabelAtlas.h"
#include "engine/label/CCLabelBMFont.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/render/CCSoftRenderer.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "engine/scene/CCSpriteBatchNode.h"
#include "engine/textures/CCSpriteFrame.h"
#include "engine/textures/CCTexture2D.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

using namespace render_test;

// An opaque texture whose texel (x, y) (row 0 at the top) is colour(x, y).
template <typename Fn>
CCTexture2D* texture(int w, int h, Fn colour) {
    CCTexturePixels px;
    px.width = w;
    px.height = h;
    // Sizes are widened to size_t before multiplying, so the product is not computed in int. Four
    // bytes per texel: a 4×4 image takes 64.
    px.length = size_t(w) * size_t(h) * 4;
    px.data.reset(new unsigned char[px.length]);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ccColor4B c = colour(x, y);
            // Rows follow each other without padding. In a 4-wide image, texel (1, 2) starts at
            // byte (2 × 4 + 1) × 4 = 36.
            unsigned char* p = &px.data[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    CCTexture2D* t = new CCTexture2D();
    // The pixel buffer moves into the call, so px must not be used afterwards.
    EXPECT_TRUE(t->initWithPixels(std::move(px)));
    t->autorelease();
    return t;
}

// 4×4 in 2×2 quadrants: red top-left, green top-right, blue bottom-left,
// white bottom-right.
ccColor4B quadrant(int x, int y) { return y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite); }

// Filtered texels: two steps either way.
::testing::AssertionResult near2(const ccColor4B& got, const ccColor4B& want) { return near(got, want, 2); }

class RenderNodesTest : public RenderFixture {};

// The 4×4 sprite at scale 10 covers 180 to 220 on both axes. The samples at 190 and 210 are the
// quadrant centres, far from the seams where filtering mixes colours.
TEST_F(RenderNodesTest, SpriteRotatedAndScaledPutsEachTexelWhereItBelongs) {
    CCSprite* s = CCSprite::createWithTexture(texture(4, 4, quadrant));
    s->setPosition(200, 200);  // anchor at the centre
    s->setScale(10);           // 40×40 on screen
    scene->addChild(s);
    CCFrameBuffer pic = frame();
    EXPECT_TRUE(near2(pic.pixelAtGL(190, 210), kRed));
    EXPECT_TRUE(near2(pic.pixelAtGL(210, 210), kGreen));
    EXPECT_TRUE(near2(pic.pixelAtGL(190, 190), kBlue));
    EXPECT_TRUE(near2(pic.pixelAtGL(210, 190), kWhite));
    EXPECT_TRUE(near2(pic.pixelAtGL(225, 200), kBlack));
    // A clockwise quarter turn takes an offset (x, y) from the centre to (y, −x). Red at (−10, 10)
    // goes to (10, 10), and green at (10, 10) goes to (10, −10).
    s->setRotation(90);  // clockwise: the top-left quadrant goes top-right
    pic = frame();
    EXPECT_TRUE(near2(pic.pixelAtGL(210, 210), kRed));
    EXPECT_TRUE(near2(pic.pixelAtGL(210, 190), kGreen));
    EXPECT_TRUE(near2(pic.pixelAtGL(190, 210), kBlue));
    // The rotation is undone first, so that the next picture shows the flip alone: left and right
    // change places.
    s->setRotation(0);
    s->setFlipX(true);
    pic = frame();
    EXPECT_TRUE(near2(pic.pixelAtGL(210, 210), kRed));
    EXPECT_TRUE(near2(pic.pixelAtGL(190, 210), kGreen));
}

TEST_F(RenderNodesTest, ProgressTimersDrawTheShownPartOfTheirSprite) {
    CCProgressTimer* bar = CCProgressTimer::create(CCSprite::createWithTexture(texture(4, 4, quadrant)));
    bar->setType(kCCProgressTimerTypeBar);
    bar->setPosition(200, 200);
    bar->setScale(10);  // 40×40 on screen, centred on (200, 200)
    scene->addChild(bar);
    struct Case {
        CCProgressTimerType type;
        // For bars, the midpoint is the side that stays fixed and the rate is the axis that
        // shrinks. Midpoint (1, 0) with rate (1, 0) at 50 percent keeps x from 200 to 220, so only
        // the right-hand samples show colour.
        CCPoint midpoint, rate;
        float percentage;
        ccColor4B topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {kCCProgressTimerTypeBar, CCPoint(0, 0), CCPoint(1, 0), 50, kRed, kBlack, kBlue, kBlack},   // left half
        {kCCProgressTimerTypeBar, CCPoint(1, 0), CCPoint(1, 0), 50, kBlack, kGreen, kBlack, kWhite},  // right half
        {kCCProgressTimerTypeBar, CCPoint(0, 0), CCPoint(0, 1), 50, kBlack, kBlack, kBlue, kWhite},   // bottom half
        {kCCProgressTimerTypeBar, CCPoint(0, 0), CCPoint(1, 0), 0, kBlack, kBlack, kBlack, kBlack},
        {kCCProgressTimerTypeRadial, CCPoint(0.5f, 0.5f), CCPoint(1, 1), 50, kBlack, kBlack, kBlack, kBlack},
        {kCCProgressTimerTypeRadial, CCPoint(0.5f, 0.5f), CCPoint(1, 1), 100, kRed, kGreen, kBlue, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        // One timer serves all the cases. The four settings are written each time, so nothing
        // carries over from the case before.
        bar->setType(c.type);
        bar->setMidpoint(c.midpoint);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(c.percentage);
        CCFrameBuffer pic = frame();
        EXPECT_TRUE(near2(pic.pixelAtGL(190, 210), c.topLeft));
        EXPECT_TRUE(near2(pic.pixelAtGL(210, 210), c.topRight));
        EXPECT_TRUE(near2(pic.pixelAtGL(190, 190), c.bottomLeft));
        EXPECT_TRUE(near2(pic.pixelAtGL(210, 190), c.bottomRight));
    }
}

TEST_F(RenderNodesTest, RotatedAtlasFrameShowsUpright) {
    // The 4×4 quadrant image stored turned 90° clockwise at (8, 0) of a
    // 16×8 atlas: atlas texel (8 + 3 − y, x) holds image texel (x, y).
    CCTexture2D* atlas = texture(16, 8, [](int x, int y) {
        // Texels outside the frame are magenta, a colour no check expects, so reading the wrong
        // part of the atlas makes the test fail.
        if (x < 8 || y >= 4) return ccc4(255, 0, 255, 255);
        // This inverts the mapping above. Atlas texel (11, 0) gives image texel (0, 0), which is
        // red, and atlas texel (8, 0) gives (0, 3), which is blue.
        int ix = y, iy = 3 - (x - 8);
        return quadrant(ix, iy);
    });
    // The true argument marks the frame as stored rotated. Without it the quadrants would be shown
    // as they lie in the atlas, a quarter turn off.
    CCSpriteFrame* f = CCSpriteFrame::createWithTexture(atlas, CCRect(8, 0, 4, 4), true, CCPoint(0, 0), CCSize(4, 4));
    CCSprite* s = CCSprite::createWithSpriteFrame(f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize().width, 4);
    s->setPosition(300, 300);
    s->setScale(10);
    scene->addChild(s);
    CCFrameBuffer pic = frame();
    // The expected layout is that of an unrotated image: the sprite covers 280 to 320, and the
    // samples are its quadrant centres.
    EXPECT_TRUE(near2(pic.pixelAtGL(290, 310), kRed));
    EXPECT_TRUE(near2(pic.pixelAtGL(310, 310), kGreen));
    EXPECT_TRUE(near2(pic.pixelAtGL(290, 290), kBlue));
    EXPECT_TRUE(near2(pic.pixelAtGL(310, 290), kWhite));
}

TEST_F(RenderNodesTest, BatchNodeChildrenAreDrawn) {
    CCTexture2D* t = texture(4, 4, quadrant);
    CCSpriteBatchNode* batch = CCSpriteBatchNode::createWithTexture(t, 4);
    for (int i = 0; i < 2; ++i) {
        // The children use the batch's own texture, since a batch draws its children from a single
        // one. Two texels at scale 10 make 20 pixels, so the sprites cover 90 to 110 and 190 to
        // 210 across, and x = 150 falls in the gap.
        CCSprite* s = CCSprite::createWithTexture(t, CCRect(0, 0, 2, 2));  // the red quadrant
        s->setScale(10);
        s->setPosition(100 + 100 * i, 100);
        batch->addChild(s);
    }
    scene->addChild(batch);
    CCFrameBuffer pic = frame();
    EXPECT_TRUE(near2(pic.pixelAtGL(100, 100), kRed));
    EXPECT_TRUE(near2(pic.pixelAtGL(200, 100), kRed));
    EXPECT_TRUE(near2(pic.pixelAtGL(150, 100), kBlack));
}

TEST_F(RenderNodesTest, NineSliceCornersKeepTheirPixelSize) {
    // 30×30: 10-pixel red corners, green edges, blue centre.
    CCTexture2D* t = texture(30, 30, [](int x, int y) {
        // A texel near a side in both directions is a corner, in one direction an edge, and in
        // neither the centre. The bands are 0 to 9, 10 to 19 and 20 to 29.
        bool edgeX = x < 10 || x >= 20, edgeY = y < 10 || y >= 20;
        return edgeX && edgeY ? kRed : (edgeX || edgeY ? kGreen : kBlue);
    });
    CCSpriteFrame* f = CCSpriteFrame::createWithTexture(t, CCRect(0, 0, 30, 30));
    // The second rectangle is the stretchable centre within the frame. It leaves 10 pixels on each
    // side that must not stretch.
    CCScale9Sprite* nine = CCScale9Sprite::createWithSpriteFrame(f, CCRect(10, 10, 10, 10));
    ASSERT_NE(nine, nullptr);
    // With the origin at (100, 100) the sprite covers x 100 to 219 and y 100 to 159. Taking off
    // the corners leaves a centre of 100×40, from (110, 110) to (210, 150).
    nine->setPreferredSize(CCSize(120, 60));
    nine->setAnchorPoint(CCPoint(0, 0));
    nine->setPosition(100, 100);
    scene->addChild(nine);
    CCFrameBuffer pic = frame();
    // Corners: 10×10 at each end; the stretched edges and centre between.
    for (auto xy : {std::make_pair(101, 101), std::make_pair(108, 108), std::make_pair(218, 158),
                    std::make_pair(101, 158), std::make_pair(218, 101)})
        EXPECT_TRUE(near2(pic.pixelAtGL(xy.first, xy.second), kRed)) << xy.first << "," << xy.second;
    // (Edges are sampled a few pixels from their seams: bilinear filtering
    // blends across a seam as it does on a GPU.)
    EXPECT_TRUE(near2(pic.pixelAtGL(116, 105), kGreen));
    EXPECT_TRUE(near2(pic.pixelAtGL(203, 105), kGreen));
    EXPECT_TRUE(near2(pic.pixelAtGL(105, 130), kGreen));
    EXPECT_TRUE(near2(pic.pixelAtGL(160, 130), kBlue));
    // The right side ends at x = 220, so this sample lies just beyond the sprite.
    EXPECT_TRUE(near2(pic.pixelAtGL(221, 130), kBlack));
}

TEST_F(RenderNodesTest, LabelInkLiesInItsBoxInItsColour) {
    CCLabelTTF* label = CCLabelTTF::create("Hello", "", 24);
    label->setColor(ccc3(255, 200, 0));
    label->setPosition(480, 320);
    scene->addChild(label);
    CCFrameBuffer pic = frame();
    // The label is a direct child of the scene, so its box can be compared with window positions
    // as it is.
    CCRect box = label->boundingBox();
    int inked = 0, solid = 0, outside = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            ccColor4B c = pic.pixel(x, y);
            // The background is black, so any other colour counts as ink.
            if (c.r == 0 && c.g == 0 && c.b == 0) continue;
            ++inked;
            // Takes the pixel's centre and turns the row round, because row 0 is the top. In a
            // picture 640 high, row 0 becomes 639.5 and row 639 becomes 0.5.
            float gx = x + 0.5f, gy = pic.height() - y - 0.5f;
            if (gx < box.origin.x || gx > box.origin.x + box.size.width || gy < box.origin.y ||
                gy > box.origin.y + box.size.height)
                ++outside;
            if (c.r == 255 && c.g == 200 && c.b == 0) ++solid;
            // Anti-aliased edges are the colour at a lower coverage.
            if (c.r >= 64) {
                EXPECT_NEAR(c.g * 255.0 / c.r, 200, 6);
            }
            EXPECT_EQ(c.b, 0);
        }
    // These lower limits make sure that text was drawn at all. On an empty picture the loop above
    // would check nothing and still pass.
    EXPECT_GT(inked, 100);
    EXPECT_GT(solid, 20);
    EXPECT_EQ(outside, 0);
}

}  // namespace

namespace {

// A 16×8 page: a red cell and a green cell of 8×8.
std::string twoCellPng() {
    std::vector<unsigned char> px(16 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // Row stride is 16 texels. The left cell, x below 8, is red, and the right one is
            // green, both opaque.
            unsigned char* p = &px[(y * 16 + x) * 4];
            p[0] = x < 8 ? 255 : 0, p[1] = x < 8 ? 0 : 255, p[2] = 0, p[3] = 255;
        }
    return vorn_test::encodePng8(16, 8, 4, px.data());
}

TEST_F(RenderNodesTest, BitmapFontAndAtlasLabelsDrawTheirCells) {
    vorn_test::TempDir dir;
    // The page image is written first and under the name that the font file gives, so that it is
    // there beside the font file when the label loads.
    dir.write("font.png", twoCellPng());
    std::string fnt = dir.write("font.fnt",
                                "info face=\"t\" size=8\n"
                                "common lineHeight=8 base=8 scaleW=16 scaleH=8 pages=1\n"
                                "page id=0 file=\"font.png\"\n"
                                "chars count=2\n"
                                "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8 page=0\n"
                                "char id=66 x=8 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8 page=0\n");
    CCLabelBMFont* bm = CCLabelBMFont::create("AB", fnt.c_str());
    ASSERT_NE(bm, nullptr);
    bm->setAnchorPoint(CCPoint(0, 0));
    bm->setPosition(100, 100);
    // Cells of 8 pixels at scale 4 are 32 wide, so A covers x 100 to 132 and B 132 to 164. The
    // samples at 116 and 148 are their centres, and 170 is past the end of the text.
    bm->setScale(4);
    scene->addChild(bm);
    // The last argument is the character of the first cell. The cell index is the distance from
    // it, so '1' takes cell 1 and '0' takes cell 0, and "10" shows green before red.
    CCLabelAtlas* atlas = CCLabelAtlas::create("10", (dir.path() + "/font.png").c_str(), 8, 8, '0');
    ASSERT_NE(atlas, nullptr);
    atlas->setAnchorPoint(CCPoint(0, 0));
    atlas->setPosition(300, 100);
    atlas->setScale(4);
    scene->addChild(atlas);
    CCFrameBuffer pic = frame();
    EXPECT_TRUE(near2(pic.pixelAtGL(116, 116), kRed));
    EXPECT_TRUE(near2(pic.pixelAtGL(148, 116), kGreen));
    EXPECT_TRUE(near2(pic.pixelAtGL(170, 116), kBlack));
    EXPECT_TRUE(near2(pic.pixelAtGL(316, 116), kGreen));  // "1" is the second cell
    EXPECT_TRUE(near2(pic.pixelAtGL(348, 116), kRed));
}

}  // namespace
