// A panel's background image: a nine-slice file image drawn with its corners
// kept, a sprite-frame image (texture type PLIST), a missing file, and the
// asynchronous-image hook taking the load while its mode is on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/gui/Layout.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "engine/scene/CCSpriteBatchNode.h"
#include "engine/textures/CCAsyncImageHook.h"
#include "engine/textures/CCSpriteFrame.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace engine;
using render_test::near;

namespace {

// 30 x 30 RGB: 10-pixel red corners, green edges, blue centre.
std::string guiNineSlicePng() {
    // Three bytes a pixel, in rows without padding: pixel (10, 1) starts at byte (30 + 10) * 3 =
    // 120.
    std::vector<unsigned char> px(30 * 30 * 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            // Each flag says the pixel lies in the outer ten on that axis. Both set is a corner,
            // exactly one is an edge and neither is the centre: (5, 15) sets ex alone and comes
            // out green.
            bool ex = x < 10 || x >= 20, ey = y < 10 || y >= 20;
            unsigned char* p = &px[size_t(y * 30 + x) * 3];
            p[0] = ex && ey ? 255 : 0;
            p[1] = (ex != ey) ? 255 : 0;
            p[2] = !ex && !ey ? 255 : 0;
        }
    return vorn_test::encodePng8(30, 30, 3, px.data());
}

// A hook in asynchronous mode that only records what it is asked to load.
class GuiRecordingHook : public CCAsyncImageHook {
public:
    bool isAsyncMode() const override { return true; }
    // Nothing is loaded and the callback is not run; the request is kept so that a test can
    // complete it later through arriveNineSlice.
    void loadSpriteFile(CCNode* node, const std::string& imagePath, CCObject* target, CallNodeFn op) override {
        files.push_back(imagePath);
        nodes.push_back(node);
        targets.push_back(target);
        operations.push_back(op);
    }
    bool attachSpriteFrame(CCNode* node, const std::string& frameName, CCObject* target, CallNodeFn op) override {
        frames.push_back(frameName);
        nodes.push_back(node);
        targets.push_back(target);
        operations.push_back(op);
        return true;
    }
    // What the loader does when a whole image arrives for a nine-slice
    // sprite: re-initialise it from the image, then run the callback.
    void arriveNineSlice(size_t i, const std::string& path) {
        CCScale9Sprite* nine = dynamic_cast<CCScale9Sprite*>(nodes[i]);
        // An assertion in a helper leaves only the helper. The test that called it goes on, with
        // the failure recorded.
        ASSERT_NE(nullptr, nine);
        // Both rectangles are empty, so the insets a test finds on the sprite afterwards cannot
        // have come from this call.
        nine->initWithBatchNode(CCSpriteBatchNode::create(path, 9), CCRect(), CCRect());
        if (targets[i] && operations[i]) (targets[i]->*operations[i])(nodes[i]);
    }
    // File and frame requests go to separate name lists but share the three lists below, so an
    // index into nodes is not an index into files once both kinds have been recorded.
    std::vector<std::string> files, frames;
    // Plain pointers that keep nothing alive: an entry may be used only while its node still
    // exists, for instance as a panel's current renderer.
    std::vector<CCNode*> nodes;
    std::vector<CCObject*> targets;
    std::vector<CallNodeFn> operations;
};

class GuiImageTest : public render_test::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // The image is written before its directory joins the search path, and the tests then name
        // it by the relative path alone.
        dir.write("ui/nine.png", guiNineSlicePng());
        CCFileUtils::sharedFileUtils()->addSearchPath(dir.path());
    }
    void TearDown() override {
        // A test's hook is a local of the test body and is gone by now, so the global pointer is
        // cleared before the rest of the teardown runs.
        setAsyncImageHook(nullptr);
        RenderFixture::TearDown();
        vorn_test::resetEngineState();
    }
    vorn_test::TempDir dir;
};

TEST_F(GuiImageTest, NineSliceImageFillsThePanelWithCornersKept) {
    Layout* panel = Layout::create();
    panel->setSize(CCSize(120, 60));
    panel->setPosition(CCPoint(100, 100));
    // The insets are a rectangle, not four margins: origin (10, 10) and size 10 x 10 mark the blue
    // centre of the 30 x 30 image, leaving ten pixels on each side for the corners and edges.
    panel->setBackGroundImageCapInsets(CCRect(10, 10, 10, 10));
    panel->setBackGroundImageScale9Enabled(true);
    panel->setBackGroundImage("ui/nine.png");
    scene->addChild(panel);
    ASSERT_NE(nullptr, dynamic_cast<CCScale9Sprite*>(panel->getBackGroundImageRenderer()));
    EXPECT_STREQ("ui/nine.png", panel->getBackGroundImageFileName());
    EXPECT_EQ(UI_TEX_TYPE_LOCAL, panel->getBackGroundImageTexType());
    EXPECT_EQ(CCSize(30, 30), panel->getBackGroundImageTextureSize());
    EXPECT_EQ(panel->getBackGroundImageRenderer(), panel->getVirtualRenderer());
    CCFrameBuffer pic = frame();
    // The panel covers 100..220 x 100..160. The samples are its lower left and upper right
    // corners, the bottom edge, the middle, and a point just past the right side.
    EXPECT_TRUE(near(pic.pixelAtGL(101, 101), render_test::kRed, 2));
    EXPECT_TRUE(near(pic.pixelAtGL(218, 158), render_test::kRed, 2));
    EXPECT_TRUE(near(pic.pixelAtGL(160, 105), render_test::kGreen, 2));
    EXPECT_TRUE(near(pic.pixelAtGL(160, 130), render_test::kBlue, 2));
    EXPECT_TRUE(near(pic.pixelAtGL(221, 130), render_test::kBlack, 2));

    panel->setSize(CCSize(60, 60));  // the image follows the panel
    pic = frame();
    // The panel now ends at 160 on both axes, so (158, 158) falls in the ten-pixel corner, while x
    // = 170, inside the panel before, is background.
    EXPECT_TRUE(near(pic.pixelAtGL(158, 158), render_test::kRed, 2));
    EXPECT_TRUE(near(pic.pixelAtGL(170, 130), render_test::kBlack, 2));

    panel->setBackGroundImageScale9Enabled(false);  // a plain sprite at the centre
    ASSERT_NE(nullptr, dynamic_cast<CCSprite*>(panel->getBackGroundImageRenderer()));
    // Unstretched, the 30 x 30 image covers 115..145 around the panel's centre at (130, 130),
    // which leaves x = 110 uncovered although it is inside the panel.
    pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(130, 130), render_test::kBlue, 2));
    EXPECT_TRUE(near(pic.pixelAtGL(110, 130), render_test::kBlack, 2));
}

TEST_F(GuiImageTest, SpriteFrameImageAndMissingImage) {
    CCTexture2D* tex = CCTextureCache::sharedTextureCache()->addImage("ui/nine.png");
    ASSERT_NE(nullptr, tex);
    // The frame is cut from the middle ten pixels of the texture, so the image is blue throughout
    // and any red or green would mean a wrong rectangle.
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(
        CCSpriteFrame::createWithTexture(tex, CCRect(10, 10, 10, 10)), "centre.png");
    Layout* panel = Layout::create();
    panel->setSize(CCSize(40, 40));
    panel->setBackGroundImage("centre.png", UI_TEX_TYPE_PLIST);
    scene->addChild(panel);
    EXPECT_EQ(UI_TEX_TYPE_PLIST, panel->getBackGroundImageTexType());
    EXPECT_EQ(CCSize(10, 10), panel->getBackGroundImageTextureSize());
    CCFrameBuffer pic = frame();
    // The 10 x 10 frame sits in the middle of the 40 x 40 panel and covers 15..25, so 20 is blue
    // and 12 is not.
    EXPECT_TRUE(near(pic.pixelAtGL(20, 20), render_test::kBlue, 2));
    EXPECT_TRUE(near(pic.pixelAtGL(12, 20), render_test::kBlack, 2));

    LogCapture::start();
    // A failed load also drops the image shown before. The renderer becomes null, and the last
    // check finds black where the blue frame was.
    panel->setBackGroundImage("ui/none.png");
    EXPECT_EQ(nullptr, panel->getBackGroundImageRenderer());
    EXPECT_TRUE(LogCapture::contains("Layout::setBackGroundImage: cannot load \"ui/none.png\""));
    LogCapture::stop();
    panel->removeBackGroundImage();  // nothing to remove: no harm
    EXPECT_TRUE(near(frame().pixelAtGL(20, 20), render_test::kBlack, 2));
}

TEST_F(GuiImageTest, AsynchronousModeHandsTheLoadToTheHook) {
    GuiRecordingHook hook;
    setAsyncImageHook(&hook);
    Layout* panel = Layout::create();
    panel->setSize(CCSize(40, 40));
    panel->setBackGroundImage("ui/nine.png");
    // Switching the kind makes a new renderer and asks for the file a second time, hence two equal
    // entries in files.
    panel->setBackGroundImageScale9Enabled(true);  // loads again, as a nine-slice sprite
    Layout* other = Layout::create();
    other->setBackGroundImage("frame.png", UI_TEX_TYPE_PLIST);
    EXPECT_EQ((std::vector<std::string>{"ui/nine.png", "ui/nine.png"}), hook.files);
    EXPECT_EQ((std::vector<std::string>{"frame.png"}), hook.frames);
    // Three requests in order: the plain sprite, the nine-slice sprite that replaced it, and the
    // other panel's frame. The count is asserted because the next lines index the list.
    ASSERT_EQ(3u, hook.nodes.size());
    EXPECT_EQ(panel->getBackGroundImageRenderer(), hook.nodes[1]);
    EXPECT_EQ(other->getBackGroundImageRenderer(), hook.nodes[2]);
    EXPECT_EQ(CCSize(), other->getBackGroundImageTextureSize());  // not arrived
}

TEST_F(GuiImageTest, NineSliceImageArrivingLaterKeepsThePanelsSizeAndInsets) {
    GuiRecordingHook hook;
    setAsyncImageHook(&hook);
    Layout* panel = Layout::create();
    panel->setSize(CCSize(120, 60));
    panel->setPosition(CCPoint(100, 100));
    // With no image set yet, the switch to nine-slice requests nothing, so the load below is the
    // single entry the test expects.
    panel->setBackGroundImageScale9Enabled(true);
    panel->setBackGroundImageCapInsets(CCRect(10, 10, 10, 10));
    panel->setBackGroundImage("ui/nine.png");
    scene->addChild(panel);
    ASSERT_EQ(1u, hook.nodes.size());
    // The hook is taken out before the image arrives, so nothing done from here on is handed to
    // it.
    setAsyncImageHook(nullptr);
    hook.arriveNineSlice(0, "ui/nine.png");
    CCScale9Sprite* nine = dynamic_cast<CCScale9Sprite*>(panel->getBackGroundImageRenderer());
    ASSERT_NE(nullptr, nine);
    // The image is 30 x 30, yet the sprite must keep the panel's 120 x 60. The texture size
    // checked below is the image's own, known only now that it has arrived.
    EXPECT_EQ(CCSize(120, 60), nine->getPreferredSize());
    EXPECT_TRUE(nine->getCapInsets().equals(CCRect(10, 10, 10, 10)));
    EXPECT_EQ(CCSize(30, 30), panel->getBackGroundImageTextureSize());
    CCFrameBuffer pic = frame();
    EXPECT_TRUE(near(pic.pixelAtGL(101, 101), render_test::kRed, 2));
    EXPECT_TRUE(near(pic.pixelAtGL(218, 158), render_test::kRed, 2));
    EXPECT_TRUE(near(pic.pixelAtGL(160, 130), render_test::kBlue, 2));
}

}  // namespace
