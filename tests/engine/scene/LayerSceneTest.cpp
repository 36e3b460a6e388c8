/*
 * Checks how layers and scenes take their size from the window, and when a layer registers for
 * touches. The fixture gives the shared director a 960×640 view before each test and takes both
 * down afterwards. A recording layer stands in for the touch dispatcher's side, so the touch test
 * reads the list of calls while the layer is enabled, run, changed and removed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/scene/CCLayer.h"
#include "engine/scene/CCScene.h"

using namespace engine;

namespace {

class LayerSceneTest : public ::testing::Test {
protected:
    // The view must be in place before a test creates nodes, since layers and scenes read the
    // window size as they are created.
    void SetUp() override {
        CCGLView* view = CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        CCDirector::sharedDirector()->setOpenGLView(view);
    }
    void TearDown() override {
        CCDirector::sharedDirector()->purgeDirector();
        CCGLView::purgeSharedView();
        PoolManager::drainBottom();
    }
};

// The overrides record the call and do not pass it to the base class, so no touch delegate is
// registered through them.
class TouchLayer : public CCLayer {
public:
    void registerWithTouchDispatcher() override { calls.push_back("register"); }
    void unregisterWithTouchDispatcher() override { calls.push_back("unregister"); }
    std::vector<std::string> calls;
};

}  // namespace

TEST_F(LayerSceneTest, LayersAndScenesCoverTheWindow) {
    CCScene* scene = CCScene::create();
    CCLayer* layer = CCLayer::create();
    // The casts give the list one element type, as the two pointers differ.
    for (CCNode* n : {static_cast<CCNode*>(scene), static_cast<CCNode*>(layer)}) {
        EXPECT_EQ(CCSize(960, 640), n->getContentSize());
        EXPECT_EQ(CCPoint(0.5f, 0.5f), n->getAnchorPoint());
        EXPECT_TRUE(n->isIgnoreAnchorPointForPosition());
        // Positioned by the lower-left corner: at the origin it covers the window.
        EXPECT_EQ(CCRect(0, 0, 960, 640), n->boundingBox());
    }
    // The new design size is checked on a layer created after the change.
    CCGLView::sharedOpenGLView()->setDesignResolutionSize(480, 320);
    EXPECT_EQ(CCSize(480, 320), CCLayer::create()->getContentSize());
}

TEST_F(LayerSceneTest, TouchRegistrationFollowsTheRunningState) {
    TouchLayer* layer = new TouchLayer();
    layer->init();
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_EQ(kCCTouchesAllAtOnce, layer->getTouchMode());
    layer->setTouchEnabled(true);  // not running: state only
    EXPECT_TRUE(layer->calls.empty());

    CCScene* scene = CCScene::create();
    scene->addChild(layer);
    CCDirector::sharedDirector()->runWithScene(scene);
    EXPECT_EQ((std::vector<std::string>{"register"}), layer->calls);

    layer->setTouchPriority(-5);
    layer->setTouchMode(kCCTouchesOneByOne);
    layer->setTouchPriority(-5);  // unchanged: nothing to redo
    EXPECT_EQ(-5, layer->getTouchPriority());
    // One registration from the start plus two calls for each of the two real changes makes five.
    // The repeated priority adds none.
    EXPECT_EQ(5u, layer->calls.size());
    layer->setTouchEnabled(false);
    EXPECT_EQ("unregister", layer->calls.back());
    layer->setTouchEnabled(true);
    layer->calls.clear();
    layer->removeFromParent();
    // The layer is still enabled for touches here, so leaving the running scene is what
    // unregisters it.
    EXPECT_EQ((std::vector<std::string>{"unregister"}), layer->calls);

    layer->setKeypadEnabled(true);
    EXPECT_TRUE(layer->isKeypadEnabled());
    layer->release();
}
