// Widget kinds with the application's real asynchronous loader: two image
// views of one atlas wait for it and arrive together, a button's images
// arrive on the decode's completion frame, and a bar destroyed while its
// texture decodes is left alone.
#include <gtest/gtest.h>

#include "core/texture/AsyncLoaderHelper.h"
#include "engine/gui/Button.h"
#include "engine/gui/ImageView.h"
#include "engine/gui/Layout.h"
#include "engine/gui/LoadingBar.h"
#include "engine/textures/CCAsyncImageHook.h"
#include "tests/engine/gui_kinds/GuiKindsFixture.h"

using namespace engine;
using namespace gui_kinds_test;

namespace {

// Puts the shared loader into async mode on top of the scene fixture. The base SetUp runs first
// because the widgets need its scene and group. TearDown goes the other way and purges the loader
// while the scene and the texture cache are still there, since the base purges that cache at its
// end.
class AsyncLoaderKindsTest : public KindsFixture {
protected:
    void SetUp() override {
        KindsFixture::SetUp();
        loader = AsyncLoaderHelper::getInstance();
        loader->setAsyncMode(true);
    }
    void TearDown() override {
        AsyncLoaderHelper::purgeInstance();
        KindsFixture::TearDown();
    }
    // Blocks until the decodes are finished, then steps the scene so that the results reach the
    // widgets. Before the step the images are decoded but not yet shown. A failed assertion here
    // leaves this helper, not the test that called it.
    void deliver() {
        ASSERT_TRUE(CCTextureCache::sharedTextureCache()->waitForPendingDecodes());
        step();
    }
    AsyncLoaderHelper* loader = nullptr;
};

TEST_F(AsyncLoaderKindsTest, TwoImageViewsOfOneAtlasArriveTogether) {
    ASSERT_TRUE(isAsyncImageMode());
    solidPng("ui.png", 64, 32, render_test::kRed);
    std::string plist =
        dir.write("ui.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>"
                  "<key>a.png</key><dict><key>frame</key><string>{{0,0},{10,12}}</string>"
                  "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
                  "<key>sourceSize</key><string>{10,12}</string></dict>"
                  "<key>b.png</key><dict><key>frame</key><string>{{10,0},{20,8}}</string>"
                  "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
                  "<key>sourceSize</key><string>{20,8}</string></dict>"
                  "</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>");
    // The plist metadata names no texture. The image written beside it shares its base name, ui.
    loader->loadPlistFile(nullptr, plist.c_str(), nullptr, nullptr);
    ImageView* a = ImageView::create("a.png", UI_TEX_TYPE_PLIST);
    ImageView* b = ImageView::create("b.png", UI_TEX_TYPE_PLIST);
    group->addWidget(a);
    group->addWidget(b);
    // Closes the plist load after both views have asked for their frames. The sizes are still zero
    // afterwards, which shows that nothing was loaded on the spot.
    loader->endPlistLoad();
    EXPECT_EQ(CCSize(0, 0), a->getSize());
    EXPECT_EQ(CCSize(0, 0), b->getSize());
    deliver();
    // Each view takes the size of its own frame, 10 x 12 and 20 x 8, and not the 64 x 32 of the
    // atlas.
    EXPECT_EQ(CCSize(10, 12), a->getSize());
    EXPECT_EQ(CCSize(20, 8), b->getSize());
    EXPECT_TRUE(a->getVirtualRenderer()->isVisible());
    EXPECT_TRUE(b->getVirtualRenderer()->isVisible());
}

TEST_F(AsyncLoaderKindsTest, ButtonImagesArriveAndKeepTheStateShown) {
    std::string normal = solidPng("n.png", 40, 20, render_test::kRed);
    std::string pressed = solidPng("p.png", 40, 20, render_test::kGreen);
    Button* button = Button::create(normal, pressed, "");
    button->setPosition(CCPoint(200, 200));
    group->addWidget(button);
    EXPECT_EQ(CCSize(0, 0), button->getSize());
    deliver();
    EXPECT_EQ(CCSize(40, 20), button->getSize());
    EXPECT_TRUE(button->getNormalRenderer()->isVisible());
    // The pressed image arrives too, but its arrival must not bring it into view while nobody
    // touches the button.
    EXPECT_FALSE(button->getPressedRenderer()->isVisible());
    EXPECT_TRUE(render_test::near(frame().pixelAtGL(200, 200), render_test::kRed, 2));
}

TEST_F(AsyncLoaderKindsTest, BarDestroyedWhileItsTextureDecodesIsLeftAlone) {
    std::string file = solidPng("bar.png", 100, 10, render_test::kGreen);
    LoadingBar* bar = LoadingBar::create();
    // The load starts before the bar joins the group, so a decode is pending when the bar is
    // removed.
    bar->loadTexture(file);
    group->addWidget(bar);
    group->getRootWidget()->removeChild(bar, true);
    step(1);  // the bar goes; its renderer waits, held by the loader
    deliver();
    // Nothing is left to compare: deliver() has asserted that the decode finished, and the test
    // passes by getting here without a crash.
    SUCCEED();
}

}  // namespace
