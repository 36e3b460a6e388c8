// The texture manager: exact reference counts in the release pass, pins
// (immediate and background), completions that carry their own path, the
// engine's exit, coalesced deferred passes and piece counts.
#include <gtest/gtest.h>

#include "core/base/SingletonManager.h"
#include "core/texture/TextureManger.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/scene/CCSprite.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/textures/TextureFixture.h"

using namespace engine;

namespace {

class TextureMangerTest : public vorn_test::TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        mgr = TextureManger::getInstance();
        mgr->showTextureLog(true);
    }
    CCTextureCache* cache() { return CCTextureCache::sharedTextureCache(); }
    CCSpriteFrameCache* frames() { return CCSpriteFrameCache::sharedSpriteFrameCache(); }
    // An atlas a.png of `n` 10×10 frames "f0.png".. with its a.plist.
    std::string atlas(const std::string& stem, int n) {
        std::string body;
        for (int i = 0; i < n; ++i) body += vorn_test::frame2("f" + std::to_string(i) + ".png", i * 10, 0, 10, 10);
        dir.write(stem + ".plist", vorn_test::atlas2(body));
        return dir.write(stem + ".png", vorn_test::rgbaPng(n * 10, 10));
    }
    size_t linesWith(const std::string& text) {
        size_t n = 0;
        for (const LogLine& l : LogCapture::lines())
            if (l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    // Waits for the decode thread, then delivers its completions.
    void deliver() {
        ASSERT_TRUE(cache()->waitForPendingDecodes());
        step();
    }
    TextureManger* mgr = nullptr;
};

TEST_F(TextureMangerTest, ReleasePassCountsTheCacheTheSnapshotAndEachFrame) {
    std::string png = atlas("a", 10);
    CCTexture2D* texture = cache()->addImage(png);
    ASSERT_NE(texture, nullptr);
    frames()->addSpriteFramesWithFile(dir.path() + "/a.plist");
    EXPECT_EQ(texture->retainCount(), 11u);  // the cache and ten frames

    // A sprite shows it: 13 during the pass, kept.
    CCSprite* sprite = CCSprite::createWithSpriteFrameName("f3.png");
    ASSERT_NE(sprite, nullptr);
    sprite->retain();
    EXPECT_EQ(texture->retainCount(), 12u);
    mgr->releaseUnusedTexture(false);
    EXPECT_EQ(cache()->textureForKey(png), texture);
    EXPECT_EQ(linesWith("name=[" + png + "], count=[13], piece=[10]"), 1u);

    // Nothing else: 12 during the pass, released with its ten frames.
    sprite->release();
    PoolManager::drainBottom();
    mgr->releaseUnusedTexture(false);
    EXPECT_EQ(cache()->textureForKey(png), nullptr);
    EXPECT_EQ(frames()->findSpriteFrame("f3.png"), nullptr);
    EXPECT_EQ(frames()->count(), 0u);
    EXPECT_EQ(linesWith("[remove plist file] name=[" + png + "] texture=[12], pieces=[10]"), 1u);
}

TEST_F(TextureMangerTest, PlainTexturesGoAtCountTwoAndPinnedOnesNever) {
    std::string plain = dir.write("plain.png", vorn_test::rgbaPng(8, 8));
    std::string pinned = dir.write("pinned.png", vorn_test::rgbaPng(8, 8, 9));
    ASSERT_NE(cache()->addImage(plain), nullptr);
    CCTexture2D* kept = cache()->addImage(pinned);
    mgr->cacheTextureWithImage(pinned.c_str());  // cached already: pinned at once
    EXPECT_TRUE(mgr->isImageCached(pinned.c_str()));
    EXPECT_EQ(mgr->getCachedImageCount(), 1u);
    EXPECT_EQ(kept->retainCount(), 2u);  // the cache and the pin

    mgr->releaseUnusedTexture(false);
    EXPECT_EQ(cache()->textureForKey(plain), nullptr);
    EXPECT_EQ(cache()->textureForKey(pinned), kept);
    EXPECT_EQ(linesWith("[remove plist file] name=[" + plain + "] texture=[2], pieces=[0]"), 1u);

    mgr->clearCacheWithImage(pinned.c_str());
    EXPECT_FALSE(mgr->isImageCached(pinned.c_str()));
    mgr->releaseUnusedTexture(false);
    EXPECT_EQ(cache()->textureForKey(pinned), nullptr);
}

TEST_F(TextureMangerTest, BackgroundPinsEachTheirOwnPathThroughAFailedLoad) {
    std::string a = dir.write("a.png", "not a png at all");
    std::string b = dir.write("b.png", vorn_test::rgbaPng(4, 4, 1));
    std::string c = dir.write("c.png", vorn_test::rgbaPng(4, 4, 2));
    for (const std::string& p : {a, b, b, c}) mgr->cacheTextureWithImage(p.c_str());
    EXPECT_EQ(mgr->pendingPins().size(), 3u);  // b asked twice, requested once
    EXPECT_FALSE(mgr->isImageCached(b.c_str()));
    deliver();
    EXPECT_TRUE(mgr->pendingPins().empty());
    EXPECT_FALSE(mgr->isImageCached(a.c_str()));
    ASSERT_TRUE(mgr->isImageCached(b.c_str()));
    ASSERT_TRUE(mgr->isImageCached(c.c_str()));
    EXPECT_EQ(mgr->getCachedImageCount(), 2u);
    // Each pin holds its own texture: unpinning b leaves c's pinned.
    mgr->clearCacheWithImage(b.c_str());
    mgr->releaseUnusedTexture(false);
    EXPECT_EQ(cache()->textureForKey(b), nullptr);
    EXPECT_NE(cache()->textureForKey(c), nullptr);
}

TEST_F(TextureMangerTest, CompletionsAfterTheEngineExitOrTheManagerAreIgnored) {
    std::string a = dir.write("a.png", vorn_test::rgbaPng(4, 4, 1));
    mgr->cacheTextureWithImage(a.c_str());
    mgr->onEngineExit();
    deliver();
    EXPECT_FALSE(mgr->isImageCached(a.c_str()));
    EXPECT_EQ(mgr->getCachedImageCount(), 0u);
    // After the exit a pass keeps every texture.
    ASSERT_NE(cache()->textureForKey(a), nullptr);
    mgr->releaseUnusedTexture(false);
    EXPECT_NE(cache()->textureForKey(a), nullptr);

    // A manager deleted while its load is pending is never called back.
    std::string b = dir.write("b.png", vorn_test::rgbaPng(4, 4, 2));
    Base::SingletonManager::sharedInstance()->destroySingleton();
    mgr = TextureManger::getInstance();
    mgr->cacheTextureWithImage(b.c_str());
    Base::SingletonManager::sharedInstance()->destroySingleton();
    mgr = nullptr;
    deliver();
    EXPECT_NE(cache()->textureForKey(b), nullptr);
}

TEST_F(TextureMangerTest, DeferredRequestsOfOneFrameShareOnePassInTheNext) {
    std::string png = dir.write("kept.png", vorn_test::rgbaPng(4, 4));
    CCTexture2D* texture = cache()->addImage(png);
    texture->retain();  // in use: every pass logs it once
    mgr->releaseUnusedTexture(true);
    mgr->releaseUnusedTexture(true);
    EXPECT_EQ(linesWith("name=[" + png + "]"), 0u);
    step();
    EXPECT_EQ(linesWith("name=[" + png + "]"), 1u);
    step(3);
    EXPECT_EQ(linesWith("name=[" + png + "]"), 1u);
    texture->release();
}

TEST_F(TextureMangerTest, PieceCountsAndAtlasPins) {
    std::string png = atlas("hero", 4);
    EXPECT_EQ(mgr->getFrameCacheRetainCount(png.c_str()), 4u);
    EXPECT_NE(frames()->findSpriteFrame("f2.png"), nullptr);  // counting loads the frames
    EXPECT_EQ(mgr->getFrameCacheRetainCount("no-extension"), 0u);
    EXPECT_EQ(mgr->getFrameCacheRetainCount((dir.path() + "/none.png").c_str()), 0u);
    // A description without frames gives no count: the texture is kept.
    dir.write("empty.plist", vorn_test::atlas2(""));
    std::string empty = dir.write("empty.png", vorn_test::rgbaPng(4, 4));
    ASSERT_NE(cache()->addImage(empty), nullptr);
    mgr->releaseUnusedTexture(false);
    EXPECT_NE(cache()->textureForKey(empty), nullptr);

    // The atlas image of a description: its .png, else its .jpg.
    mgr->cacheTextureWithPlist((dir.path() + "/hero.plist").c_str());
    EXPECT_EQ(mgr->pendingPins().size(), 1u);
    deliver();
    EXPECT_TRUE(mgr->isImageCached(png.c_str()));
    dir.write("photo.plist", vorn_test::atlas2(vorn_test::frame2("p.png", 0, 0, 4, 4)));
    std::string jpg = dir.write("photo.jpg", vorn_test::rgbJpeg(4, 4));
    mgr->cacheTextureWithPlist((dir.path() + "/photo.plist").c_str());
    deliver();
    EXPECT_TRUE(mgr->isImageCached(jpg.c_str()));
    mgr->clearCacheWithPlist((dir.path() + "/photo.plist").c_str());
    EXPECT_FALSE(mgr->isImageCached(jpg.c_str()));
}

}  // namespace
