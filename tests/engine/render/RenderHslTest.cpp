// The renderer's HSL program draws: the fragment maths on the sampled texel
// and the GL blend equation with the draw's own factors.
#include <gtest/gtest.h>

#include <vector>

#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLProgram.h"
#include "engine/director/CCGLStateCache.h"
#include "engine/director/CCShaderCache.h"
#include "engine/render/CCHslEffect.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/textures/CCTexture2D.h"
#include "tests/engine/render/RenderTestSupport.h"

using namespace engine;
using namespace render_test;

namespace {

// A 40 × 40 textured strip drawn with the HSL program and the node's
// uniforms and blend.
class HslStripNode : public CCNode {
public:
    static HslStripNode* create(CCTexture2D* texture) {
        HslStripNode* n = new HslStripNode();
        n->init();
        n->autorelease();
        n->m_texture = texture;
        // The node takes its own reference, because hslSolidTexture returns an autoreleased
        // texture that may otherwise go before the node is drawn. The destructor gives it back and
        // does not check for null, so nodes must be made through create.
        texture->retain();
        return n;
    }
    ~HslStripNode() override { m_texture->release(); }
    // Tests set these two fields after create; draw reads them when the frame runs, so they must
    // be set before frame().
    CCHslUniforms uniforms;
    ccBlendFunc blend = kCCBlendFuncAlpha();
    void draw() override {
        CCGLProgram* p = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_hsl);
        const float values[7] = {uniforms.addHue,   uniforms.addSat,  uniforms.addLig,  uniforms.addRed,
                                 uniforms.addGreen, uniforms.addBlue, uniforms.addAlpha};
        const char* names[7] = {"AddHue", "AddSat", "AddLig", "AddRed", "AddGreen", "AddBlue", "AddAlpha"};
        // The strips share one program, so each draw writes all seven values, even unchanged ones.
        // Skipping one would leave the value of the strip drawn before it.
        for (int i = 0; i < 7; ++i) p->setUniformLocationWith1f(p->getUniformLocationForName(names[i]), values[i]);
        const Transform2D& w = currentTransform();
        auto corner = [&](float x, float y, float u, float v) {
            ccV3F_C4B_T2F out;
            CCPoint at = w.apply(CCPoint(x, y));
            out.vertices.x = at.x;
            out.vertices.y = at.y;
            out.colors = ccc4(255, 255, 255, 255);
            out.texCoords.u = u;
            out.texCoords.v = v;
            return out;
        };
        // Strip order is bottom-left, bottom-right, top-left, top-right, which makes two triangles
        // sharing the diagonal. The bottom corners take v = 1 because texture row 0 is the top of
        // the image.
        std::vector<ccV3F_C4B_T2F> strip = {corner(0, 0, 0, 1), corner(40, 0, 1, 1), corner(0, 40, 0, 0),
                                            corner(40, 40, 1, 0)};
        CCDrawLog::drawPrimitives(this, kCCShader_Position_hsl, m_texture->getName(), blend,
                                  VORN_GL_TRIANGLE_STRIP, strip);
    }

private:
    CCTexture2D* m_texture = nullptr;
};

CCTexture2D* hslSolidTexture(ccColor4B c) {
    std::vector<uint8_t> bytes(8 * 8 * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) bytes[i] = c.r, bytes[i + 1] = c.g, bytes[i + 2] = c.b, bytes[i + 3] = c.a;
    CCTexture2D* t = new CCTexture2D();
    t->initWithData(bytes.data(), bytes.size(), kCCTexture2DPixelFormat_RGBA8888, 8, 8, CCSize(8, 8));
    t->autorelease();
    return t;
}

class RenderHslTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // The base SetUp must come first. The program has to be in the cache before any frame,
        // because draw looks it up by this key.
        CCGLProgram* p = CCGLProgram::createWithByteArrays(ccPositionTextureColor_vert, ccPositionHsl_frag);
        ASSERT_NE(p, nullptr);
        CCShaderCache::sharedShaderCache()->addProgram(p, kCCShader_Position_hsl);
        // At z -1 the red layer lies under the strips, which are added at the default order. It is
        // the destination colour in the blend sums below.
        scene->addChild(CCLayerColor::create(kRed), -1);
    }
    // Places a 40-pixel square at (x, 100), so the test samples its centre at (x + 20, 120).
    HslStripNode* strip(ccColor4B texel, float x) {
        HslStripNode* n = HslStripNode::create(hslSolidTexture(texel));
        n->setPosition(CCPoint(x, 100));
        scene->addChild(n);
        return n;
    }
};

TEST_F(RenderHslTest, ShiftsAndTheBlendEquationReachThePixels) {
    HslStripNode* green = strip(ccc4(255, 0, 0, 255), 100);  // red turned a third round: green
    green->uniforms.addHue = 1.0f / 3.0f;
    green->blend = {VORN_GL_ONE, VORN_GL_ONE_MINUS_SRC_ALPHA};
    HslStripNode* dark = strip(ccc4(0, 0, 255, 255), 200);  // blue at half its lightness
    // Pure blue has lightness 0.5. Taking away 0.25 leaves 0.25, which at full saturation gives a
    // blue of 0.5, or 128.
    dark->uniforms.addLig = -0.25f;
    dark->blend = {VORN_GL_ONE, VORN_GL_ONE_MINUS_SRC_ALPHA};
    HslStripNode* half = strip(ccc4(255, 0, 0, 255), 300);  // green at half alpha over the red
    half->uniforms.addHue = 1.0f / 3.0f;
    half->uniforms.addAlpha = 0.5f;
    // Half of the green plus half of the red below gives (128, 128, 0).
    half->blend = {VORN_GL_SRC_ALPHA, VORN_GL_ONE_MINUS_SRC_ALPHA};
    HslStripNode* squared = strip(ccc4(128, 128, 128, 255), 400);  // the colour blend squares it
    // The source factor is the colour itself: 128 × 128 / 255 is about 64. The source alpha is 1,
    // so the red below counts for nothing.
    squared->blend = {VORN_GL_SRC_COLOR, VORN_GL_ONE_MINUS_SRC_ALPHA};
    HslStripNode* added = strip(ccc4(0, 0, 255, 255), 500);  // added to the red
    added->blend = {VORN_GL_ONE, VORN_GL_ONE};
    CCFrameBuffer fb = frame();
    EXPECT_TRUE(near(fb.pixelAtGL(120, 120), kGreen));
    EXPECT_TRUE(near(fb.pixelAtGL(220, 120), ccc4(0, 0, 128, 255)));
    EXPECT_TRUE(near(fb.pixelAtGL(320, 120), ccc4(128, 128, 0, 255)));
    EXPECT_TRUE(near(fb.pixelAtGL(420, 120), ccc4(64, 64, 64, 255)));
    EXPECT_TRUE(near(fb.pixelAtGL(520, 120), ccc4(255, 0, 255, 255)));
    EXPECT_TRUE(near(fb.pixelAtGL(150, 120), kRed));  // outside the strips
    for (const CCDrawCall& call : CCDrawLog::entries())
        if (call.node == green) {
            // The log entry must hold the value from the time of its own draw, since later strips
            // have since written AddHue on the same program.
            EXPECT_FLOAT_EQ(call.uniforms.at("AddHue")[0], 1.0f / 3.0f);
        }
}

}  // namespace
