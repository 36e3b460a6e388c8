// The GL stand-in (shader cache, programs, state cache, draw log) and the
// nodes that draw into it: colour layers, draw nodes, clipping nodes.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLProgram.h"
#include "engine/director/CCGLStateCache.h"
#include "engine/director/CCGLView.h"
#include "engine/director/CCShaderCache.h"
#include "engine/director/GLStandIn.h"
#include "engine/scene/CCClippingNode.h"
#include "engine/scene/CCComponent.h"
#include "engine/scene/CCDrawNode.h"
#include "engine/scene/CCGridBase.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/scene/CCMotionStreak.h"
#include "engine/scene/CCScene.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

class StandInTest : public vorn_test::SceneFixture {};

TEST_F(StandInTest, ShaderCacheProgramsAndReload) {
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    CCGLProgram* ptc = cache->programForKey("ShaderPositionTextureColor");
    ASSERT_NE(nullptr, ptc);
    // The std::string makes this compare the text; two char pointers would compare addresses.
    EXPECT_EQ(std::string(ccPositionTextureColor_vert), ptc->getVertexSource());
    EXPECT_EQ(0, ptc->getAttribLocation("a_position"));
    EXPECT_EQ(1, ptc->getAttribLocation("a_color"));
    EXPECT_EQ(2, ptc->getAttribLocation("a_texCoord"));
    // An unknown key gives null, not a default program.
    EXPECT_EQ(nullptr, cache->programForKey("nope"));

    // A program of our own: uniform locations in declaration order after
    // the built-ins; values stored.
    const char* frag =
        "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
        "uniform float AddHue; // hue\n"
        "uniform lowp float AddSat, AddLig;\n"
        "uniform float AddRed;\nuniform float AddGreen;\nuniform float AddBlue;\nuniform float AddAlpha;\n"
        "uniform vec4 colors[4];\n"
        "void main() { gl_FragColor = vec4(AddHue); }\n";
    // The vertex source comes first. The fragment source mixes preprocessor lines, a trailing
    // comment, a precision qualifier, two names in one declaration and an array, so finding its
    // uniforms has to cope with them.
    CCGLProgram* hsl = CCGLProgram::createWithByteArrays(ccPositionTextureColor_vert, frag);
    ASSERT_NE(nullptr, hsl);
    const char* names[] = {"AddHue", "AddSat", "AddLig", "AddRed", "AddGreen", "AddBlue", "AddAlpha", "colors"};
    int first = hsl->getUniformLocationForName("AddHue");
    EXPECT_EQ(5, first);  // CC_PMatrix, CC_MVMatrix, CC_MVPMatrix, CC_Time, CC_Texture0
    // The five built-ins take 0 to 4, so AddHue is 5, AddSat 6 and AddLig 7, up to colors at 12.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(first + i, hsl->getUniformLocationForName(names[i])) << names[i];
    // The name occurs in the source but is not declared as a uniform, so the lookup gives -1.
    EXPECT_EQ(-1, hsl->getUniformLocationForName("gl_FragColor"));
    hsl->setUniformLocationWith1f(hsl->getUniformLocationForName("AddSat"), 0.25f);
    // As in OpenGL, location -1 is accepted silently, so a failed lookup can be passed straight
    // on.
    hsl->setUniformLocationWith1f(-1, 9);  // ignored
    EXPECT_EQ(std::vector<float>{0.25f}, hsl->getUniformValue("AddSat"));
    cache->addProgram(hsl, "KCCShader_Position_hsl");
    EXPECT_EQ(hsl, cache->programForKey("KCCShader_Position_hsl"));

    // A reload keeps the objects, links them again, then runs the hooks.
    unsigned int links = ptc->linkCount();
    int hooks = 0;
    // The hook captures a local by reference, so it has to be removed before this test returns.
    cache->addReloadHook("hsl", [&] { ++hooks; });
    GLStandIn::reloadDefaultShaders();
    // The same pointer comes back, so nodes that hold the program stay valid across a reload.
    EXPECT_EQ(ptc, cache->programForKey("ShaderPositionTextureColor"));
    EXPECT_EQ(links + 1, ptc->linkCount());
    EXPECT_EQ(1, hooks);
    cache->removeReloadHook("hsl");
    // This reload goes to the cache directly; the count staying at 1 shows that the removed hook
    // did not run.
    cache->reloadDefaultShaders();
    EXPECT_EQ(1, hooks);

    LogCapture::start();
    LogCapture::setEcho(false);
    // Creation fails with null and a log line, so the capture has to be running before the call.
    EXPECT_EQ(nullptr, CCGLProgram::createWithByteArrays("", frag));
    EXPECT_TRUE(LogCapture::contains("CCGLProgram: empty shader source"));
    LogCapture::stop();
}

TEST_F(StandInTest, StateCacheSkipsRedundantChangesUntilInvalidated) {
    // Forgets state left by earlier work, so the first calls below count as changes. Resetting the
    // counters afterwards leaves the later invalidation as the one counted.
    CCGLStateCache::invalidate();
    CCGLStateCache::resetCounters();
    ccGLBlendFunc(VORN_GL_ONE, VORN_GL_ONE_MINUS_SRC_ALPHA);
    ccGLBlendFunc(VORN_GL_ONE, VORN_GL_ONE_MINUS_SRC_ALPHA);
    ccGLBindTexture2D(7);
    ccGLBindTexture2D(7);
    // Four calls make two changes: one for the blend function and one for the texture, with both
    // repeats skipped.
    EXPECT_EQ(2u, CCGLStateCache::stateChanges());
    EXPECT_EQ(7u, CCGLStateCache::currentTexture());
    GLStandIn::invalidateStateCache();
    EXPECT_EQ(0u, CCGLStateCache::currentTexture());
    // Texture 7 was bound before, but the cache has forgotten it, so the same call counts again
    // and the total goes from 2 to 3.
    ccGLBindTexture2D(7);
    EXPECT_EQ(3u, CCGLStateCache::stateChanges());
    EXPECT_EQ(1u, CCGLStateCache::invalidations());
    // The graphics-library constants carry their OpenGL ES values.
    EXPECT_EQ(0x0302u, VORN_GL_SRC_ALPHA);
    // In decimal these two blend factors are 770 and 771, the form in which scripts read them.
    EXPECT_EQ(0x0303u, VORN_GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(1u, VORN_GL_ONE);
    EXPECT_EQ(0x0300u, VORN_GL_SRC_COLOR);
    EXPECT_EQ(9729u, VORN_GL_LINEAR);
    EXPECT_EQ(9728u, VORN_GL_NEAREST);
    EXPECT_EQ(10497u, VORN_GL_REPEAT);
    EXPECT_EQ(33071u, VORN_GL_CLAMP_TO_EDGE);
    EXPECT_EQ(5890u, VORN_GL_TEXTURE);
}

TEST_F(StandInTest, FramesLogTheirDrawsWithState) {
    CCLayerColor* layer = CCLayerColor::create(ccc4(255, 0, 0, 128), 100, 50);
    layer->setPosition(10, 20);
    scene->addChild(layer);
    // The destination differs from the layer's default, so finding it in the log shows that the
    // setter's value reached the draw.
    layer->setBlendFunc(ccBlendFuncMake(VORN_GL_SRC_ALPHA, VORN_GL_ONE));
    director->stepFrame(1 / 60.f);
    ASSERT_EQ(1u, CCDrawLog::entries().size());
    // This refers into the log itself, so it is read before the next frame is stepped.
    const CCDrawCall& call = CCDrawLog::entries()[0];
    EXPECT_EQ(layer, call.node);
    EXPECT_EQ("ShaderPositionColor", call.program);
    EXPECT_EQ(VORN_GL_ONE, call.blend.dst);
    EXPECT_EQ(VORN_GL_TRIANGLE_STRIP, call.mode);
    ASSERT_EQ(4u, call.vertexCount);
    // The layer's position plus its size: 10 + 100 = 110 across and 20 + 50 = 70 up.
    EXPECT_EQ(110, call.vertices[3].vertices.x);  // upper right, world space
    EXPECT_EQ(70, call.vertices[3].vertices.y);
    EXPECT_EQ(128, call.vertices[0].colors.a);
    // A 4x4 matrix, stored as 16 floats.
    EXPECT_EQ(16u, call.uniforms.at("CC_MVPMatrix").size());
    EXPECT_EQ(1u, CCDrawLog::numberOfDraws());
    // The next frame has its own log.
    layer->setVisible(false);
    director->stepFrame(1 / 60.f);
    EXPECT_TRUE(CCDrawLog::entries().empty());
}

TEST_F(StandInTest, DrawNodeKeepsItsShapes) {
    CCDrawNode* draw = CCDrawNode::create();
    draw->setPosition(100, 0);
    scene->addChild(draw);
    CCPoint corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // A border width of 0 gives a fill without an outline, so this shape makes one draw.
    draw->drawPolygon(corners, 4, ccc4f(1, 0, 0, 1), 0, ccc4f(0, 0, 0, 0));
    draw->drawDot(ccp(5, 5), 2, ccc4f(0, 1, 0, 1));
    ASSERT_EQ(2u, draw->getShapes().size());
    EXPECT_EQ(4u, draw->getShapes()[0].points.size());
    director->stepFrame(1 / 60.f);
    ASSERT_EQ(2u, CCDrawLog::entries().size());
    EXPECT_EQ(VORN_GL_TRIANGLE_FAN, CCDrawLog::entries()[0].mode);
    // Corner (10, 10) is shifted by the node's x of 100. The float colour 1 is logged as the byte
    // 255.
    EXPECT_EQ(110, CCDrawLog::entries()[0].vertices[2].vertices.x);
    EXPECT_EQ(255, CCDrawLog::entries()[0].vertices[2].colors.r);
    // Cleared and drawn again, as a batch node does each frame.
    draw->clear();
    // The count of 3 uses the first three corners. With a border width of 1, this single shape
    // makes two draws: the fill, then the outline as a line loop.
    draw->drawPolygon(corners, 3, ccc4f(1, 1, 1, 1), 1, ccc4f(0, 0, 1, 1));  // with a border
    director->stepFrame(1 / 60.f);
    ASSERT_EQ(2u, CCDrawLog::entries().size());
    EXPECT_EQ(VORN_GL_LINE_LOOP, CCDrawLog::entries()[1].mode);
    LogCapture::start();
    LogCapture::setEcho(false);
    // A polygon without corners is refused, so the bordered one remains the only shape.
    draw->drawPolygon(nullptr, 0, ccc4f(1, 1, 1, 1), 0, ccc4f(1, 1, 1, 1));
    EXPECT_EQ(1u, draw->getShapes().size());
    LogCapture::stop();
}

TEST_F(StandInTest, ClippingNodeRecordsWhichDrawsAreInsideItsClip) {
    CCDrawNode* stencil = CCDrawNode::create();
    stencil->setContentSize(CCSize(50, 40));
    CCPoint corners[] = {{0, 0}, {50, 0}, {50, 40}, {0, 40}};
    stencil->drawPolygon(corners, 4, ccc4f(1, 1, 1, 1), 0, ccc4f(0, 0, 0, 0));
    // The stencil is handed to the clipping node and is not added as a child, yet it enters and is
    // drawn with it.
    CCClippingNode* clip = CCClippingNode::create(stencil);
    clip->setPosition(200, 100);
    clip->setAlphaThreshold(0);
    scene->addChild(clip);
    EXPECT_TRUE(stencil->isRunning());  // enters with the clipping node
    CCLayerColor* inside = CCLayerColor::create(ccc4(0, 0, 255, 255), 500, 500);
    clip->addChild(inside);
    CCLayerColor* outside = CCLayerColor::create(ccc4(0, 255, 0, 255), 5, 5);
    scene->addChild(outside);
    director->stepFrame(1 / 60.f);

    ASSERT_EQ(1u, CCDrawLog::clips().size());
    const CCClipRecord& record = CCDrawLog::clips()[0];
    EXPECT_EQ(clip, record.node);
    // The 50x40 stencil moved by the clipping node's position of (200, 100).
    EXPECT_EQ(CCRect(200, 100, 50, 40), record.stencilBox);
    EXPECT_EQ(0, record.alphaThreshold);
    const std::vector<CCDrawCall>& e = CCDrawLog::entries();
    ASSERT_EQ(3u, e.size());
    EXPECT_EQ(stencil, e[0].node);
    EXPECT_TRUE(e[0].stencil);
    // The clip number is 1 although its record sits at index 0. The stencil's own draw carries it
    // too, and the stencil flag tells it apart from the content.
    EXPECT_EQ(std::vector<unsigned int>{1}, e[0].clips);
    EXPECT_EQ(inside, e[1].node);
    EXPECT_FALSE(e[1].stencil);
    EXPECT_EQ(std::vector<unsigned int>{1}, e[1].clips);
    EXPECT_EQ(outside, e[2].node);
    EXPECT_TRUE(e[2].clips.empty());

    // A subclass may still visit its children unclipped.
    struct Unclipped : CCClippingNode {
        // The qualified call goes past the clipping visit, so no clip is recorded and the stencil
        // is not drawn.
        void visit() override { CCNode::visit(); }
    };
    Unclipped* plain = new Unclipped();
    plain->initWithStencil(CCDrawNode::create());
    plain->addChild(CCLayerColor::create(ccc4(1, 1, 1, 1), 1, 1));
    clip->removeFromParent();
    scene->addChild(plain);
    // Drops the reference held since new. This has to come after addChild, when the scene holds
    // its own.
    plain->release();
    director->stepFrame(1 / 60.f);
    EXPECT_TRUE(CCDrawLog::clips().empty());
    // The two draws are the layer left over from the first half, still in the scene, and the child
    // of the unclipped node.
    EXPECT_EQ(2u, CCDrawLog::entries().size());
}

TEST_F(StandInTest, GridHooksComponentsAndBlendKinds) {
    CCNode* node = CCNode::create();
    scene->addChild(node);
    CCGridBase* grid = CCGridBase::create();
    node->setGrid(grid);
    director->stepFrame(1 / 60.f);
    grid->setActive(false);
    director->stepFrame(1 / 60.f);
    // Two frames were stepped, but the grid was active for just the first, so each hook ran once.
    EXPECT_EQ(1u, grid->beforeDrawCount());
    EXPECT_EQ(1u, grid->afterDrawCount());

    struct Counter : CCComponent {
        int updates = 0, enters = 0;
        void update(float) override { ++updates; }
        void onEnter() override { ++enters; }
    };
    Counter* c = new Counter();
    c->setName("counter");
    EXPECT_TRUE(node->addComponent(c));
    // The node is already running, and the component has entered by the time addComponent returns.
    EXPECT_EQ(1, c->enters);
    LogCapture::start();
    LogCapture::setEcho(false);
    EXPECT_FALSE(node->addComponent(c));  // the name is in use
    LogCapture::stop();
    EXPECT_EQ(c, node->getComponent("counter"));
    // No frame has run since the component was added, so the next step gives its first update.
    node->scheduleUpdate();
    director->stepFrame(1 / 60.f);
    EXPECT_EQ(1, c->updates);
    EXPECT_TRUE(node->removeComponent("counter"));
    EXPECT_FALSE(node->removeComponent("counter"));
    // The test's own reference from new keeps the component alive after its removal, so it can
    // still be read here; the release comes after.
    EXPECT_EQ(nullptr, c->getOwner());
    c->release();

    CCMotionStreak* streak = CCMotionStreak::create(0.5f, 1, 8, ccc3(255, 255, 255), "streak.png");
    EXPECT_EQ(VORN_GL_SRC_ALPHA, streak->getBlendFunc().src);
    EXPECT_EQ(std::string("streak.png"), streak->getImagePath());
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
    node->setShaderProgram(program);
    EXPECT_EQ(program, node->getShaderProgram());
    node->setGLServerState(CC_GL_BLEND);
    EXPECT_EQ(unsigned(CC_GL_BLEND), node->getGLServerState());
}

}  // namespace
