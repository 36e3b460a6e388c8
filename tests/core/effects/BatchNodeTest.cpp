// The atlas batch node: one call for one texture with the atlases left as
// they were, a call per texture run when textures differ, and a shared
// atlas that outlives the child it came from.
#include <gtest/gtest.h>

#include <vector>

#include "core/anim/CCVornBatchNode.h"
#include "engine/armature/CCArmatureAtlasNode.h"
#include "engine/director/CCDrawLog.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureAtlas.h"
#include "tests/core/effects/EffectsSupport.h"

using namespace engine;
using render_test::near;

namespace {

// Fills all 256 pixels with one colour, so a colour read back from a frame tells which texture a
// quad was drawn with. The texture is autoreleased: something must retain it before the pool
// drains.
CCTexture2D* batchTexture(ccColor4B c) {
    std::vector<uint8_t> bytes(16 * 16 * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) bytes[i] = c.r, bytes[i + 1] = c.g, bytes[i + 2] = c.b, bytes[i + 3] = c.a;
    CCTexture2D* t = new CCTexture2D();
    t->initWithData(bytes.data(), bytes.size(), kCCTexture2DPixelFormat_RGBA8888, 16, 16, CCSize(16, 16));
    t->autorelease();
    return t;
}

// A 20 × 20 quad at (x, y) showing the whole texture.
ccV3F_C4B_T2F_Quad batchQuad(float x, float y) {
    // v is 1 at the bottom corners and 0 at the top ones, because the first row of the pixel data
    // is the top of the image.
    ccV3F_C4B_T2F_Quad q;
    const ccColor4B white = ccc4(255, 255, 255, 255);
    q.bl = {{x, y, 0}, white, {0, 1}};
    q.br = {{x + 20, y, 0}, white, {1, 1}};
    q.tl = {{x, y + 20, 0}, white, {0, 0}};
    q.tr = {{x + 20, y + 20, 0}, white, {1, 0}};
    return q;
}

// Quad i goes to index i, so a child made with that index shows that quad. The capacity must be at
// least the number of quads; the tests pass exactly that number, which leaves the atlas no room to
// spare.
CCTextureAtlas* atlasWith(CCTexture2D* texture, std::vector<ccV3F_C4B_T2F_Quad> quads, unsigned int capacity) {
    CCTextureAtlas* atlas = CCTextureAtlas::createWithTexture(texture, capacity);
    for (unsigned int i = 0; i < quads.size(); ++i) atlas->updateQuad(quads[i], i);
    return atlas;
}

// The pointers lead into the log itself, which is renewed with each frame, so they must be read
// before the next step and fetched again after it.
std::vector<const CCDrawCall*> drawsOf(const CCNode* node) {
    std::vector<const CCDrawCall*> out;
    for (const CCDrawCall& c : CCDrawLog::entries())
        if (c.node == node) out.push_back(&c);
    return out;
}

class BatchNodeTest : public render_test::RenderFixture {};

TEST_F(BatchNodeTest, OneTextureIsOneCallAndTheAtlasIsLeftAsItWas) {
    CCTexture2D* red = batchTexture(render_test::kRed);
    CCTextureAtlas* atlas = atlasWith(red, {batchQuad(100, 100), batchQuad(200, 100), batchQuad(300, 100)}, 3);
    CCVornBatchNode* batch = CCVornBatchNode::create();
    ASSERT_NE(batch, nullptr);
    // The child order 2, 0, 1 differs from the quad order, so the two can be told apart: the first
    // vertex drawn has x 300, while the atlas starts with 100.
    for (int i : {2, 0, 1}) batch->addChild(CCArmatureAtlasNode::create(atlas, i));
    CCArmatureAtlasNode* hidden = CCArmatureAtlasNode::create(atlas, 0);
    // This child shares quad 0 with a visible one, so no pixel could betray it. Only the vertex
    // count would: 16 in place of 12.
    hidden->setVisible(false);
    batch->addChild(hidden);
    scene->addChild(batch);
    CCFrameBuffer fb = frame();
    auto draws = drawsOf(batch);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->vertices.size(), 12u);  // three quads, the hidden one left out
    EXPECT_EQ(draws[0]->texture, red->getName());
    EXPECT_EQ(draws[0]->vertices[0].vertices.x, 300);  // in child order
    EXPECT_EQ(CCDrawLog::entries().size(), 1u);       // the children do not draw again
    EXPECT_EQ(atlas->getTotalQuads(), 3u);
    EXPECT_EQ(atlas->getCapacity(), 3u);
    // Quads gathered in child order would leave x 300 in slot 0 and x 200 in slot 2. Finding 100
    // and 300 shows that the atlas has its own order back.
    EXPECT_EQ(atlas->getQuads()[0].bl.vertices.x, 100);
    EXPECT_EQ(atlas->getQuads()[2].bl.vertices.x, 300);
    for (int x : {110, 210, 310}) EXPECT_TRUE(near(fb.pixelAtGL(x, 110), render_test::kRed)) << x;
    // The colour reaches every atlas child.
    batch->setColor(ccc3(0, 255, 0));
    step();
    EXPECT_EQ(drawsOf(batch)[0]->vertices[0].colors.r, 0);
    EXPECT_EQ(drawsOf(batch)[0]->vertices[0].colors.g, 255);
}

TEST_F(BatchNodeTest, ChildrenOfAnotherTextureAreDrawnWithTheirOwn) {
    CCTexture2D* red = batchTexture(render_test::kRed);
    CCTexture2D* blue = batchTexture(render_test::kBlue);
    CCTextureAtlas* reds = atlasWith(red, {batchQuad(100, 100), batchQuad(300, 100)}, 2);
    CCTextureAtlas* blues = atlasWith(blue, {batchQuad(200, 100)}, 1);
    CCVornBatchNode* batch = CCVornBatchNode::create();
    batch->addChild(CCArmatureAtlasNode::create(reds, 0));
    CCArmatureAtlasNode* middle = CCArmatureAtlasNode::create(blues, 0);
    batch->addChild(middle);
    batch->addChild(CCArmatureAtlasNode::create(reds, 1));
    scene->addChild(batch);
    CCFrameBuffer fb = frame();
    // The blue child stands between the two red ones, so the reds are not merged across it: three
    // runs, three calls. The blue call is logged under the child itself, not under the batch.
    ASSERT_EQ(CCDrawLog::entries().size(), 3u);
    EXPECT_EQ(CCDrawLog::entries()[0].texture, red->getName());
    EXPECT_EQ(CCDrawLog::entries()[1].texture, blue->getName());
    EXPECT_EQ(CCDrawLog::entries()[1].node, middle);
    EXPECT_EQ(CCDrawLog::entries()[2].texture, red->getName());
    EXPECT_TRUE(near(fb.pixelAtGL(110, 110), render_test::kRed));
    EXPECT_TRUE(near(fb.pixelAtGL(210, 110), render_test::kBlue));
    EXPECT_TRUE(near(fb.pixelAtGL(310, 110), render_test::kRed));
}

TEST_F(BatchNodeTest, SharedAtlasOutlivesTheChildItCameFrom) {
    CCTexture2D* red = batchTexture(render_test::kRed);
    CCVornBatchNode* batch = CCVornBatchNode::create();
    scene->addChild(batch);
    CCArmatureAtlasNode* first = nullptr;
    {
        // The first child's atlas is held by that child alone.
        CCTextureAtlas* own = atlasWith(red, {batchQuad(100, 100)}, 1);
        first = CCArmatureAtlasNode::create(own, 0);
        batch->addChild(first);
    }
    CCTextureAtlas* second = atlasWith(red, {batchQuad(200, 100)}, 1);
    batch->addChild(CCArmatureAtlasNode::create(second, 0));
    step();  // the first child's atlas becomes the shared one
    // Two atlases but one texture, so still a single call.
    ASSERT_EQ(drawsOf(batch).size(), 1u);
    // The pointer `first` must not be used after this line. The batch needs its own reference to
    // the shared atlas, since the child that held it is gone when the next frame is drawn.
    batch->removeChild(first, true);  // a skin change: its atlas goes with it
    step();                            // drained
    CCFrameBuffer fb = frame();
    auto draws = drawsOf(batch);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->vertices.size(), 4u);
    EXPECT_TRUE(near(fb.pixelAtGL(210, 110), render_test::kRed));
    // The removed child's quad must not be drawn again from the atlas that outlived it.
    EXPECT_TRUE(near(fb.pixelAtGL(110, 110), render_test::kBlack));
}

TEST_F(BatchNodeTest, AnEmptySharedAtlasHasNothingToSave) {
    CCTexture2D* red = batchTexture(render_test::kRed);
    CCTextureAtlas* shared = atlasWith(red, {batchQuad(100, 100)}, 1);
    CCVornBatchNode* batch = CCVornBatchNode::create();
    batch->addChild(CCArmatureAtlasNode::create(shared, 0));
    batch->addChild(CCArmatureAtlasNode::create(atlasWith(red, {batchQuad(200, 100)}, 1), 0));
    scene->addChild(batch);
    step();
    ASSERT_EQ(batch->getSharedAtlas(), shared);
    // Index 0 of the first child is now out of range. The batch has to skip that child and still
    // draw the quad of the second, although the shared atlas has no stored quads to copy aside.
    shared->resizeCapacity(0);  // the first child shows nothing now
    CCFrameBuffer fb = frame();
    auto draws = drawsOf(batch);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->vertices.size(), 4u);
    EXPECT_TRUE(near(fb.pixelAtGL(210, 110), render_test::kRed));
    EXPECT_EQ(shared->getCapacity(), 0u);  // put back as it was
    EXPECT_EQ(shared->getTotalQuads(), 0u);
}

}  // namespace
