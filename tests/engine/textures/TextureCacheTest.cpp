// The texture cache: synchronous and background loads, request order, one
// decode per file, exact reference counts, snapshots, reload and bad files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCDictionary.h"
#include "engine/director/GLStandIn.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCImage.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/textures/TextureFixture.h"

using namespace engine;
using vorn_test::rgbaPng;

namespace {

// Every test reaches the singleton through cache(), which asks for it again on each call. Some
// tests purge the shared cache midway, so a pointer stored in the fixture would dangle, while a
// fresh lookup gets the new cache.
class TextureCacheTest : public vorn_test::TextureFixture {
protected:
    CCTextureCache* cache() { return CCTextureCache::sharedTextureCache(); }
};

// One finished request as its callback saw it. The texture is a plain pointer without a reference,
// so it is usable only while the cache still holds the texture; it is null when the decode failed.
struct Completion {
    std::string path;
    CCTexture2D* texture;
};

// A target whose operation records what it got.
class Receiver : public CCObject {
public:
    // Pointers are kept without retaining, so recording a texture does not disturb the reference
    // counts under test.
    std::vector<CCTexture2D*> got;
    void loaded(CCObject* texture) { got.push_back(static_cast<CCTexture2D*>(texture)); }
};

}  // namespace

// Five requests for four different files show how the stages separate: decoding runs in the
// background, while callbacks run only inside a stepped frame. Waiting for the decodes first makes
// the single step() deliver all five together.
TEST_F(TextureCacheTest, BackgroundLoadsCompleteInRequestOrderWithTheirOwnPathsAndOneDecodePerFile) {
    std::string a = dir.write("a.png", rgbaPng(8, 4));
    std::string b = dir.write("b.png", rgbaPng(16, 2));
    // Sixty bytes still hold the PNG signature and header chunk (8 + 25 bytes), so the file looks
    // like a PNG at first and fails only in what follows.
    std::string bad = dir.write("bad.png", rgbaPng(32, 32).substr(0, 60));  // truncated
    std::string c = dir.write("c.png", rgbaPng(4, 4));
    std::vector<Completion> done;
    // The lambda writes to done by reference, so done has to outlive every pending request.
    auto record = [&](CCTexture2D* t, const std::string& p) { done.push_back({p, t}); };
    for (const std::string& p : {a, b, bad, c, a}) cache()->addImageAsync(p, record);
    EXPECT_EQ(5u, cache()->pendingAsyncCount());
    ASSERT_TRUE(cache()->waitForPendingDecodes());
    EXPECT_TRUE(done.empty());  // nothing completes outside a frame
    // The files decoded are a, b, bad and c, so a failed decode counts as well.
    EXPECT_EQ(4ul, cache()->decodeCount());  // a decoded once for both requests
    step();
    ASSERT_EQ(5u, done.size());
    const std::vector<std::string> order{a, b, bad, c, a};
    // A width of 0 marks the request that must complete with a null texture.
    const int widths[] = {8, 16, 0, 4, 8};
    for (size_t i = 0; i < done.size(); ++i) {
        EXPECT_EQ(order[i], done[i].path) << i;
        if (widths[i] == 0) {
            EXPECT_EQ(nullptr, done[i].texture) << i;
        } else {
            // An ASSERT rather than an EXPECT, because the next lines dereference the pointer.
            ASSERT_NE(nullptr, done[i].texture) << i;
            EXPECT_EQ(widths[i], done[i].texture->getPixelsWide()) << i;
            EXPECT_EQ(done[i].texture, cache()->textureForKey(order[i])) << i;
            EXPECT_EQ(1u, done[i].texture->retainCount()) << i;  // the cache's only, nothing pending
        }
    }
    // The first and last request name the same file, so both must receive the same object, not two
    // equal textures.
    EXPECT_EQ(done[0].texture, done[4].texture);
    EXPECT_TRUE(LogCapture::contains(bad));
    // Of the four files only three are cached: a failed decode leaves no entry.
    EXPECT_EQ(3u, cache()->count());
    EXPECT_EQ(0u, cache()->pendingAsyncCount());
    // The autorelease pool of the frame left every count at one.
    step();
    // The second frame would reveal a reference dropped late: a count that only looked right at
    // the end of the first frame would have changed by now.
    EXPECT_EQ(1u, cache()->textureForKey(a)->retainCount());

    // An image cached already completes at the next frame without a decode.
    done.clear();
    // The callback still waits for a frame even though the texture is there, and the decode count
    // stays at 4.
    cache()->addImageAsync(b, record);
    step();
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(b, done[0].path);
    EXPECT_EQ(4ul, cache()->decodeCount());
}

// Cancelling works per target, not per file. File a is wanted by both receivers, so dropping the
// requests of one must leave the other's request for the same file intact.
TEST_F(TextureCacheTest, MemberOperationTargetsAndCancelledTargets) {
    std::string a = dir.write("a.png", rgbaPng(2, 2));
    std::string b = dir.write("b.png", rgbaPng(3, 3));
    // Both receivers start with one reference owned by the test, which has to release each of them
    // itself.
    Receiver* kept = new Receiver();
    Receiver* gone = new Receiver();
    cache()->addImageAsync(a, kept, VORN_CALL_OBJECT(Receiver::loaded));
    cache()->addImageAsync(b, gone, VORN_CALL_OBJECT(Receiver::loaded));
    cache()->addImageAsync(a, gone, VORN_CALL_OBJECT(Receiver::loaded));
    EXPECT_EQ(1u, gone->retainCount());  // targets are not retained
    // This must come before the release below. The cache holds the target without a reference, so
    // a completion left attached would call into a destroyed object.
    cache()->cancelAsyncForTarget(gone);
    gone->release();  // safe: its completions are detached
    ASSERT_TRUE(cache()->waitForPendingDecodes());
    step();
    // Exactly one call: the cancelled request for a is not handed to the other receiver.
    ASSERT_EQ(1u, kept->got.size());
    EXPECT_EQ(2, kept->got[0]->getPixelsWide());
    // The cancelled decode still filled the cache.
    ASSERT_NE(nullptr, cache()->textureForKey(b));
    kept->release();
}

// Follows one texture's count through each holder: 1 for the cache alone, 2 while a snapshot
// exists, 1 again once the snapshot is released. Counts are compared exactly, so a leaked or
// missing reference fails at the step that caused it.
TEST_F(TextureCacheTest, ExactCountsForCacheSnapshotAndRemoval) {
    std::string a = dir.write("a.png", rgbaPng(8, 8));
    std::string b = dir.write("b.png", rgbaPng(4, 4));
    CCTexture2D* ta = cache()->addImage(a);
    ASSERT_NE(nullptr, ta);
    // The single reference belongs to the cache. addImage gives the caller none, so the test must
    // not release ta.
    EXPECT_EQ(1u, ta->retainCount());
    EXPECT_EQ(ta, cache()->addImage(a));  // cached: no second decode
    EXPECT_EQ(1ul, cache()->decodeCount());
    CCTexture2D* tb = cache()->addImage(b);

    CCDictionary* snapshot = cache()->snapshotTextures();
    EXPECT_EQ(1u, snapshot->retainCount());
    EXPECT_EQ((std::vector<std::string>{a, b}), snapshot->allKeys());
    EXPECT_EQ(2u, ta->retainCount());
    // Read inside a walk that takes no references, the count stays exact.
    snapshot->forEachUnretained([&](const CCDictionary::Entry& e) { EXPECT_EQ(2u, e.object->retainCount()); });
    snapshot->release();
    EXPECT_EQ(1u, ta->retainCount());

    // This raises b to 2 while a stays at 1. removeUnusedTextures drops textures that only the
    // cache holds, so a goes and b stays.
    tb->retain();  // someone uses b
    cache()->removeUnusedTextures();
    // The cache held the last reference to a, so ta must not be dereferenced from here on.
    EXPECT_EQ(nullptr, cache()->textureForKey(a));
    EXPECT_EQ(tb, cache()->textureForKey(b));
    EXPECT_EQ(b, cache()->keyForTexture(tb));
    cache()->removeTexture(tb);
    EXPECT_EQ(0u, cache()->count());
    // Removing an entry gives up only the cache's own reference; the one taken by retain() above
    // keeps tb alive until the release.
    EXPECT_EQ(1u, tb->retainCount());
    tb->release();

    // By key, as given or relative to the search paths.
    CCFileUtils::sharedFileUtils()->addSearchPath(dir.path());
    // The relative name is resolved through the search path and the texture is stored under its
    // full path. Lookup and removal resolve the name the same way, so both spellings reach one
    // entry.
    CCTexture2D* rel = cache()->addImage("a.png");
    ASSERT_NE(nullptr, rel);
    EXPECT_EQ(a, cache()->keyForTexture(rel));
    EXPECT_EQ(rel, cache()->textureForKey("a.png"));
    cache()->removeTextureForKey("a.png");
    EXPECT_EQ(0u, cache()->count());
}

// The PNG has an alpha of 128 to make premultiplication visible, and the JPEG has no alpha at all.
// The two sizes differ so that a mixed-up result shows.
TEST_F(TextureCacheTest, PngAndJpegDecodeWithTheirFormatSizeAndAlpha) {
    std::string png = dir.write("alpha.png", rgbaPng(5, 3, 200, 128));
    std::string jpg = dir.write("photo.jpg", vorn_test::rgbJpeg(6, 2));
    CCTexture2D* tp = cache()->addImage(png);
    CCTexture2D* tj = cache()->addImage(jpg);
    ASSERT_NE(nullptr, tp);
    ASSERT_NE(nullptr, tj);
    EXPECT_EQ(kCCTexture2DPixelFormat_RGBA8888, tp->getPixelFormat());
    EXPECT_STREQ("RGBA8888", tp->getStringForFormat());
    EXPECT_EQ(CCSize(5, 3), tp->getContentSize());
    EXPECT_EQ(5u * 3u * 4u, tp->getBytes());
    EXPECT_TRUE(tp->hasPremultipliedAlpha());
    // (x=4, y=2, 200, 128) premultiplied: 4*128/255 = 2, 2*128/255 = 1, 200*128/255 = 100.
    EXPECT_EQ(0x02016480u, tp->pixelAt(4, 2));
    EXPECT_EQ(6, tj->getPixelsWide());
    // The JPEG is written with three channels, yet its texture takes four bytes per pixel: 6 * 2 *
    // 4 = 48.
    EXPECT_EQ(6u * 2u * 4u, tj->getBytes());
    EXPECT_FALSE(tj->hasPremultipliedAlpha());
    // pixelAt packs red in the highest byte and alpha in the lowest, so the mask picks out alpha.
    EXPECT_EQ(255u, tj->pixelAt(0, 0) & 0xffu);  // opaque
    EXPECT_NE(0u, tp->getName());
    EXPECT_NE(tp->getName(), tj->getName());

    // The summary line counts textures and their bytes.
    LogCapture::clear();
    cache()->dumpCachedTextureInfo();
    // The total is 60 bytes for the PNG plus 48 for the JPEG, which is too little to show in
    // megabytes with two decimals.
    EXPECT_TRUE(LogCapture::contains("CCTextureCache: 2 textures, 108 bytes (0.00 MB)"));
    EXPECT_EQ(108u, cache()->totalBytes());
}

// Each row drives three checks: the format's name, its bits per pixel, and an upload of an 8 x 8
// image whose buffer is sized from those bits.
TEST_F(TextureCacheTest, PixelFormatsHaveNamesAndSizes) {
    struct Row {
        CCTexture2DPixelFormat format;
        const char* name;
        unsigned bits;
    };
    const Row rows[] = {
        {kCCTexture2DPixelFormat_RGBA8888, "RGBA8888", 32}, {kCCTexture2DPixelFormat_RGB888, "RGB888", 24},
        {kCCTexture2DPixelFormat_RGB565, "RGB565", 16},     {kCCTexture2DPixelFormat_A8, "A8", 8},
        {kCCTexture2DPixelFormat_I8, "I8", 8},              {kCCTexture2DPixelFormat_AI88, "AI88", 16},
        {kCCTexture2DPixelFormat_RGBA4444, "RGBA4444", 16}, {kCCTexture2DPixelFormat_RGB5A1, "RGB5A1", 16},
        {kCCTexture2DPixelFormat_PVRTC4, "PVRTC4", 4},      {kCCTexture2DPixelFormat_PVRTC2, "PVRTC2", 2},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(r.name, CCTexture2D::pixelFormatName(r.format));
        EXPECT_EQ(r.bits, CCTexture2D::bitsPerPixelForFormat(r.format)) << r.name;
        // Multiplying before dividing by 8 keeps formats below one byte per pixel exact: PVRTC4
        // needs 8 * 8 * 4 / 8 = 32 bytes and PVRTC2 needs 16.
        std::vector<unsigned char> bytes(size_t(8) * 8 * r.bits / 8, 1);
        CCTexture2D* t = new CCTexture2D();
        ASSERT_TRUE(t->initWithData(bytes.data(), bytes.size(), r.format, 8, 8, CCSize(8, 8))) << r.name;
        EXPECT_EQ(bytes.size(), t->getBytes()) << r.name;
        t->release();
    }
    // A length that does not fit is refused.
    unsigned char few[3] = {0, 0, 0};
    CCTexture2D* t = new CCTexture2D();
    // An 8 x 8 RGBA8888 image needs 256 bytes. Even after a refused init the object exists and
    // must be released.
    EXPECT_FALSE(t->initWithData(few, 3, kCCTexture2DPixelFormat_RGBA8888, 8, 8, CCSize(8, 8)));
    t->release();
}

// Each file breaks at a different point of loading, but the result must be the same: a null
// texture, a log line with the full path, and nothing left in the cache.
TEST_F(TextureCacheTest, BadFilesGiveNoTextureAndALogLineNamingTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string good = rgbaPng(16, 16);
    // The corrupt PNG keeps 40 good bytes, enough for the signature and header chunk, so its
    // failure comes from the filler after them. The text file already fails at the signature.
    const Case cases[] = {
        {"truncated.png", good.substr(0, good.size() / 2)},
        {"corrupt.png", good.substr(0, 40) + std::string(200, 'x')},
        {"text.png", "not an image"},
        {"empty.jpg", ""},
        {"cut.jpg", vorn_test::rgbJpeg(16, 16).substr(0, 100)},
    };
    for (const Case& c : cases) {
        std::string path = dir.write(c.name, c.bytes);
        // Clearing in every round ensures that the log line found belongs to this case.
        LogCapture::clear();
        EXPECT_EQ(nullptr, cache()->addImage(path)) << c.name;
        EXPECT_TRUE(LogCapture::contains(path)) << c.name;
    }
    LogCapture::clear();
    // This path is never written, so it covers a failed read rather than a failed decode.
    std::string missing = dir.path() + "/missing.png";
    EXPECT_EQ(nullptr, cache()->addImage(missing));
    EXPECT_TRUE(LogCapture::contains(missing));
    EXPECT_EQ(0u, cache()->count());
}

// An image decoded by the caller enters the cache under a name that is no file path. The caller
// keeps ownership of the image and releases it afterwards.
TEST_F(TextureCacheTest, ImageObjectsAreCachedUnderTheirKey) {
    std::string bytes = rgbaPng(3, 2);
    CCImage* image = new CCImage();
    ASSERT_TRUE(image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    CCTexture2D* t = cache()->addUIImage(image, "snapshot");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(1u, t->retainCount());
    EXPECT_EQ(t, cache()->textureForKey("snapshot"));
    // A key already in use returns the existing texture instead of creating a second one.
    EXPECT_EQ(t, cache()->addUIImage(image, "snapshot"));
    EXPECT_EQ(nullptr, cache()->addUIImage(image, ""));
    image->release();
}

// A reload must refresh pixels in place: the object, its GL name and its cache key stay the same,
// so code holding the texture needs no update.
TEST_F(TextureCacheTest, ReloadRedecodesFilesAndKeepsNames) {
    std::string a = dir.write("a.png", rgbaPng(4, 4, 10));
    CCTexture2D* t = cache()->addImage(a);
    ASSERT_NE(nullptr, t);
    unsigned int name = t->getName();
    // Same path and size, but the blue byte changes from 10 to 99, which tells the new pixels from
    // the old.
    dir.write("a.png", rgbaPng(4, 4, 99));
    GLStandIn::reloadAllTextures();
    // Shifting by 8 skips alpha and leaves blue, the byte that carries the seed.
    EXPECT_EQ(99u, (t->pixelAt(0, 0) >> 8) & 0xffu);
    EXPECT_EQ(name, t->getName());
    EXPECT_EQ(t, cache()->textureForKey(a));
}

// Purges while background requests are outstanding, then starts the engine again to see that none
// of the old callbacks arrives late.
TEST_F(TextureCacheTest, ThePurgeStopsTheDecoderAndDropsPendingCompletions) {
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) paths.push_back(dir.write("p" + std::to_string(i) + ".png", rgbaPng(64, 64)));
    int calls = 0;
    for (const std::string& p : paths) cache()->addImageAsync(p, [&](CCTexture2D*, const std::string&) { ++calls; });
    // A direct load of a file that also has a background request pending; the direct call returns
    // its texture at once.
    CCTexture2D* kept = cache()->addImage(paths[0]);
    kept->retain();
    // Taken before the purge as an upper limit: the purge may free textures but must not leave
    // more alive than there were.
    unsigned int live = CCTexture2D::liveTextures();
    director->purgeDirector();  // its hook purges the texture cache
    EXPECT_FALSE(CCTextureCache::hasSharedTextureCache());
    EXPECT_EQ(1u, kept->retainCount());
    EXPECT_LE(CCTexture2D::liveTextures(), live);
    kept->release();
    // A new cache starts empty and loads again.
    director->setOpenGLView(view);
    // After the purge the director needs its view and a running scene again before frames can be
    // stepped.
    director->runWithScene(CCScene::create());
    // Two frames give a leftover completion the chance to run before the counter is checked.
    step(2);
    EXPECT_EQ(0, calls);
    EXPECT_EQ(0u, cache()->count());
    std::vector<std::string> got;
    cache()->addImageAsync(paths[1], [&](CCTexture2D* t, const std::string& p) {
        if (t) got.push_back(p);
    });
    ASSERT_TRUE(cache()->waitForPendingDecodes());
    step();
    EXPECT_EQ((std::vector<std::string>{paths[1]}), got);
}

// Callbacks may change the cache that is calling them. The first queues another load, and the
// callback of that load destroys the shared cache while completions are being delivered.
TEST_F(TextureCacheTest, ACompletionMayQueueMoreAndPurgeTheCache) {
    std::string a = dir.write("a.png", rgbaPng(2, 2));
    std::string b = dir.write("b.png", rgbaPng(3, 3));
    std::vector<std::string> got;
    cache()->addImageAsync(a, [&](CCTexture2D*, const std::string& p) {
        got.push_back(p);
        cache()->addImageAsync(b, [&](CCTexture2D*, const std::string& q) {
            got.push_back(q);
            CCTextureCache::purgeSharedTextureCache();
        });
    });
    // Queued before any frame runs, so it is delivered in the same step as the first request and
    // ahead of b, which is requested only during that step.
    cache()->addImageAsync(a, [&](CCTexture2D*, const std::string& p) { got.push_back(p + "#2"); });
    ASSERT_TRUE(cache()->waitForPendingDecodes());
    step();
    // A second wait is needed because b was queued inside the step just made, after the first wait
    // had ended.
    ASSERT_TRUE(cache()->waitForPendingDecodes());
    step();
    EXPECT_EQ((std::vector<std::string>{a, a + "#2", b}), got);
    // Asks without going through cache(), since that call would create a new cache and hide the
    // result.
    EXPECT_FALSE(CCTextureCache::hasSharedTextureCache());
}
