// HSL sprites and fades: the colour transform on rendered pixels against a
// reference written here, the blend and uniforms a draw carries, the
// program's absence and replacement, and the fade's arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/anim/HSLFade.h"
#include "core/anim/HSLSprite.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLProgram.h"
#include "engine/director/CCShaderCache.h"
#include "engine/director/GLStandIn.h"
#include "engine/render/CCHslEffect.h"
#include "tests/core/effects/EffectsSupport.h"

using namespace engine;
using render_test::near;

namespace {

// The HSL shift written the textbook way (chroma and hue sector), with the
// effect's rules: a hue pushed below 0 gets +1 once, then H, S and L are
// clamped to [0, 1] (a hue above 1 stays red).
void referenceHsl(double r, double g, double b, double dh, double ds, double dl, double out[3]) {
    // The conversion to HSL starts from the largest and smallest channel. For (200, 100, 50): l =
    // 0.49, chroma 0.588, s = 0.6, h = 0.0556. With dh = 0.5 the hue becomes 0.5556, which is
    // sector 3, and the way back gives (50, 150, 200).
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double l = (mx + mn) / 2, h = 0, s = 0;
    // Greys keep h = s = 0. This also guards both divisions: c is 0 for a grey, and 1 - |2l - 1|
    // reaches 0 only at black and white, which are greys too.
    if (mx > mn) {
        double c = mx - mn;
        s = c / (1 - std::fabs(2 * l - 1));
        // Adding 6 before fmod keeps the red sector positive, so a red with more blue than green
        // lands just below 6 here. A tie for the maximum goes to red first, then green.
        double hp = mx == r ? std::fmod((g - b) / c + 6, 6) : mx == g ? (b - r) / c + 2 : (r - g) / c + 4;
        h = hp / 6;
        // A hue of 0.95 becomes -0.05. Unshifted, the +1 below brings it back to 0.95, but with dh
        // = 0.1 it ends at 0.05, where a hue kept at 0.95 would pass 1 and be clamped to red.
        if (mx == r && g < b) h -= 1;  // the effect keeps red-side hues negative
    }
    h += dh, s += ds, l += dl;
    // The +1 must come before the clamp. Red shifted by -0.25 gives 0.75, a violet; green shifted
    // by -1.5 gives -1.167, then -0.167, and is clamped to 0, which is red.
    if (h < 0) h += 1;
    auto clamp01 = [](double v) { return std::min(1.0, std::max(0.0, v)); };
    h = clamp01(h), s = clamp01(s), l = clamp01(l);
    double c = (1 - std::fabs(2 * l - 1)) * s;
    double hp = std::fmod(h * 6, 6);
    if (h >= 1) hp = 0;  // hue 1 is red
    // x is the middle channel, rising and falling between 0 and c across a pair of sectors; m then
    // lifts all three channels so that their extremes centre on l.
    double x = c * (1 - std::fabs(std::fmod(hp, 2) - 1));
    double m = l - c / 2;
    double rgb[3];
    int sector = static_cast<int>(hp);
    switch (sector) {
    case 0: rgb[0] = c, rgb[1] = x, rgb[2] = 0; break;
    case 1: rgb[0] = x, rgb[1] = c, rgb[2] = 0; break;
    case 2: rgb[0] = 0, rgb[1] = c, rgb[2] = x; break;
    case 3: rgb[0] = 0, rgb[1] = x, rgb[2] = c; break;
    case 4: rgb[0] = x, rgb[1] = 0, rgb[2] = c; break;
    default: rgb[0] = c, rgb[1] = 0, rgb[2] = x; break;
    }
    for (int k = 0; k < 3; ++k) out[k] = rgb[k] + m;
}

// Finds the first logged draw of a node, or null when it was not drawn, so callers assert on the
// result. The pointer refers to a log entry, which is why the tests look it up again after another
// step.
const CCDrawCall* drawOf(const CCNode* node) {
    for (const CCDrawCall& call : CCDrawLog::entries())
        if (call.node == node) return &call;
    return nullptr;
}

// Gives the first component of a uniform. A missing or empty one yields NAN, which equals nothing,
// so a float comparison fails on it and a test for absence can use isnan.
float uniformOf(const CCDrawCall& call, const char* name) {
    auto it = call.uniforms.find(name);
    return it == call.uniforms.end() || it->second.empty() ? NAN : it->second[0];
}

// Adds a temporary image folder to the render fixture. As a member, the folder outlives TearDown
// and goes with the fixture object.
class HslSpriteTest : public render_test::RenderFixture {
protected:
    // The shader cache is shared, so the HSL program goes back under its key before the base
    // fixture takes its own setup down.
    void TearDown() override {
        HSLSprite::loadHslProgram();  // tests may replace it
        RenderFixture::TearDown();
    }
    vorn_test::TempDir dir;
};

// One texel colour, the three shifts applied to it and the sprite colour that multiplies the
// shifted result.
struct HslCase {
    ccColor4B colour;
    float dh, ds, dl;
    ccColor3B tint;
};

// Draws all cases in one frame and compares the pixel at each sprite's position with the
// reference, which shares no code with the effect.
TEST_F(HslSpriteTest, RenderedPixelsFollowTheHslShiftTintAndSquaringBlend) {
    const HslCase cases[] = {
        {ccc4(200, 100, 50, 255), 0, 0, 0, ccc3(255, 255, 255)},          // unchanged colour
        {ccc4(200, 100, 50, 255), 0.5f, 0, 0, ccc3(255, 255, 255)},       // opposite hue
        {ccc4(255, 0, 0, 255), -0.25f, 0, 0, ccc3(255, 255, 255)},        // below 0: +1 once
        {ccc4(0, 0, 255, 255), 0.5f, 0, 0, ccc3(255, 255, 255)},          // above 1: red, not wrapped
        {ccc4(0, 255, 0, 255), -1.5f, 0, 0, ccc3(255, 255, 255)},         // far below: clamped to 0
        {ccc4(100, 150, 200, 255), 0, -1, 0, ccc3(255, 255, 255)},        // grey
        {ccc4(100, 150, 200, 255), 0.1f, 0.2f, 0.3f, ccc3(255, 255, 255)},
        {ccc4(60, 180, 90, 255), 0, 0, -0.2f, ccc3(255, 128, 0)},         // tinted by the colour
        {ccc4(128, 128, 128, 255), 0.3f, 0.5f, 0, ccc3(255, 255, 255)},   // grey gains a hue
    };
    std::vector<HSLSprite*> sprites;
    int i = 0;
    for (const HslCase& c : cases) {
        // A file name per case keeps one case from picking up the image of another. The 40-unit
        // spacing leaves the 16-pixel sprites apart.
        std::string file = effects_test::solidPng(dir, "c" + std::to_string(i) + ".png", 16, 16, c.colour);
        HSLSprite* sprite = HSLSprite::create(file);
        ASSERT_NE(sprite, nullptr);
        sprite->setHSL(c.dh, c.ds, c.dl);
        sprite->setColor(c.tint);
        sprite->setPosition(CCPoint(40 + 40 * i, 100));
        scene->addChild(sprite);
        sprites.push_back(sprite);
        ++i;
    }
    CCFrameBuffer fb = frame();
    i = 0;
    for (const HslCase& c : cases) {
        double ref[3];
        referenceHsl(c.colour.r / 255.0, c.colour.g / 255.0, c.colour.b / 255.0, c.dh, c.ds, c.dl, ref);
        const double tint[3] = {c.tint.r / 255.0, c.tint.g / 255.0, c.tint.b / 255.0};
        ccColor4B want = ccc4(0, 0, 0, 255);
        uint8_t* channel[3] = {&want.r, &want.g, &want.b};
        for (int k = 0; k < 3; ++k) {
            // The source factor is the source colour itself, so a channel is multiplied by itself;
            // black adds nothing from the destination. The unchanged 200 therefore shows as 200 ×
            // 200 / 255 = 157, and 100 as 39.
            double f = ref[k] * tint[k];
            *channel[k] = static_cast<uint8_t>(std::lround(f * f * 255));  // (SRC_COLOR, 1 - SRC_ALPHA) on black
        }
        EXPECT_TRUE(near(fb.pixelAtGL(40 + 40 * i, 100), want)) << "case " << i;
        ++i;
    }
}

TEST_F(HslSpriteTest, UnshiftedFragmentKeepsTheTexelAndDrawsWithTheColourBlend) {
    // The fragment maths itself: all shifts 0, white, opaque.
    for (float r : {0.0f, 0.2f, 0.55f, 1.0f})
        for (float g : {0.0f, 0.7f, 1.0f})
            for (float b : {0.1f, 0.9f}) {
                // The grid covers greys' neighbours, pure channels and red-side hues with more
                // blue than green, where the negative hue has to come back to the same colour.
                // Alpha 0.8 must pass through as well.
                float in[4] = {r, g, b, 0.8f}, out[4];
                hslFragment(in, CCHslUniforms(), out);
                for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], in[k], 1e-5) << r << " " << g << " " << b;
            }
    // Tint factors outside [0, 1] are clamped, values that are not numbers count as 0.
    CCHslUniforms wild;
    wild.addRed = 3, wild.addGreen = -1, wild.addBlue = NAN, wild.addAlpha = 2, wild.addLig = NAN;
    float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f}, out[4];
    // Red 3 counts as 1 and keeps 0.5; green -1 and blue NAN count as 0 and give 0; alpha 2 counts
    // as 1 and keeps 0.5. The NAN lightness shift leaves the grey as it was.
    hslFragment(grey, wild, out);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 0.5f);
    HSLSprite* sprite = HSLSprite::create(effects_test::solidPng(dir, "w.png", 8, 8, ccc4(10, 20, 30, 255)));
    ASSERT_NE(sprite, nullptr);
    // The parent passes both colour and opacity down, so the draw can show which of them the
    // sprite takes from the displayed values. Green 51 / 255 gives the 0.2 expected below.
    CCNodeRGBA* parent = CCNodeRGBA::create();
    parent->setCascadeColorEnabled(true);
    parent->setColor(ccc3(255, 51, 0));
    parent->setOpacity(100);
    parent->setCascadeOpacityEnabled(true);
    // 204 / 255 is 0.8. Combined with the parent's 100 the displayed opacity would be about 0.31,
    // so the two possible sources of AddAlpha cannot be confused.
    sprite->setOpacity(204);
    parent->addChild(sprite);
    scene->addChild(parent);
    step();
    const CCDrawCall* call = drawOf(sprite);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->program, "KCCShader_Position_hsl");
    EXPECT_EQ(call->blend.src, unsigned(VORN_GL_SRC_COLOR));
    EXPECT_EQ(call->blend.dst, unsigned(VORN_GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(call->mode, unsigned(VORN_GL_TRIANGLE_STRIP));
    EXPECT_EQ(call->vertexCount, 4u);
    EXPECT_FLOAT_EQ(uniformOf(*call, "AddRed"), 1.0f);
    EXPECT_FLOAT_EQ(uniformOf(*call, "AddGreen"), 0.2f);  // the colour inherited from the parent
    EXPECT_FLOAT_EQ(uniformOf(*call, "AddBlue"), 0.0f);
    EXPECT_FLOAT_EQ(uniformOf(*call, "AddAlpha"), 0.8f);  // its own opacity, not the displayed one
    EXPECT_FLOAT_EQ(sprite->getAlphaFactor(), 0.8f);
    EXPECT_FLOAT_EQ(uniformOf(*call, "AddHue"), 0.0f);
}

// With HSL switched off the sprite draws with the plain texture program, and its lightness decides
// only the source factor: SRC_ALPHA at 0.5, ONE at 0.
TEST_F(HslSpriteTest, LightnessPicksTheBlendWhenDrawnWithoutHsl) {
    HSLSprite* sprite = HSLSprite::create(effects_test::solidPng(dir, "l.png", 8, 8, ccc4(10, 20, 30, 255)));
    ASSERT_NE(sprite, nullptr);
    scene->addChild(sprite);
    sprite->setUseHsl(false);
    sprite->setL(0.5f);
    step();
    const CCDrawCall* call = drawOf(sprite);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->program, "ShaderPositionTextureColor");
    EXPECT_EQ(call->blend.src, unsigned(VORN_GL_SRC_ALPHA));
    // The same sprite is changed and drawn again, so the blend has to follow the current lightness
    // and not the one it was first drawn with.
    sprite->setL(0);
    step();
    call = drawOf(sprite);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->blend.src, unsigned(VORN_GL_ONE));
    EXPECT_EQ(call->blend.dst, unsigned(VORN_GL_ONE_MINUS_SRC_ALPHA));
    sprite->setUseHsl(true);  // the HSL draw takes its own blend again
    step();
    call = drawOf(sprite);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->program, "KCCShader_Position_hsl");
    EXPECT_EQ(call->blend.src, unsigned(VORN_GL_SRC_COLOR));
}

// An unusable program under the HSL key must lead to the plain program, not to a lost draw.
TEST_F(HslSpriteTest, AProgramThatDidNotLinkIsNotDrawnWith) {
    CCGLProgram* broken = new CCGLProgram();  // never initialised: a failed build
    CCShaderCache::sharedShaderCache()->addProgram(broken, kCCShader_Position_hsl);
    // Gives up the reference from new and leaves the program to its cache entry.
    broken->release();
    HSLSprite* sprite = HSLSprite::create(effects_test::solidPng(dir, "b.png", 8, 8, ccc4(200, 0, 0, 255)));
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(CCPoint(100, 100));
    scene->addChild(sprite);
    CCFrameBuffer fb = frame();
    const CCDrawCall* call = drawOf(sprite);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->program, "ShaderPositionTextureColor");
    // The full 200 also proves the plain blend: the squaring HSL blend would have left 157 here.
    EXPECT_TRUE(near(fb.pixelAtGL(100, 100), ccc4(200, 0, 0, 255)));
}

// Uniform locations belong to one linked program, so they have to be looked up again when the
// program under the key changes or is linked anew.
TEST_F(HslSpriteTest, LocationsFollowAReplacedProgramAndAReload) {
    HSLSprite* sprite = HSLSprite::create(effects_test::solidPng(dir, "r.png", 8, 8, ccc4(200, 0, 0, 255)));
    ASSERT_NE(sprite, nullptr);
    // Three different shifts, exact in binary, so that a value written to the wrong location shows
    // up as a mismatch.
    sprite->setHSL(0.125f, 0.25f, 0.375f);
    scene->addChild(sprite);
    // This first draw uses the original program; locations remembered from it would be stale after
    // the swap.
    step();
    // The context comes back with a program whose uniforms lie elsewhere.
    CCGLProgram* other = CCGLProgram::createWithByteArrays(
        ccPositionTextureColor_vert,
        "uniform float Spare; uniform float AddLig; uniform float AddAlpha; uniform float AddSat;\n"
        "uniform float AddBlue; uniform float AddHue; uniform float AddGreen; uniform float AddRed;\n"
        "void main() {}\n");
    ASSERT_NE(other, nullptr);
    CCShaderCache::sharedShaderCache()->addProgram(other, kCCShader_Position_hsl);
    step();
    const CCDrawCall* call = drawOf(sprite);
    ASSERT_NE(call, nullptr);
    EXPECT_FLOAT_EQ(uniformOf(*call, "AddHue"), 0.125f);
    EXPECT_FLOAT_EQ(uniformOf(*call, "AddSat"), 0.25f);
    EXPECT_FLOAT_EQ(uniformOf(*call, "AddLig"), 0.375f);
    EXPECT_FLOAT_EQ(uniformOf(*call, "AddAlpha"), 1.0f);
    // Spare takes the first place in the list to move the others along, and the sprite must not
    // write to it.
    EXPECT_TRUE(std::isnan(uniformOf(*call, "Spare")));
    // A reload of the cached programs builds the HSL program again.
    HSLSprite::loadHslProgram();
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_hsl);
    // The count is taken before the reload. One more link on the same object shows that the
    // program was rebuilt in place, so the key still leads to it.
    unsigned int links = program->linkCount();
    GLStandIn::reloadDefaultShaders();
    EXPECT_EQ(program->linkCount(), links + 1);
    EXPECT_EQ(program->getFragmentSource(), ccPositionHsl_frag);
    step();
    call = drawOf(sprite);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->program, "KCCShader_Position_hsl");
    EXPECT_FLOAT_EQ(uniformOf(*call, "AddSat"), 0.25f);
}

// Both factories report failure as null, which callers have to check before using the sprite.
TEST_F(HslSpriteTest, MissingImageGivesNone) {
    EXPECT_EQ(HSLSprite::create(dir.path() + "/none.png"), nullptr);
    EXPECT_EQ(HSLSprite::createWithTexture(nullptr), nullptr);
}

// The arguments are the duration and then the changes in hue, saturation and lightness. Sixty
// steps make up the one second, so step(30) is half of it: 0.25 + 0.5 × 1 = 0.75.
TEST_F(HslSpriteTest, FadeMovesTheShiftsFromWhereTheyAreAndReverses) {
    HSLSprite* sprite = HSLSprite::create(effects_test::solidPng(dir, "f.png", 8, 8, ccc4(200, 0, 0, 255)));
    ASSERT_NE(sprite, nullptr);
    scene->addChild(sprite);
    sprite->setHSL(0.1f, 0, 0.25f);
    HSLFade* fade = HSLFade::create(1, 0, 0, 1);
    // The hold keeps the fade alive after it has finished running, since reverse() and copy() are
    // called on it later.
    CCObjectHold holdFade(fade);
    sprite->runAction(fade);
    step(30);
    EXPECT_NEAR(sprite->getL(), 0.75f, 1e-4);  // half way
    step(30);
    // The sprite stores 1.25 as it is; clamping belongs to the colour maths. If the stored value
    // were cut to 1, the reversed fade would end at 0 instead of 0.25.
    EXPECT_NEAR(sprite->getL(), 1.25f, 1e-5);
    EXPECT_NEAR(sprite->getH(), 0.1f, 1e-6);
    HSLFade* back = fade->reverse();
    CCObjectHold holdBack(back);
    EXPECT_FLOAT_EQ(back->getDeltaLightness(), -1.0f);
    EXPECT_FLOAT_EQ(back->getDuration(), 1.0f);
    sprite->runAction(back);
    step(60);
    EXPECT_NEAR(sprite->getL(), 0.25f, 1e-5);
    // copy() hands over a reference of its own, so it is released below without a hold.
    HSLFade* copy = static_cast<HSLFade*>(fade->copy());
    EXPECT_FLOAT_EQ(copy->getDeltaLightness(), 1.0f);
    EXPECT_FLOAT_EQ(copy->getDuration(), 1.0f);
    copy->release();
    // A target that is not an HSL sprite is left alone.
    CCSprite* plain = CCSprite::create(effects_test::solidPng(dir, "p.png", 8, 8, ccc4(1, 2, 3, 255)));
    scene->addChild(plain);
    // Ten steps run past the 0.1 seconds, so start, updates and end of the fade all meet the plain
    // sprite.
    plain->runAction(HSLFade::create(0.1f, 1, 1, 1));
    step(10);
    EXPECT_EQ(plain->getDisplayedColor().r, 255);
}

}  // namespace
