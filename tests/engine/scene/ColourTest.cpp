// Colour and opacity with cascading, the coloured layers and the camera.
#include <gtest/gtest.h>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/scene/CCCamera.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/scene/CCLayerGradient.h"
#include "engine/scene/CCNodeRGBA.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

class ColourTest : public vorn_test::SceneFixture {};

// Gives a plain bool, so a failed check does not print the two colours.
bool same(const ccColor3B& a, const ccColor3B& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST_F(ColourTest, DisplayedValuesCascadeWhenEnabled) {
    CCNodeRGBA* root = CCNodeRGBA::create();
    CCNodeRGBA* child = CCNodeRGBA::create();
    CCNode* plain = CCNode::create();  // no colour: breaks the chain
    CCNodeRGBA* below = CCNodeRGBA::create();
    // The links are made before any value or flag is set, so the later calls have to reach
    // children that are already there.
    root->addChild(child);
    root->addChild(plain);
    plain->addChild(below);
    child->setOpacity(200);
    root->setOpacity(128);
    EXPECT_EQ(200, child->getDisplayedOpacity());  // no cascading yet
    root->setCascadeOpacityEnabled(true);
    // 25600 / 255 is 100 after rounding down. The next check shows that the real opacity keeps its
    // 200.
    EXPECT_EQ(200 * 128 / 255, child->getDisplayedOpacity());
    EXPECT_EQ(200, child->getOpacity());
    // The node below the plain one keeps 255 although the root cascades, because the chain ends at
    // a parent without the colour protocol.
    EXPECT_EQ(255, below->getDisplayedOpacity());
    EXPECT_EQ(nullptr, CCRGBAProtocol::of(plain));

    root->setColor(ccc3(255, 128, 0));
    root->setCascadeColorEnabled(true);
    child->setColor(ccc3(100, 200, 255));
    // Red is 100 * 255 / 255 = 100, green 25600 / 255 = 100, and blue is wiped out by the root's
    // 0. The child's colour was set after cascading was on, so its own setter has to apply the
    // tint.
    EXPECT_TRUE(same(ccc3(100, 200 * 128 / 255, 0), child->getDisplayedColor()));

    // A child added later inherits at once; removed, it shows its own values.
    CCNodeRGBA* late = CCNodeRGBA::create();
    late->setOpacity(255);
    root->addChild(late);
    // No setter runs after addChild, so adding the node is what brings the 128.
    EXPECT_EQ(128, late->getDisplayedOpacity());
    late->removeFromParent();
    EXPECT_EQ(255, late->getDisplayedOpacity());
    // Switching off gives the children their own values back.
    root->setCascadeOpacityEnabled(false);
    EXPECT_EQ(200, child->getDisplayedOpacity());
    // Grandchildren follow through a cascading child.
    CCNodeRGBA* grand = CCNodeRGBA::create();
    child->addChild(grand);
    child->setCascadeColorEnabled(true);
    // The grandchild has no colour set and shows the child's tinted 100,100,0, not the child's
    // real colour.
    EXPECT_TRUE(same(child->getDisplayedColor(), grand->getDisplayedColor()));
}

TEST_F(ColourTest, ColourLayersKeepColourSizeAndCornerColours) {
    CCLayerColor* layer = CCLayerColor::create(ccc4(10, 20, 30, 40), 300, 200);
    EXPECT_EQ(CCSize(300, 200), layer->getContentSize());
    EXPECT_EQ(40, layer->getOpacity());
    EXPECT_TRUE(same(ccc3(10, 20, 30), layer->getColor()));
    // The alpha of the creating colour becomes the layer's opacity and also lands in the corners.
    EXPECT_EQ(40, layer->getSquareColors()[3].a);
    EXPECT_EQ(VORN_GL_SRC_ALPHA, layer->getBlendFunc().src);
    EXPECT_EQ(VORN_GL_ONE_MINUS_SRC_ALPHA, layer->getBlendFunc().dst);
    layer->setOpacity(255);
    EXPECT_EQ(255, layer->getSquareColors()[0].a);
    layer->changeWidthAndHeight(5, 6);
    EXPECT_EQ(CCSize(5, 6), layer->getContentSize());
    // Without a size the layer takes that of the window.
    EXPECT_EQ(CCSize(960, 640), CCLayerColor::create(ccc4(0, 0, 0, 255))->getContentSize());

    // Inherited opacity reaches the corner colours.
    CCNodeRGBA* parent = CCNodeRGBA::create();
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(51);
    // The layer's own opacity is 255 by now, so the inherited 51 arrives unchanged. Joining the
    // parent must rewrite the corners, not just the displayed opacity.
    parent->addChild(layer);
    EXPECT_EQ(51, layer->getSquareColors()[0].a);
}

TEST_F(ColourTest, GradientCorners) {
    // Top to bottom: the upper corners have the start colour.
    CCLayerGradient* g = CCLayerGradient::create(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 100));
    // This pointer is fetched once and read again after setVector and setEndColor, so the layer
    // has to rewrite the same array in place.
    const ccColor4B* c = g->getSquareColors();  // lower left, lower right, upper left, upper right
    EXPECT_EQ(255, c[2].r);
    EXPECT_EQ(255, c[3].a);
    EXPECT_EQ(255, c[0].b);
    EXPECT_EQ(100, c[1].a);
    // Left to right.
    g->setVector(ccp(1, 0));
    // The left corners, 0 and 2, now have the start colour, and the right ones, 1 and 3, the end
    // colour.
    EXPECT_EQ(255, c[0].r);
    EXPECT_EQ(255, c[3].b);
    // Takes a colour without alpha, so the end opacity stays at 100.
    g->setEndColor(ccc3(0, 255, 0));
    EXPECT_EQ(255, c[1].g);
    EXPECT_EQ(255, g->getStartOpacity());
    EXPECT_EQ(100, g->getEndOpacity());
    EXPECT_TRUE(g->isCompressedInterpolation());
}

TEST_F(ColourTest, CameraEyePoint) {
    CCNode* node = CCNode::create();
    // Asking for the camera creates it, so this check must come before getCamera(). Later calls
    // return the same one.
    EXPECT_FALSE(node->hasCamera());
    CCCamera* camera = node->getCamera();
    EXPECT_EQ(camera, node->getCamera());
    // Starting at -1 shows that the call really wrote the zero.
    float x = -1, y = -1, z = -1;
    camera->getEyeXYZ(&x, &y, &z);
    EXPECT_EQ(0, x);
    EXPECT_EQ(CCCamera::getZEye(), z);
    EXPECT_FALSE(camera->isDirty());
    camera->setEyeXYZ(1, 2, 3);
    EXPECT_TRUE(camera->isDirty());
    EXPECT_EQ(2, camera->getEye().y);
    // Puts the eye back to its default, where x is 0.
    camera->restore();
    EXPECT_EQ(0, camera->getEye().x);
}

}  // namespace
