// Image views and labels: an image from a sprite frame of an atlas, a
// texture rect, nine-slice sizing, images that arrive through the
// asynchronous-image hook (also for a widget destroyed while it waits), and
// the sizes of text, bitmap-font and atlas labels.
#include <gtest/gtest.h>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/gui/Button.h"
#include "engine/gui/ImageView.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelAtlas.h"
#include "engine/gui/LabelBMFont.h"
#include "engine/gui/Layout.h"
#include "engine/gui/LoadingBar.h"
#include "engine/gui/CheckBox.h"
#include "engine/gui/Slider.h"
#include "engine/label/CCBMFontConfiguration.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "engine/scene/CCSpriteBatchNode.h"
#include "engine/textures/CCAsyncImageHook.h"
#include "engine/textures/CCSpriteFrame.h"
#include "tests/engine/gui_kinds/GuiKindsFixture.h"

using namespace engine;
using namespace gui_kinds_test;

namespace {

// Checks widget size, renderer geometry and a few drawn pixels for image views and labels against
// files each test writes itself. PendingImages stands in for the asynchronous loader: while it is
// set as the hook, widgets queue requests there and keep empty renderers until the test calls
// complete(), which fills the nodes and then calls the targets back. That gap lets a test destroy
// a widget, swap its renderer or set its size before the image arrives. The hook is a local of the
// test body, so the fixture unsets it in TearDown before the rest of the clean-up runs.
const char* const kKindsAtlas =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>"
    "<key>icon.png</key><dict><key>frame</key><string>{{2,2},{24,16}}</string>"
    "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
    "<key>sourceSize</key><string>{24,16}</string></dict>"
    "</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>";

// Plays the asynchronous loader's part: requests wait until complete(),
// which fills each node as the loader does and then calls its target.
class PendingImages : public CCAsyncImageHook {
public:
    // Balances the retain taken for each request that was never completed. Completed requests have
    // already left the vector, so none is released twice.
    ~PendingImages() override {
        for (Request& r : requests) r.node->release();
    }
    bool isAsyncMode() const override { return on; }
    void loadSpriteFile(CCNode* node, const std::string& imagePath, CCObject* target,
                        CallNodeFn operation) override {
        // The queue owns a reference to the node, so a renderer outlives its widget while it
        // waits. The target is kept as a plain pointer with no reference, so it must stay valid
        // until complete() has called it, or the request must carry none.
        node->retain();
        requests.push_back({node, imagePath, "", target, operation});
    }
    bool attachSpriteFrame(CCNode* node, const std::string& frameName, CCObject* target,
                           CallNodeFn operation) override {
        node->retain();
        requests.push_back({node, "", frameName, target, operation});
        // Always reports the frame as taken over, even when no loaded atlas has it yet. The name
        // is looked up later, in complete().
        return true;
    }
    // Loads the plist first, so that frame requests can find their frames in the cache. Each node
    // is filled before its callback runs, because the widget reads the new image size from the
    // node it is handed.
    void complete(const std::string& plist = "") {
        if (!plist.empty()) CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(plist);
        // The queue is moved out before any callback runs. A callback that asks for another image
        // then appends to the empty member vector instead of the one being walked, and that
        // request waits for the next complete().
        std::vector<Request> now;
        now.swap(requests);
        for (Request& r : now) {
            // The path tells the two kinds of request apart: loadSpriteFile() stores a path,
            // attachSpriteFrame() leaves it empty and stores a frame name.
            if (!r.path.empty()) {
                CCTexture2D* t = CCTextureCache::sharedTextureCache()->addImage(r.path);
                if (auto* nine = dynamic_cast<CCScale9Sprite*>(r.node))
                    nine->initWithBatchNode(CCSpriteBatchNode::create(r.path, 9), CCRect(), CCRect());
                else if (auto* sprite = dynamic_cast<CCSprite*>(r.node))
                    sprite->reinitWithTexture(t);
            } else if (CCSpriteFrame* f = CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(r.frame)) {
                if (auto* sprite = dynamic_cast<CCSprite*>(r.node)) sprite->reinitWithSpriteFrame(f);
            }
            // The callback runs even when no image or frame was found, and the node is then handed
            // over as empty as it was. The reference is dropped only afterwards, so the node is
            // alive throughout the call.
            if (r.target && r.operation) (r.target->*r.operation)(r.node);
            r.node->release();
        }
    }
    struct Request {
        CCNode* node;
        std::string path, frame;
        CCObject* target;
        CallNodeFn operation;
    };
    std::vector<Request> requests;
    // Read through isAsyncMode() only. Turning it off does not stop complete() from serving
    // requests that are already queued.
    bool on = true;
};

class ImageLabelTest : public KindsFixture {
protected:
    // The hook object died with the test body, so the pointer to it goes first. The font
    // configurations are purged because they were read from files of this test's own directory and
    // must not be found by a later test.
    void TearDown() override {
        setAsyncImageHook(nullptr);
        CCBMFontConfiguration::purgeCache();
        KindsFixture::TearDown();
    }
    // The plist names no texture file, so the shared base name is what ties kinds.plist to
    // kinds.png. The frames are only written here; a test has to load the returned path itself or
    // pass it to complete().
    std::string writeAtlas() {
        solidPng("kinds.png", 64, 32, render_test::kRed);
        return dir.write("kinds.plist", kKindsAtlas);
    }
};

TEST_F(ImageLabelTest, ImageViewShowsASpriteFrameAtItsSize) {
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(writeAtlas());
    ImageView* image = ImageView::create("icon.png", UI_TEX_TYPE_PLIST);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ("ImageView", image->getDescription());
    EXPECT_EQ(CCSize(24, 16), image->getSize());
    auto* sprite = dynamic_cast<CCSprite*>(image->getVirtualRenderer());
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(CCRect(2, 2, 24, 16), sprite->getTextureRect());
    // The renderer sits at the middle of the widget: half of 24 by 16 is (12, 8).
    EXPECT_EQ(CCPoint(12, 8), sprite->getPosition());
    image->setPosition(CCPoint(100, 100));
    group->addWidget(image);
    CCFrameBuffer pic = frame();
    // Centred on (100, 100), the 24 by 16 image spans 88 to 112 across, so x = 115 is just outside
    // it and stays black.
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(100, 100), render_test::kRed, 2));
    EXPECT_TRUE(render_test::near(pic.pixelAtGL(115, 100), render_test::kBlack, 2));
}

// Follows one view through three sizes: the 20 by 10 texture rect, the 200 by 100 set for
// nine-slice, and the whole 50 by 40 image once nine-slice is off again. Neither the earlier rect
// nor the nine-slice size survives the last switch.
TEST_F(ImageLabelTest, ImageViewTextureRectAndNineSlice) {
    ImageView* image = ImageView::create(solidPng("img.png", 50, 40, render_test::kBlue));
    EXPECT_EQ(CCSize(50, 40), image->getSize());
    image->setTextureRect(CCRect(10, 10, 20, 10));
    EXPECT_EQ(CCSize(20, 10), image->getSize());
    image->setScale9Enabled(true);
    // On a 50 by 40 image this centre leaves a border of 4 pixels on each side: 4 + 42 + 4 and 4 +
    // 32 + 4.
    image->setCapInsets(CCRect(4, 4, 42, 32));
    image->setSize(CCSize(200, 100));
    auto* nine = dynamic_cast<CCScale9Sprite*>(image->getVirtualRenderer());
    ASSERT_NE(nullptr, nine);
    EXPECT_EQ(CCSize(200, 100), image->getSize());
    EXPECT_EQ(CCSize(200, 100), nine->getPreferredSize());
    EXPECT_EQ(CCRect(4, 4, 42, 32), nine->getCapInsets());
    image->setScale9Enabled(false);
    EXPECT_EQ(CCSize(50, 40), image->getSize());
}

TEST_F(ImageLabelTest, AsyncImagesArriveThroughTheHook) {
    PendingImages hook;
    setAsyncImageHook(&hook);
    std::string file = solidPng("late.png", 30, 20, render_test::kGreen);
    ImageView* a = ImageView::create(file);
    ImageView* b = ImageView::create(file);
    Button* button = Button::create(file);
    // Insets and size are set while the image is still pending. They have to be kept and applied
    // to the nine-slice renderer when its texture arrives.
    button->setScale9Enabled(true);
    button->setCapInsets(CCRect(2, 2, 26, 16));
    button->setSize(CCSize(90, 40));
    group->addWidget(a);
    group->addWidget(b);
    group->addWidget(button);
    // Without a texture the view has no size of its own; it takes 30 by 20 only in the callback.
    EXPECT_EQ(CCSize(0, 0), a->getSize());
    EXPECT_EQ(4u, hook.requests.size());  // two images, the button's plain and then nine-slice normal image
    hook.complete();
    EXPECT_EQ(CCSize(30, 20), a->getSize());
    EXPECT_EQ(CCSize(30, 20), b->getSize());
    auto* nine = dynamic_cast<CCScale9Sprite*>(button->getNormalRenderer());
    ASSERT_NE(nullptr, nine);
    EXPECT_EQ(CCSize(90, 40), nine->getPreferredSize());
    EXPECT_EQ(CCRect(2, 2, 26, 16), nine->getCapInsets());
}

TEST_F(ImageLabelTest, AsyncFrameArrivesForAnImageView) {
    PendingImages hook;
    setAsyncImageHook(&hook);
    // Writes the atlas without loading it, so the frame is unknown when the view asks for it and
    // becomes known only inside complete(plist).
    std::string plist = writeAtlas();
    ImageView* image = ImageView::create("icon.png", UI_TEX_TYPE_PLIST);
    group->addWidget(image);
    ASSERT_EQ(1u, hook.requests.size());
    EXPECT_EQ("icon.png", hook.requests[0].frame);
    hook.complete(plist);
    EXPECT_EQ(CCSize(24, 16), image->getSize());
}

TEST_F(ImageLabelTest, ImageDestroyedWhileItsTextureLoadsIsNotCalled) {
    PendingImages hook;
    setAsyncImageHook(&hook);
    std::string file = solidPng("late.png", 30, 20, render_test::kGreen);
    ImageView* image = ImageView::create(file);
    group->addWidget(image);
    group->getRootWidget()->removeChild(image, true);
    step(1);  // the pool lets the image go
    // The request outlives the view because the hook retains the renderer, not the widget. A stale
    // call into the destroyed view would show as a crash in complete(), so reaching the end is the
    // whole check.
    ASSERT_EQ(1u, hook.requests.size());
    hook.complete();  // reaches only the orphaned renderer
    SUCCEED();
}

TEST_F(ImageLabelTest, ReplacedRendererIsNotTakenForTheNewOne) {
    PendingImages hook;
    setAsyncImageHook(&hook);
    std::string small = solidPng("small.png", 10, 10, render_test::kGreen);
    ImageView* image = ImageView::create(small);
    group->addWidget(image);
    image->setScale9Enabled(true);  // a new renderer; the first request is stale
    image->setSize(CCSize(60, 60));
    // The waiting requests are still served, but any load started from now on sees synchronous
    // mode.
    hook.on = false;
    hook.complete();
    // The 10 by 10 image of the stale request must not replace the size set on the nine-slice
    // renderer, so a callback has to be matched to the current renderer.
    EXPECT_EQ(CCSize(60, 60), image->getSize());
    auto* nine = dynamic_cast<CCScale9Sprite*>(image->getVirtualRenderer());
    ASSERT_NE(nullptr, nine);
    EXPECT_EQ(CCSize(60, 60), nine->getPreferredSize());
}

TEST_F(ImageLabelTest, MissingImagesLeaveEveryKindEmptyAndDrawable) {
    const TextureResType types[] = {UI_TEX_TYPE_LOCAL, UI_TEX_TYPE_PLIST};
    for (TextureResType type : types) {
        SCOPED_TRACE(type);
        // The same string serves as a file path in the first round and as an unknown frame name in
        // the second.
        std::string name = dir.path() + "/missing.png";
        ImageView* image = ImageView::create(name, type);
        Button* button = Button::create(name, name, name, type);
        CheckBox* box = CheckBox::create();
        box->loadTextures(name, name, name, name, name, type);
        LoadingBar* bar = LoadingBar::create();
        bar->loadTexture(name, type);
        bar->setPercent(50);
        Slider* slider = Slider::create();
        slider->loadBarTexture(name, type);
        slider->loadProgressBarTexture(name, type);
        // A percentage on an image of zero size must not lead to a division by zero; the frame()
        // below draws all five widgets in that state.
        slider->setPercent(50);
        Widget* all[] = {image, button, box, bar, slider};
        for (Widget* w : all) {
            EXPECT_EQ(CCSize(0, 0), w->getSize()) << w->getDescription();
            group->addWidget(w);
        }
        EXPECT_FLOAT_EQ(0.0f, bar->getTotalLength());
        frame();
        for (Widget* w : all) group->getRootWidget()->removeChild(w, true);
    }
    EXPECT_FALSE(LogCapture::lines().empty());
}

TEST_F(ImageLabelTest, BarWaitingForItsTextureKeepsFiniteGeometry) {
    PendingImages hook;
    setAsyncImageHook(&hook);
    std::string file = solidPng("late.png", 50, 10, render_test::kGreen);
    LoadingBar* bar = LoadingBar::create();
    bar->ignoreContentAdaptWithSize(false);
    bar->setSize(CCSize(200, 20));
    bar->loadTexture(file);
    bar->setPercent(40);
    group->addWidget(bar);
    CCNode* r = bar->getBarRenderer();
    EXPECT_FLOAT_EQ(1.0f, r->getScaleX());  // no texture size yet
    EXPECT_FLOAT_EQ(1.0f, r->getScaleY());
    EXPECT_FLOAT_EQ(200.0f, bar->getTotalLength());
    frame();  // draws nothing for the empty bar
    hook.complete();
    // The scale stretches the texture to the widget: 200 / 50 = 4 across and 20 / 10 = 2 down.
    EXPECT_FLOAT_EQ(4.0f, r->getScaleX());
    EXPECT_FLOAT_EQ(2.0f, r->getScaleY());
    auto* sprite = dynamic_cast<CCSprite*>(r);
    ASSERT_NE(nullptr, sprite);
    EXPECT_FLOAT_EQ(20.0f, sprite->getTextureRect().size.width);  // cut to 40 % on arrival
    EXPECT_EQ(CCPoint(0, 0.5f), r->getAnchorPoint());
}

TEST_F(ImageLabelTest, LabelSizeFollowsItsTextUnlessItHasAnArea) {
    Label* label = Label::create();
    EXPECT_EQ("Label", label->getDescription());
    label->setFontSize(20);
    label->setText("Hello");
    CCSize own = label->getLabelRenderer()->getContentSize();
    EXPECT_GT(own.width, 0);
    EXPECT_EQ(own, label->getSize());
    label->setText("Hello Hello");
    EXPECT_GT(label->getSize().width, own.width);
    EXPECT_EQ(11, label->getStringLength());
    // Six bytes but a length of 2: the count is of UTF-8 characters, not bytes.
    label->setText("\xE4\xBD\xA0\xE5\xA5\xBD");
    EXPECT_EQ(2, label->getStringLength());
    label->ignoreContentAdaptWithSize(false);
    label->setSize(CCSize(300, 80));
    EXPECT_EQ(CCSize(300, 80), label->getSize());
    // With an area of its own the label hands its size to the renderer as text dimensions and
    // centres it there, at half of 300 by 80.
    EXPECT_EQ(CCSize(300, 80), label->getLabelRenderer()->getDimensions());
    EXPECT_EQ(CCPoint(150, 40), label->getLabelRenderer()->getPosition());
}

TEST_F(ImageLabelTest, LabelStrokeOnAndOff) {
    Label* label = Label::create();
    label->enableStroke(ccc3(255, 0, 0), 2);
    EXPECT_TRUE(label->isStrokeEnabled());
    EXPECT_EQ(2.0f, label->getLabelRenderer()->getStrokeSize());
    EXPECT_EQ(255, label->getLabelRenderer()->getStrokeColor().r);
    label->disableStroke();
    EXPECT_FALSE(label->isStrokeEnabled());
}

TEST_F(ImageLabelTest, BitmapFontAndAtlasLabelSizes) {
    solidPng("fonts/kinds_0.png", 64, 64, render_test::kWhite);
    std::string fnt = dir.write("fonts/kinds.fnt",
                                "info face=\"Kinds\" size=16\n"
                                "common lineHeight=20 base=16 scaleW=64 scaleH=64 pages=1\n"
                                "page id=0 file=\"kinds_0.png\"\n"
                                "chars count=2\n"
                                "char id=49 x=0 y=0 width=8 height=16 xoffset=0 yoffset=2 xadvance=10 page=0\n"
                                "char id=50 x=8 y=0 width=8 height=16 xoffset=0 yoffset=2 xadvance=12 page=0\n");
    LabelBMFont* bm = LabelBMFont::create();
    bm->setFntFile(fnt);
    bm->setText("1212");
    EXPECT_EQ("LabelBMFont", bm->getDescription());
    EXPECT_STREQ("1212", bm->getStringValue());
    // The advances add up to the width, 10 + 12 + 10 + 12 = 44, and the font's lineHeight gives
    // the height of 20.
    EXPECT_EQ(CCSize(44, 20), bm->getSize());

    std::string map = solidPng("digits.png", 100, 20, render_test::kWhite);
    LabelAtlas* atlas = LabelAtlas::create();
    atlas->setProperty("2024", map, 10, 20, "0");
    EXPECT_EQ("LabelAtlas", atlas->getDescription());
    // Each character takes one cell of 10 by 20, so four make 40 and the six below make 60. The
    // map is 100 wide and holds ten cells, counted from "0".
    EXPECT_EQ(CCSize(40, 20), atlas->getSize());
    atlas->setStringValue("123456");
    EXPECT_STREQ("123456", atlas->getStringValue());
    EXPECT_EQ(CCSize(60, 20), atlas->getSize());
    // An item width of 0 would give no cells to cut the map into. The call changes nothing, so the
    // old text remains.
    atlas->setProperty("1", map, 0, 20, "0");  // refused
    EXPECT_STREQ("123456", atlas->getStringValue());
}

}  // namespace
