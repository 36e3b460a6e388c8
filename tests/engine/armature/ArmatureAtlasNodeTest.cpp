// The atlas display node: its atlas, a settable quad index, the current quad
// (none outside the quads in use) and its colour written into that quad.
#include <gtest/gtest.h>

#include "engine/armature/CCArmatureAtlasNode.h"
#include "engine/scene/CCNodeRGBA.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureAtlas.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/textures/TextureFixture.h"

using namespace engine;

namespace {

class ArmatureAtlasNodeTest : public vorn_test::TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(dir.write("atlas.png", vorn_test::rgbaPng(8, 8)));
        ASSERT_NE(nullptr, texture);
        atlas = CCTextureAtlas::createWithTexture(texture, 4);
        ASSERT_NE(nullptr, atlas);
        ccV3F_C4B_T2F_Quad quad;
        for (unsigned int i = 0; i < 3; ++i) {
            quad.tl.vertices.x = static_cast<float>(i);
            ASSERT_TRUE(atlas->updateQuad(quad, i));
        }
    }
    CCTextureAtlas* atlas = nullptr;
};

}  // namespace

TEST_F(ArmatureAtlasNodeTest, QuadIndexPicksTheCurrentQuad) {
    EXPECT_EQ(nullptr, CCArmatureAtlasNode::create(nullptr, 0));
    CCArmatureAtlasNode* node = CCArmatureAtlasNode::create(atlas, 1);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(atlas, node->getTextureAtlas());
    EXPECT_EQ(1, node->getQuadIndex());
    ASSERT_EQ(atlas->getQuads() + 1, node->getCurrentQuad());
    // Table: index → quad (or none outside the three in use).
    const std::pair<int, int> cases[] = {{0, 0}, {2, 2}, {3, -1}, {-1, -1}, {1, 1}};
    for (const auto& c : cases) {
        node->setQuadIndex(c.first);
        EXPECT_EQ(c.first, node->getQuadIndex());
        if (c.second < 0)
            EXPECT_EQ(nullptr, node->getCurrentQuad()) << c.first;
        else
            EXPECT_EQ(static_cast<float>(c.second), node->getCurrentQuad()->tl.vertices.x) << c.first;
    }
    // The node holds its atlas.
    unsigned int held = atlas->retainCount();
    node->retain();
    CCTextureAtlas* other = CCTextureAtlas::createWithTexture(atlas->getTexture(), 1);
    node->setTextureAtlas(other);
    EXPECT_EQ(held - 1, atlas->retainCount());
    node->setTextureAtlas(nullptr);
    EXPECT_EQ(other, node->getTextureAtlas());
    node->release();
}

TEST_F(ArmatureAtlasNodeTest, ColourAndOpacityReachTheQuad) {
    CCArmatureAtlasNode* node = CCArmatureAtlasNode::create(atlas, 2);
    ASSERT_NE(nullptr, node);
    node->setColor(ccc3(200, 100, 50));
    node->setOpacity(128);
    const ccV3F_C4B_T2F_Quad& q = *node->getCurrentQuad();
    EXPECT_EQ(200, q.br.colors.r);
    EXPECT_EQ(100, q.tl.colors.g);
    EXPECT_EQ(50, q.bl.colors.b);
    EXPECT_EQ(128, q.tr.colors.a);
    node->setOpacityModifyRGB(true);
    EXPECT_EQ(100, q.tl.colors.r);  // 200 × 128 / 255
    // A cascading parent tints what the atlas draws.
    node->setOpacityModifyRGB(false);
    CCNodeRGBA* parent = CCNodeRGBA::create();
    parent->setCascadeColorEnabled(true);
    parent->addChild(node);
    parent->setColor(ccc3(128, 255, 255));
    EXPECT_EQ(100, q.tl.colors.r);  // 200 × 128 / 255
    EXPECT_EQ(0, atlas->getQuads()[0].tl.colors.r);  // other quads untouched
    // Moving to another quad writes the colour there.
    node->setQuadIndex(0);
    EXPECT_EQ(100, atlas->getQuads()[0].tl.colors.r);
}
