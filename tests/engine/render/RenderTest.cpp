// The headless renderer: pixels of colour layers, gradients, textured quads
// (transform, tint, opacity, blend), draw order, clips, draw nodes, and
// screenshots written as PNG files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "engine/base/CCLog.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLStateCache.h"
#include "engine/director/CCShaderCache.h"
#include "engine/platform/CCImage.h"
#include "engine/render/CCSoftRenderer.h"
#include "engine/scene/CCClippingNode.h"
#include "engine/scene/CCDrawNode.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/scene/CCLayerGradient.h"
#include "engine/scene/CCNodeRGBA.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// Textures of the tests by GL name: RGBA rows, straight alpha.
struct TestTexture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Tells the renderer that the colour bytes have already been multiplied by alpha.
    bool premultiplied = false;
};
// The map is shared by the tests and the pixel source. The renderer gets pointers into the stored
// rgba vectors, so an entry must not change while a frame is being drawn.
std::map<unsigned int, TestTexture>& textures() {
    static std::map<unsigned int, TestTexture> t;
    return t;
}

// A node that draws one textured quad through the draw log, the way every
// textured node kind does: its content rectangle, the whole texture, its
// displayed colour and opacity as the vertex colour.
class QuadNode : public CCNodeRGBA {
public:
    static QuadNode* create(unsigned int texture, float width, float height) {
        QuadNode* n = new QuadNode();
        n->init();
        n->autorelease();
        n->m_texture = texture;
        n->setContentSize(CCSize(width, height));
        return n;
    }
    // May be changed after create; draw reads it anew each time.
    ccBlendFunc blend = kCCBlendFuncAlpha();
    void draw() override {
        const CCSize& s = getContentSize();
        const Transform2D& w = currentTransform();
        auto corner = [&](float x, float y, float u, float v) {
            ccV3F_C4B_T2F out;
            // Corners are moved to world space here, so the log receives final positions and the
            // renderer has no node transform left to apply.
            CCPoint p = w.apply(CCPoint(x, y));
            out.vertices.x = p.x;
            out.vertices.y = p.y;
            out.colors = ccc4(getDisplayedColor().r, getDisplayedColor().g, getDisplayedColor().b,
                              getDisplayedOpacity());
            out.texCoords.u = u;
            out.texCoords.v = v;
            return out;
        };
        // Texture row 0 is the top of the image.
        ccV3F_C4B_T2F_Quad q;
        // The top corners take v = 0 and the bottom ones v = 1, so the image stands upright
        // although y grows upwards on screen.
        q.tl = corner(0, s.height, 0, 0);
        q.bl = corner(0, 0, 0, 1);
        q.tr = corner(s.width, s.height, 1, 0);
        q.br = corner(s.width, 0, 1, 1);
        // drawQuads is given neither texture nor blend, so both have to be set in the GL state
        // before the call. Otherwise the quad would go out with those of an earlier draw.
        ccGLBindTexture2D(m_texture);
        ccGLBlendFunc(blend.src, blend.dst);
        CCDrawLog::drawQuads(this, &q, 1);
    }

private:
    unsigned int m_texture = 0;
};

// 4×4 texels in four 2×2 quadrants: top-left red, top-right green,
// bottom-left blue, bottom-right white.
TestTexture quadrants() {
    TestTexture t;
    t.width = t.height = 4;
    t.rgba.resize(64);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Row-major, four bytes per texel: texel (2, 1) starts at byte (1 × 4 + 2) × 4 = 24.
            uint8_t* p = &t.rgba[(y * 4 + x) * 4];
            bool right = x >= 2, bottom = y >= 2;
            ccColor4B c = !bottom ? (right ? ccc4(0, 255, 0, 255) : ccc4(255, 0, 0, 255))
                                  : (right ? ccc4(255, 255, 255, 255) : ccc4(0, 0, 255, 255));
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return t;
}

TestTexture solid(int w, int h, ccColor4B c) {
    TestTexture t;
    t.width = w;
    t.height = h;
    // Appends w × h equal texels, so rgba ends up with the w × h × 4 bytes that the pixel source's
    // stride implies.
    for (int i = 0; i < w * h; ++i) t.rgba.insert(t.rgba.end(), {c.r, c.g, c.b, c.a});
    return t;
}

using namespace render_test;

class RenderTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // The map is static and outlives a test, so names registered by an earlier one are dropped
        // here.
        textures().clear();
        // Stands in for real GL textures. The renderer asks by name and gets a borrowed pointer
        // into the map, with the stride in bytes. An unknown name returns false, which the
        // missing-texture test relies on.
        CCSoftRenderer::setPixelSource([](unsigned int name, CCRenderPixels& out) {
            auto it = textures().find(name);
            if (it == textures().end()) return false;
            out.data = it->second.rgba.data();
            out.width = it->second.width;
            out.height = it->second.height;
            out.stride = it->second.width * 4;
            out.premultiplied = it->second.premultiplied;
            return true;
        });
    }
    void TearDown() override {
        // The source is global to the renderer. It is taken out so that tests of other fixtures do
        // not look up their texture names in this map.
        CCSoftRenderer::setPixelSource(nullptr);
        RenderFixture::TearDown();
    }
};

// A 200×100 layer at (100, 50) covers x 100 to 299 and y 50 to 149. The checks take the first and
// last pixel inside and the first ones outside, so an error of a single pixel shows.
TEST_F(RenderTest, ColourLayerFillsItsRectangleWithTheOriginBottomLeft) {
    CCLayerColor* layer = CCLayerColor::create(kRed, 200, 100);
    layer->setPosition(100, 50);
    scene->addChild(layer);
    CCFrameBuffer pic = frame();
    ASSERT_EQ(pic.width(), 960);
    ASSERT_EQ(pic.height(), 640);
    // Inside, in window coordinates from the bottom, and the same pixel by row.
    EXPECT_TRUE(near(pic.pixelAtGL(100, 50), kRed));
    EXPECT_TRUE(near(pic.pixelAtGL(299, 149), kRed));
    // Row 579 from the top is y = 60 from the bottom, inside the layer. Row 60 from the top,
    // checked last, would be red if the picture were upside down.
    EXPECT_TRUE(near(pic.pixel(150, 639 - 60), kRed));
    // Just outside each edge, and the mirrored place near the top.
    EXPECT_TRUE(near(pic.pixelAtGL(99, 60), kBlack));
    EXPECT_TRUE(near(pic.pixelAtGL(300, 60), kBlack));
    EXPECT_TRUE(near(pic.pixelAtGL(150, 49), kBlack));
    EXPECT_TRUE(near(pic.pixelAtGL(150, 150), kBlack));
    EXPECT_TRUE(near(pic.pixel(150, 60), kBlack));
}

TEST_F(RenderTest, DesignResolutionScalesToTheFrame) {
    // Half the frame's 960×640, so one design unit is two pixels. The 10×10 layer at (100, 100)
    // covers 200 to 219 on both axes, and 220 is the first pixel outside.
    view->setDesignResolutionSize(480, 320);
    CCLayerColor* layer = CCLayerColor::create(kRed, 10, 10);
    layer->setPosition(100, 100);
    scene->addChild(layer);
    CCFrameBuffer pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(200, 200), kRed));
    EXPECT_TRUE(near(pic.pixelAtGL(219, 219), kRed));
    EXPECT_TRUE(near(pic.pixelAtGL(220, 210), kBlack));
}

TEST_F(RenderTest, OpacityAndColourBlendOverWhatIsBelow) {
    struct Case {
        ccColor4B below, above;
        ccColor4B want;
    } cases[] = {
        {ccc4(0, 0, 0, 255), ccc4(255, 255, 255, 128), ccc4(128, 128, 128, 255)},
        {ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 64), ccc4(191, 0, 64, 255)},
        {ccc4(10, 20, 30, 255), ccc4(200, 100, 50, 0), ccc4(10, 20, 30, 255)},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty scene, so its two layers are the only ones drawn.
        scene->removeAllChildren();
        scene->addChild(CCLayerColor::create(c.below, 50, 50));
        scene->addChild(CCLayerColor::create(c.above, 50, 50));
        // The result is above × a + below × (1 − a). In the second case a = 64 / 255, about 0.25,
        // so red falls from 255 to 191 and blue rises to 64. With a = 0 the layer below stays
        // unchanged.
        EXPECT_TRUE(near(frame().pixelAtGL(25, 25), c.want));
    }
}

TEST_F(RenderTest, GradientLayerRunsFromStartAtTheTopToEndAtTheBottom) {
    CCLayerGradient* g = CCLayerGradient::create(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255));
    // An odd height gives a true middle row: the centre of row 50 is at 50.5 / 101 = 0.5, where
    // both colours count half. The end rows are sampled half a pixel inside, which the tolerance
    // of 4 covers.
    g->setContentSize(CCSize(100, 101));
    scene->addChild(g);
    CCFrameBuffer pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(50, 100), ccc4(255, 0, 0, 255), 4));
    EXPECT_TRUE(near(pic.pixelAtGL(50, 0), ccc4(0, 0, 255, 255), 4));
    EXPECT_TRUE(near(pic.pixelAtGL(50, 50), ccc4(128, 0, 128, 255), 4));
}

TEST_F(RenderTest, TexturedQuadFollowsRotationAndScale) {
    textures()[7] = quadrants();
    QuadNode* q = QuadNode::create(7, 4, 4);
    // Scale and rotation work about the anchor, so with it in the middle the square stays centred
    // on (100, 100) in both blocks.
    q->setAnchorPoint(CCPoint(0.5f, 0.5f));
    q->setPosition(100, 100);
    scene->addChild(q);
    {
        // Unrotated, scale 2: an 8×8 square centred on (100, 100), red at its
        // top left (in window coordinates: left, above the centre).
        q->setScale(2);
        CCFrameBuffer pic = frame();
        // The square covers 96 to 104. The centre of pixel 97 falls 0.75 texels from the left
        // edge, between two texels of the same colour, so filtering cannot mix quadrants here.
        EXPECT_TRUE(near(pic.pixelAtGL(97, 102), kRed));
        EXPECT_TRUE(near(pic.pixelAtGL(102, 102), ccc4(0, 255, 0, 255)));
        EXPECT_TRUE(near(pic.pixelAtGL(97, 97), ccc4(0, 0, 255, 255)));
        EXPECT_TRUE(near(pic.pixelAtGL(102, 97), ccc4(255, 255, 255, 255)));
        EXPECT_TRUE(near(pic.pixelAtGL(105, 100), kBlack));
    }
    {
        // Rotated 90° clockwise: the top-left quadrant moves to the top right.
        q->setRotation(90);
        // The scale of 2 still holds from the first block, so the same four positions are sampled
        // and only the colours move round.
        CCFrameBuffer pic = frame();
        EXPECT_TRUE(near(pic.pixelAtGL(102, 102), kRed));
        EXPECT_TRUE(near(pic.pixelAtGL(102, 97), ccc4(0, 255, 0, 255)));
        EXPECT_TRUE(near(pic.pixelAtGL(97, 102), ccc4(0, 0, 255, 255)));
        EXPECT_TRUE(near(pic.pixelAtGL(97, 97), ccc4(255, 255, 255, 255)));
    }
}

TEST_F(RenderTest, TintMultipliesAndOpacityFades) {
    textures()[3] = solid(8, 8, ccc4(200, 100, 50, 255));
    QuadNode* q = QuadNode::create(3, 40, 40);
    scene->addChild(q);
    // Each channel is texel × tint / 255: 200 × 128 / 255 is about 100, 100 × 255 / 255 stays 100,
    // and 50 × 0 is 0.
    q->setColor(ccc3(128, 255, 0));
    EXPECT_TRUE(near(frame().pixelAtGL(20, 20), ccc4(100, 100, 0, 255), 2));
    // The tint goes back to white so that only the opacity acts. Half of (200, 100, 50) over black
    // is (100, 50, 25).
    q->setColor(ccc3(255, 255, 255));
    q->setOpacity(128);
    EXPECT_TRUE(near(frame().pixelAtGL(20, 20), ccc4(100, 50, 25, 255), 2));
}

TEST_F(RenderTest, BlendFunctionsMapToTheirOperators) {
    textures()[4] = solid(4, 4, ccc4(100, 50, 200, 255));
    struct Case {
        ccBlendFunc blend;
        ccColor4B want;  // over a (60, 60, 60) background
    } cases[] = {
        {kCCBlendFuncAlpha(), ccc4(100, 50, 200, 255)},
        {ccBlendFuncMake(VORN_GL_SRC_ALPHA, VORN_GL_ONE), ccc4(160, 110, 255, 255)},
        {ccBlendFuncMake(VORN_GL_DST_COLOR, VORN_GL_ONE_MINUS_SRC_ALPHA), ccc4(24, 12, 47, 255)},
    };
    // The opaque alpha case replaces the background. The additive case sums, and blue 200 + 60
    // stops at 255. The DST_COLOR case multiplies: 100 × 60 / 255 is about 24, and the
    // background's factor is 0.
    for (const Case& c : cases) {
        scene->removeAllChildren();
        scene->addChild(CCLayerColor::create(ccc4(60, 60, 60, 255), 40, 40));
        QuadNode* q = QuadNode::create(4, 40, 40);
        q->blend = c.blend;
        scene->addChild(q);
        // GL constants are usually written in hex, so a failing pair is printed that way.
        EXPECT_TRUE(near(frame().pixelAtGL(20, 20), c.want, 2)) << std::hex << c.blend.src << " " << c.blend.dst;
    }
}

TEST_F(RenderTest, PremultipliedTexturesAreNotMultipliedTwice) {
    TestTexture t = solid(4, 4, ccc4(128, 0, 0, 128));  // red at half alpha, premultiplied
    t.premultiplied = true;
    textures()[5] = t;
    scene->addChild(CCLayerColor::create(ccc4(0, 0, 255, 255), 40, 40));
    QuadNode* q = QuadNode::create(5, 40, 40);
    q->blend = kCCBlendFuncPremultiplied();
    scene->addChild(q);
    // The red goes in as stored, 128, and the blue keeps 255 × (1 − 128 / 255) = 127. A second
    // multiplication by alpha would bring the red down to about 64.
    EXPECT_TRUE(near(frame().pixelAtGL(20, 20), ccc4(128, 0, 127, 255), 2));
}

TEST_F(RenderTest, ZOrderThenArrivalDecideWhatIsOnTop) {
    CCLayerColor* a = CCLayerColor::create(ccc4(255, 0, 0, 255), 50, 50);
    CCLayerColor* b = CCLayerColor::create(ccc4(0, 255, 0, 255), 50, 50);
    // The layer with the higher z is added first, so drawing in order of arrival alone would
    // wrongly put green on top.
    scene->addChild(a, 1);
    scene->addChild(b, 0);
    EXPECT_TRUE(near(frame().pixelAtGL(10, 10), ccc4(255, 0, 0, 255)));
    scene->addChild(CCLayerColor::create(ccc4(0, 0, 255, 255), 50, 50), 1);  // same z as a, later: on top
    EXPECT_TRUE(near(frame().pixelAtGL(10, 10), ccc4(0, 0, 255, 255)));
    // Changing the order of a node already in the scene must take effect in the next frame and
    // lift it over the later blue layer.
    a->setZOrder(2);
    EXPECT_TRUE(near(frame().pixelAtGL(10, 10), ccc4(255, 0, 0, 255)));
}

TEST_F(RenderTest, ClippingNodeCropsItsChildAtTheStencilEdge) {
    for (bool inverted : {false, true}) {
        scene->removeAllChildren();
        CCDrawNode* stencil = CCDrawNode::create();
        CCPoint rect[4] = {CCPoint(100, 100), CCPoint(200, 100), CCPoint(200, 150), CCPoint(100, 150)};
        // An opaque fill with a border of width 0, so the stencil's edge is exactly the rectangle:
        // x 100 to 199 and y 100 to 149.
        stencil->drawPolygon(rect, 4, ccc4f(1, 1, 1, 1), 0, ccc4f(0, 0, 0, 0));
        CCClippingNode* clip = CCClippingNode::create(stencil);
        clip->setInverted(inverted);
        // The child fills the window, so whether a pixel is red depends on the clip alone.
        clip->addChild(CCLayerColor::create(kRed, 960, 640));
        scene->addChild(clip);
        CCFrameBuffer pic = frame();
        // Inverting swaps the two expectations, which lets the same six samples serve both passes.
        const ccColor4B in = inverted ? kBlack : kRed, out = inverted ? kRed : kBlack;
        EXPECT_TRUE(near(pic.pixelAtGL(100, 100), in)) << inverted;
        EXPECT_TRUE(near(pic.pixelAtGL(199, 149), in)) << inverted;
        EXPECT_TRUE(near(pic.pixelAtGL(99, 120), out)) << inverted;
        EXPECT_TRUE(near(pic.pixelAtGL(200, 120), out)) << inverted;
        EXPECT_TRUE(near(pic.pixelAtGL(150, 150), out)) << inverted;
        EXPECT_TRUE(near(pic.pixelAtGL(150, 99), out)) << inverted;
    }
}

// A node that clips its children to its content rectangle without a
// stencil node, as layout panels do.
class RectClipNode : public CCNode {
public:
    static RectClipNode* create(float w, float h) {
        RectClipNode* n = new RectClipNode();
        n->init();
        n->autorelease();
        n->setContentSize(CCSize(w, h));
        return n;
    }
    void visit() override {
        CCClipRecord clip;
        clip.node = this;
        CCPoint origin = convertToWorldSpace(CCPoint(0, 0));
        // Only the origin goes through the transform and the size is used as it is, so the node is
        // meant to be neither scaled nor rotated.
        clip.stencilBox = CCRect(origin.x, origin.y, getContentSize().width, getContentSize().height);
        clip.hasStencil = false;
        // The push has to come before the children are visited and the pop after, so that the
        // record covers their draws and not those of later siblings.
        CCDrawLog::pushClip(clip);
        CCNode::visit();
        CCDrawLog::popClip();
    }
};

TEST_F(RenderTest, ClipRecordsWithoutAStencilClipToTheirBox) {
    RectClipNode* panel = RectClipNode::create(100, 60);
    panel->setPosition(200, 100);
    CCLayerColor* big = CCLayerColor::create(kRed, 300, 300);
    // Relative to the panel, so the layer covers x 150 to 449 and y 50 to 349. It sticks out on
    // all four sides, and black beyond the panel can only come from the clip.
    big->setPosition(-50, -50);
    panel->addChild(big);
    scene->addChild(panel);
    CCFrameBuffer pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(200, 100), kRed));
    EXPECT_TRUE(near(pic.pixelAtGL(299, 159), kRed));
    EXPECT_TRUE(near(pic.pixelAtGL(199, 120), kBlack));
    EXPECT_TRUE(near(pic.pixelAtGL(300, 120), kBlack));
    EXPECT_TRUE(near(pic.pixelAtGL(250, 160), kBlack));
    EXPECT_TRUE(near(pic.pixelAtGL(250, 99), kBlack));
}

TEST_F(RenderTest, AlphaThresholdClipsByTheStencilTexels) {
    // Stencil texture: left half opaque, right half transparent.
    TestTexture t;
    t.width = 4;
    t.height = 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) t.rgba.insert(t.rgba.end(), {255, 255, 255, uint8_t(x < 2 ? 255 : 0)});
    textures()[9] = t;
    QuadNode* stencil = QuadNode::create(9, 100, 100);
    CCClippingNode* clip = CCClippingNode::create(stencil);
    clip->setAlphaThreshold(0.5f);
    clip->addChild(CCLayerColor::create(kRed, 960, 640));
    scene->addChild(clip);
    CCFrameBuffer pic = frame();
    // Four texels over 100 pixels are 25 pixels each, so the opaque half ends at x = 50. The
    // sample at 80 is inside the quad but transparent, and 120 is outside the quad.
    EXPECT_TRUE(near(pic.pixelAtGL(20, 50), kRed));
    EXPECT_TRUE(near(pic.pixelAtGL(80, 50), kBlack));
    EXPECT_TRUE(near(pic.pixelAtGL(120, 50), kBlack));
    // With threshold 1 the whole stencil quad clips.
    clip->setAlphaThreshold(1);
    pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(80, 50), kRed));
    EXPECT_TRUE(near(pic.pixelAtGL(120, 50), kBlack));
}

TEST_F(RenderTest, DrawNodeShapesAreFilled) {
    CCDrawNode* node = CCDrawNode::create();
    node->drawDot(CCPoint(100, 100), 10, ccc4f(0, 1, 0, 1));
    // The 3 is a radius: the bar reaches from y = 97 to 103, so 101 is inside and 105 is not. For
    // the dot of radius 10, 107 is inside and 112 is not.
    node->drawSegment(CCPoint(300, 100), CCPoint(400, 100), 3, ccc4f(0, 0, 1, 1));
    CCPoint tri[3] = {CCPoint(500, 100), CCPoint(600, 100), CCPoint(550, 200)};
    node->drawPolygon(tri, 3, ccc4f(1, 0, 0, 1), 2, ccc4f(1, 1, 1, 1));
    node->setBlendFunc(kCCBlendFuncAlpha());
    scene->addChild(node);
    CCFrameBuffer pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(100, 100), ccc4(0, 255, 0, 255)));
    EXPECT_TRUE(near(pic.pixelAtGL(107, 100), ccc4(0, 255, 0, 255)));
    EXPECT_TRUE(near(pic.pixelAtGL(112, 100), kBlack));
    EXPECT_TRUE(near(pic.pixelAtGL(350, 101), ccc4(0, 0, 255, 255)));
    EXPECT_TRUE(near(pic.pixelAtGL(350, 105), kBlack));
    EXPECT_TRUE(near(pic.pixelAtGL(550, 130), kRed));
    // This point is on the triangle's bottom edge, where the white border covers the red fill.
    EXPECT_TRUE(near(pic.pixelAtGL(550, 100), ccc4(255, 255, 255, 255), 2));  // on the border
    EXPECT_TRUE(near(pic.pixelAtGL(550, 210), kBlack));
}

TEST_F(RenderTest, TextureWithoutPixelsDrawsNothingAndLogsOnce) {
    scene->addChild(CCLayerColor::create(ccc4(0, 0, 255, 255), 40, 40));
    // No test registers 404, so the pixel source returns false for both quads and the blue layer
    // under them must stay visible.
    scene->addChild(QuadNode::create(404, 40, 40));
    scene->addChild(QuadNode::create(404, 20, 20));
    LogCapture::start();
    LogCapture::setEcho(false);
    // The counter runs on across frames, so the test compares the difference and not the total.
    unsigned int before = CCSoftRenderer::missingTextureDraws();
    CCFrameBuffer pic = frame();
    // Renders the same log a second time. Two quads in two renders make the four draws counted
    // below, while the message must still appear only once.
    CCSoftRenderer::renderDrawLog(CCSoftRenderer::windowTarget(), pic);
    size_t lines = 0;
    for (const LogLine& l : LogCapture::lines())
        if (l.text.find("texture 404 has no pixels") != std::string::npos) ++lines;
    LogCapture::stop();
    EXPECT_TRUE(near(pic.pixelAtGL(10, 10), ccc4(0, 0, 255, 255)));
    EXPECT_EQ(CCSoftRenderer::missingTextureDraws() - before, 4u);
    EXPECT_EQ(lines, 1u);
}

TEST_F(RenderTest, ScreenshotWritesThePictureAsPngAndRefusesBadPaths) {
    CCLayerColor* layer = CCLayerColor::create(kRed, 100, 100);
    layer->setPosition(10, 20);
    scene->addChild(layer);
    // saveScreenshot takes only a path, so the scene has to go through a step first for there to
    // be something to save.
    step();
    vorn_test::TempDir dir;
    std::string path = dir.path() + "/shot.png";
    ASSERT_TRUE(CCSoftRenderer::saveScreenshot(path));
    CCImage* image = new CCImage();
    ASSERT_TRUE(image->initWithImageFile(path));
    EXPECT_EQ(image->getWidth(), 960);
    EXPECT_EQ(image->getHeight(), 640);
    // The reader below steps four bytes per pixel, so any other format has to stop the test here.
    ASSERT_EQ(image->getBytesPerPixel(), 4);
    auto at = [&](int x, int yFromBottom) {
        // File rows run from the top, so y = 50 from the bottom is row 589.
        const unsigned char* p = image->getData() + ((639 - yFromBottom) * 960 + x) * 4;
        return ccc4(p[0], p[1], p[2], p[3]);
    };
    EXPECT_TRUE(near(at(50, 50), kRed));
    EXPECT_TRUE(near(at(5, 50), kBlack));
    // The image was made with new and never autoreleased, so the test gives up its reference
    // itself.
    image->release();

    LogCapture::start();
    LogCapture::setEcho(false);
    // The folder does not exist, so the file cannot be opened. The call must report this by
    // returning false and logging a message.
    EXPECT_FALSE(CCSoftRenderer::saveScreenshot(dir.path() + "/no/such/folder/shot.png"));
    EXPECT_TRUE(LogCapture::contains("cannot open for writing"));
    LogCapture::stop();
}

}  // namespace
