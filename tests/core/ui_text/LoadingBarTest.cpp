// The game's loading bar: runs to a percent past 100 with wrapping, the
// overlay bar's geometry, kinds, percent and pulse, and overlay textures
// that arrive late, after the bar changed or was destroyed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/texture/AsyncLoaderHelper.h"
#include "core/ui/CCSLoadingBar.h"
#include "engine/scene/CCScale9Sprite.h"
#include "engine/scene/CCSprite.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/textures/TextureFixture.h"

using namespace engine;

namespace {

// Each test gets a new fixture object, so the PNG files and the scene state start fresh. The three
// images differ in both width and height, so a size or scale checked in a test shows which file
// the value came from.
class LoadingBarExTest : public vorn_test::TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        barPng = dir.write("bar.png", vorn_test::rgbaPng(100, 10));
        modPng = dir.write("mod.png", vorn_test::rgbaPng(50, 8));
        otherPng = dir.write("other.png", vorn_test::rgbaPng(40, 6));
    }
    // The loader is a singleton that the late-texture tests initialise and switch to async mode.
    // Purging it here keeps that state from reaching the next test, and it happens before the base
    // fixture takes down its own part.
    void TearDown() override {
        AsyncLoaderHelper::purgeInstance();
        TextureFixture::TearDown();
    }
    // A bar on the running scene with its own texture loaded (total length 100).
    CCSLoadingBar* makeBar() {
        CCSLoadingBar* bar = CCSLoadingBar::create();
        bar->loadTexture(barPng);
        // The scene becomes the bar's parent and keeps it alive. The returned pointer is only
        // borrowed and must not be used once the bar has left the scene and the pool has drained.
        director->getRunningScene()->addChild(bar);
        return bar;
    }
    // Steps frames until `seconds` of frame time have passed.
    void run(float seconds) { step(static_cast<int>(std::lround(seconds / kDt))); }
    // Waits for the decoding first, then steps one frame, in which the decoded textures are handed
    // over. A failed ASSERT leaves only this helper, not the test that called it.
    void deliverTextures() {
        ASSERT_TRUE(CCTextureCache::sharedTextureCache()->waitForPendingDecodes());
        step();
    }

    vorn_test::TempDir dir;
    std::string barPng, modPng, otherPng;
};

// Looks for the run's own tag, so other actions on the bar do not count as a run.
bool barRunning(CCSLoadingBar* bar) { return bar->getActionByTag(CCSLoadingBar::kRunToPercentTag) != nullptr; }

}  // namespace

// Steps each case frame by frame up to its sample times, counting the wraps on the way. A last
// part checks what a new run does when the bar already stands at 100.
TEST_F(LoadingBarExTest, RunsToPercentPast100WrapAround) {
    struct Sample {
        float at;  // seconds after the call
        int percent;
    };
    struct Case {
        const char* what;
        int from;
        int target;
        float per100;
        std::vector<Sample> samples;  // in time order
        int wraps;
    };
    // The 250 case fills 0 to 100 in 1 s, wraps, fills again in 1 s, wraps, and takes 0.5 s for
    // the last 50. So 1.5 s reads 50, 2.25 s reads 25, and it rests from 2.5 s on. A target of
    // exactly 100 does not wrap, and -5 ends at 0. Each last sample lies after the end of its run.
    const Case cases[] = {
        {"250 at 1 s per 100 from 0", 0, 250, 1, {{0.5f, 50}, {1.5f, 50}, {2.25f, 25}, {2.7f, 50}}, 2},
        {"100 at 2 s per 100 from 40", 40, 100, 2, {{0.6f, 70}, {1.3f, 100}, {2.5f, 100}}, 0},
        {"-5 at 1 s per 100 from 20", 20, -5, 1, {{0.1f, 10}, {0.3f, 0}}, 0},
        {"a negative duration takes 1 s per 100", 0, 60, -3, {{0.3f, 30}, {0.7f, 60}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCSLoadingBar* bar = makeBar();
        bar->setPercent(c.from);
        bar->runToPercent(c.target, c.per100);
        float now = 0;
        int wraps = 0;
        int last = bar->getPercent();
        for (const Sample& s : c.samples) {
            // Half a frame of slack stops the loop at the frame nearest to the sample time, so
            // rounding in the summed-up time cannot cost or add a frame.
            while (now + kDt / 2 < s.at) {
                step();
                now += kDt;
                // A wrap shows as a drop of more than 10 between two frames. The run down from 20
                // to 0 falls in smaller steps and must not be counted.
                if (bar->getPercent() < last - 10) ++wraps;
                last = bar->getPercent();
            }
            // The percent moves in whole frames and is read as an integer, hence the tolerance of
            // 2.
            EXPECT_NEAR(s.percent, bar->getPercent(), 2) << "at " << s.at;
        }
        EXPECT_EQ(c.wraps, wraps);
        EXPECT_FALSE(barRunning(bar));
        bar->removeFromParent();
    }

    // 100 then 30: the bar at 100 wraps to 0 first and runs to 30.
    CCSLoadingBar* bar = makeBar();
    bar->setPercent(40);
    bar->runToPercent(100, 2);
    // 40 to 100 is 60 percent, which takes 1.2 s at 2 s per 100, so the run is over by 1.4 s.
    run(1.4f);
    EXPECT_EQ(100, bar->getPercent());
    bar->runToPercent(30, 2);
    // The wrap to 0 happens inside the call, before any frame is stepped.
    EXPECT_EQ(0, bar->getPercent());
    // 0.3 s at 2 s per 100 gives 15. The next 0.4 s passes the 0.6 s that the whole run to 30
    // needs.
    run(0.3f);
    EXPECT_NEAR(15, bar->getPercent(), 2);
    run(0.4f);
    EXPECT_EQ(30, bar->getPercent());
    EXPECT_FALSE(barRunning(bar));
}

// Starts a slower run in the middle of a faster one and samples it at points where a surviving
// first run would show a different percent.
TEST_F(LoadingBarExTest, ASecondRunStopsTheFirst) {
    CCSLoadingBar* bar = makeBar();
    bar->setPercent(0);
    bar->runToPercent(250, 1);
    run(0.5f);
    EXPECT_NEAR(50, bar->getPercent(), 2);
    // Again from about 50, four times slower: 100 in 2 s, wrap, 100 in 4 s,
    // wrap, 50 in 2 s. The first run must not go on to 100 and wrap.
    bar->runToPercent(250, 4);
    // One second at 4 s per 100 adds 25 to the 50 already there.
    run(1.0f);
    EXPECT_NEAR(75, bar->getPercent(), 2);
    // Three seconds into the second run: 2 s to reach 100, the wrap, then 1 s for 25 percent.
    run(2.0f);
    EXPECT_NEAR(25, bar->getPercent(), 2);  // in the second fill
    // This brings the total to 8.1 s, just past the 8 s that the run needs, so the percent must
    // now be exactly 50.
    run(5.1f);
    EXPECT_EQ(50, bar->getPercent());
    EXPECT_FALSE(barRunning(bar));
    // Counts actions of any tag, so a leftover of the first run would be noticed even without the
    // run's tag.
    EXPECT_EQ(0u, bar->numberOfRunningActions());

    // A call whose target is where the bar stands stops the run there.
    bar->runToPercent(90, 1);
    // The way from 50 to 90 takes 0.4 s, so this stops about halfway, with the run still going.
    run(0.2f);
    const int here = bar->getPercent();
    EXPECT_GT(here, 50);
    // The distance is zero here, but the call must still cancel the run towards 90. The second
    // that follows would be long enough for that run to finish.
    bar->runToPercent(here, 1);
    run(1.0f);
    EXPECT_EQ(here, bar->getPercent());
    EXPECT_FALSE(barRunning(bar));
}

// With a total length of 0, a run starts no action but its target is still remembered as the
// remaining percent. The overlay percent is not taken over at all and stays 0.
TEST_F(LoadingBarExTest, NothingRunsOrChangesWithoutALength) {
    CCSLoadingBar* bar = CCSLoadingBar::create();  // no texture: total length 0
    director->getRunningScene()->addChild(bar);
    bar->runToPercent(80, 1);
    EXPECT_FALSE(barRunning(bar));
    EXPECT_EQ(80, bar->getRemainingPercent());
    bar->setModificationPercent(40);
    EXPECT_EQ(0, bar->getModificationPercent());
}

TEST_F(LoadingBarExTest, OverlayPercentIsClampedAndCutsThePlainOverlay) {
    CCSLoadingBar* bar = makeBar();
    // The overlay node is there from creation, before any overlay texture has been loaded.
    ASSERT_NE(nullptr, bar->getModificationRenderer());
    EXPECT_EQ(CCSLoadingBar::kModificationTag, bar->getModificationRenderer()->getTag());
    EXPECT_EQ(CCSLoadingBar::kModificationZ, bar->getModificationRenderer()->getZOrder());
    bar->loadModificationTexture(modPng.c_str(), false);
    auto* sprite = dynamic_cast<CCSprite*>(bar->getModificationRenderer());
    ASSERT_NE(nullptr, sprite);
    EXPECT_TRUE(bar->getModificationTextureSize().equals(CCSize(50, 8)));
    struct Case {
        int set, stored;
        float width;
    };
    // The stored percent is limited to 0 to 100 and cuts the texture rect in the texture's own
    // units: 40 percent of the 50 wide image is 20, and 150 counts as 100, giving the full 50. The
    // height stays at 8.
    for (const Case& c : {Case{150, 100, 50}, Case{40, 40, 20}, Case{-3, 0, 0}}) {
        SCOPED_TRACE(c.set);
        bar->setModificationPercent(c.set);
        EXPECT_EQ(c.stored, bar->getModificationPercent());
        EXPECT_FLOAT_EQ(c.width, sprite->getTextureRect().size.width);
        EXPECT_FLOAT_EQ(8, sprite->getTextureRect().size.height);
    }
    // Ignoring content adaptation: scaled by length ÷ texture width, at the
    // left end, anchored on its left edge.
    EXPECT_FLOAT_EQ(2.0f, sprite->getScaleX());
    EXPECT_TRUE(sprite->getAnchorPoint().equals(CCPoint(0, 0.5f)));
    // The y of 5 is the middle of the bar, which takes its height of 10 from its own texture.
    EXPECT_TRUE(sprite->getPosition().equals(CCPoint(0, 5)));
    EXPECT_FALSE(sprite->isFlipX());

    // An empty or null path must leave the overlay as it is. The second call also asks for the
    // other kind, so the unchanged pointer shows that the path is checked before the overlay is
    // replaced.
    bar->loadModificationTexture("", false);  // ignored
    bar->loadModificationTexture(nullptr, true);
    EXPECT_EQ(sprite, bar->getModificationRenderer());
}

TEST_F(LoadingBarExTest, OverlayKindChangesReplaceItEitherWay) {
    CCSLoadingBar* bar = makeBar();
    // With content adaptation off, the bar takes the size set here instead of that of its texture,
    // so the overlay has to fit 200 x 20.
    bar->ignoreContentAdaptWithSize(false);
    bar->setSize(CCSize(200, 20));
    bar->loadModificationTexture(modPng.c_str(), true);
    auto* nine = dynamic_cast<CCScale9Sprite*>(bar->getModificationRenderer());
    ASSERT_NE(nullptr, nine);
    bar->setModificationPercent(50);
    // A nine-slice overlay is resized instead of cut: 50 percent of the length 200 is 100, at the
    // full bar height of 20.
    EXPECT_TRUE(nine->getPreferredSize().equals(CCSize(100, 20)));
    EXPECT_TRUE(nine->getPosition().equals(CCPoint(0, 10)));

    bar->loadModificationTexture(otherPng.c_str(), false);  // back to plain
    auto* sprite = dynamic_cast<CCSprite*>(bar->getModificationRenderer());
    ASSERT_NE(nullptr, sprite);
    EXPECT_FALSE(bar->isModificationScale9());
    // Counts the children with the overlay tag, because a replaced overlay left on the bar would
    // still be drawn under or over the new one.
    int overlays = 0;
    for (CCNode* n : bar->getChildren()) overlays += n->getTag() == CCSLoadingBar::kModificationTag;
    EXPECT_EQ(1, overlays);
    EXPECT_EQ(CCSLoadingBar::kModificationZ, sprite->getZOrder());
    bar->setModificationPercent(25);
    EXPECT_FLOAT_EQ(10, sprite->getTextureRect().size.width);  // 40 × 25 %
    EXPECT_FLOAT_EQ(5.0f, sprite->getScaleX());                 // 200 ÷ 40
    // With a set size the overlay is also stretched in height, from the image's 6 to the bar's 20.
    EXPECT_FLOAT_EQ(20.0f / 6.0f, sprite->getScaleY());
}

TEST_F(LoadingBarExTest, TheOverlayFollowsADirectionChange) {
    CCSLoadingBar* bar = makeBar();
    bar->loadModificationTexture(modPng.c_str(), false);
    auto* sprite = dynamic_cast<CCSprite*>(bar->getModificationRenderer());
    ASSERT_NE(nullptr, sprite);
    // The bar's own setter moves the overlay within the call: no frame is stepped before the
    // checks. The right end is x 100, the total length.
    bar->setDirection(LoadingBarTypeRight);
    EXPECT_TRUE(sprite->getAnchorPoint().equals(CCPoint(1, 0.5f)));
    EXPECT_TRUE(sprite->isFlipX());
    EXPECT_TRUE(sprite->getPosition().equals(CCPoint(100, 5)));
    // Through the engine bar's own interface: placed by the next frame.
    static_cast<LoadingBar*>(bar)->setDirection(LoadingBarTypeLeft);
    step();
    EXPECT_TRUE(sprite->getAnchorPoint().equals(CCPoint(0, 0.5f)));
    EXPECT_FALSE(sprite->isFlipX());
    EXPECT_TRUE(sprite->getPosition().equals(CCPoint(0, 5)));
}

TEST_F(LoadingBarExTest, VisibilityAndPulse) {
    CCSLoadingBar* bar = makeBar();
    bar->loadModificationTexture(modPng.c_str(), false);
    // Taken after the texture is loaded, since loading an overlay of another kind would replace
    // the node.
    CCNode* overlay = bar->getModificationRenderer();
    bar->setModificationVisible(true);
    EXPECT_TRUE(overlay->isVisible());
    bar->setModificationVisible(false);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(bar->isModificationVisible());

    bar->setVisible(false);
    bar->blurModification(true);  // an invisible bar: nothing
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(0u, overlay->numberOfRunningActions());
    bar->setVisible(true);
    // The pulse shows the overlay by itself, although it was hidden above.
    bar->blurModification(true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(bar->isModificationVisible());  // the flag is left alone
    EXPECT_EQ(1u, overlay->numberOfRunningActions());
    run(0.75f);  // fading out again
    auto* rgba = CCRGBAProtocol::of(overlay);
    ASSERT_NE(nullptr, rgba);
    EXPECT_LT(rgba->getOpacity(), 255);
    // Stopping in the middle of a fade must also restore the full opacity, or the overlay would
    // stay half faded the next time it is shown.
    bar->blurModification(false);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(0u, overlay->numberOfRunningActions());
    EXPECT_EQ(255, rgba->getOpacity());
}

TEST_F(LoadingBarExTest, ALateOverlayTextureIsPlacedOnArrivalAndNeverUsedBeforeAsAScale) {
    AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
    loader->init();
    CCSLoadingBar* bar = makeBar();  // its own texture loaded before the mode goes on
    // Colour, opacity and direction are set before the overlay texture is requested, so the checks
    // at the end show that they hold for a texture that arrives later.
    bar->setColor(ccc3(200, 100, 50));
    bar->setOpacity(120);
    bar->setDirection(LoadingBarTypeRight);
    loader->setAsyncMode(true);
    bar->loadModificationTexture(modPng.c_str(), false);
    auto* sprite = dynamic_cast<CCSprite*>(bar->getModificationRenderer());
    ASSERT_NE(nullptr, sprite);
    EXPECT_TRUE(bar->getModificationTextureSize().equals(CCSize(0, 0)));  // still on its way
    // The texture width is still 0 here, and length divided by width would give an infinite scale.
    // The scale therefore has to stay 1 until the size is known.
    EXPECT_FLOAT_EQ(1.0f, sprite->getScaleX());
    EXPECT_FLOAT_EQ(1.0f, sprite->getScaleY());
    EXPECT_TRUE(std::isfinite(sprite->getPosition().x));
    // Ends the mode for later loads only; the request already under way is still delivered.
    loader->setAsyncMode(false);
    deliverTextures();
    EXPECT_TRUE(bar->getModificationTextureSize().equals(CCSize(50, 8)));
    // On arrival the overlay is laid out as if the texture had been there from the start: 100 ÷ 50
    // gives the scale, and x 100 is the right end.
    EXPECT_FLOAT_EQ(2.0f, sprite->getScaleX());
    EXPECT_TRUE(sprite->getPosition().equals(CCPoint(100, 5)));
    EXPECT_TRUE(sprite->isFlipX());
    EXPECT_EQ(100, sprite->getColor().g);
    EXPECT_EQ(120, sprite->getOpacity());
}

TEST_F(LoadingBarExTest, ALateOverlayTextureNeverReachesADestroyedOrChangedBar) {
    AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
    loader->init();
    // One bar is destroyed while its overlay loads; another replaces its
    // overlay (a nine-slice one) before the first texture comes.
    CCSLoadingBar* doomed = makeBar();
    CCSLoadingBar* changed = makeBar();
    loader->setAsyncMode(true);
    doomed->loadModificationTexture(modPng.c_str(), false);
    changed->loadModificationTexture(modPng.c_str(), false);
    CCNode* firstOverlay = changed->getModificationRenderer();
    // Keeps the replaced overlay alive, so that its parent can still be checked after the bar has
    // dropped it.
    firstOverlay->retain();
    changed->loadModificationTexture(otherPng.c_str(), true);
    loader->setAsyncMode(false);
    doomed->removeFromParent();
    PoolManager::drainBottom();  // freed now, with its texture still on its way
    // Two rounds of waiting and stepping, as two different files are still on their way.
    deliverTextures();
    deliverTextures();
    auto* nine = dynamic_cast<CCScale9Sprite*>(changed->getModificationRenderer());
    ASSERT_NE(nullptr, nine);
    EXPECT_TRUE(changed->getModificationTextureSize().equals(CCSize(40, 6)));  // the second texture's
    // The late first texture must not bring the replaced overlay back onto the bar.
    EXPECT_EQ(nullptr, firstOverlay->getParent());
    firstOverlay->release();
}

TEST_F(LoadingBarExTest, ScriptsCreateTheBar) {
    // Runs a script that sets up the running scene, so the calls below go through the real Lua
    // bindings.
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // The run is started before the bar has a texture, so with a length of 0 nothing moves and the
    // later setPercent(40) stands. The second overlay load passes the optional texture type and
    // changes the kind. An empty result means that the script ran without an error.
    ASSERT_EQ("", host.run("b = CCSLoadingBar:create()\n"
                           "b:loadModificationTexture('" + modPng + "', false)\n"
                           "b:loadModificationTexture('" + modPng + "', true, UI_TEX_TYPE_LOCAL)\n"
                           "b:setModificationVisible(true) b:setModificationPercent(30)\n"
                           "b:blurModification(false) b:runToPercent(120, 1) b:setDirection(1)\n"
                           "kind = tolua.type(b)\n"
                           "b:loadTexture('" + barPng + "') b:setPercent(40)\n"
                           "base = b:getPercent() .. ' ' .. b:getTotalLength() .. ' ' .. b:getDirection()"));
    EXPECT_EQ("CCSLoadingBar", host.eval("kind"));
    EXPECT_EQ("40 100 1", host.eval("base"));  // the engine bar's functions work on it
    // A text that is no number must be refused by the binding, with an error that names the
    // function.
    std::string err = host.run("b:runToPercent('x')");
    EXPECT_NE(std::string::npos, err.find("error in function 'runToPercent'")) << err;
}
