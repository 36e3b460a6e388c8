// Sprite frames from atlas descriptions (formats 0 to 3), the property-list
// reader, and the reference each frame holds on its texture.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/CCArray.h"
#include "engine/base/CCDictionary.h"
#include "engine/base/CCString.h"
#include "engine/textures/CCPlistReader.h"
#include "engine/textures/CCSpriteFrame.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/textures/TextureFixture.h"

using namespace engine;
using vorn_test::atlas2;
using vorn_test::frame2;
using vorn_test::plist;
using vorn_test::rgbaPng;

namespace {

// Checks the property-list reader and the sprite frame cache built on such files. A typical cache
// test writes a PNG and a plist of the same base name into the temporary directory, loads the
// plist, then looks frames up by name and counts the references on their shared texture. The cache
// remembers which files it has loaded, so a file has to be removed before it can be loaded again
// with another texture. Dictionaries from the reader belong to the caller, who releases them.
// Tests of bad input look for a log line that names the source.
class SpriteFrameCacheTest : public vorn_test::TextureFixture {
protected:
    CCSpriteFrameCache* frames() { return CCSpriteFrameCache::sharedSpriteFrameCache(); }
    CCTextureCache* textures() { return CCTextureCache::sharedTextureCache(); }
};

// Builds the metadata block for a given format. Its textureFileName names an image that these
// tests never write, so a frame that still gets a texture shows that the name was not needed.
std::string meta(int format) {
    return "<key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
           "</integer><key>textureFileName</key><string>ignored.png</string></dict>";
}

}  // namespace

TEST_F(SpriteFrameCacheTest, PlistReaderBuildsEngineObjects) {
    CCDictionary* d = CCPlistReader::readDictionaryString(
        plist("<key>s</key><string>text</string><key>i</key><integer>-3</integer><key>r</key><real>2.5</real>"
              "<key>t</key><true/><key>a</key><array><string>x</string><dict><key>k</key><false/></dict></array>"),
        "inline");
    ASSERT_NE(nullptr, d);
    // Keys come back in document order; sorted order would be a, i, r, s, t.
    EXPECT_EQ((std::vector<std::string>{"s", "i", "r", "t", "a"}), d->allKeys());
    double n = 0;
    bool b = false;
    std::string s;
    EXPECT_TRUE(CCPlistReader::stringValue(d->objectForKey("s"), &s));
    EXPECT_EQ("text", s);
    // Integers and reals are both read through numberValue() into a double.
    EXPECT_TRUE(CCPlistReader::numberValue(d->objectForKey("i"), &n));
    EXPECT_EQ(-3, n);
    EXPECT_TRUE(CCPlistReader::numberValue(d->objectForKey("r"), &n));
    EXPECT_EQ(2.5, n);
    EXPECT_TRUE(CCPlistReader::boolValue(d->objectForKey("t"), &b));
    EXPECT_TRUE(b);
    CCArray* a = dynamic_cast<CCArray*>(d->objectForKey("a"));
    ASSERT_NE(nullptr, a);
    ASSERT_EQ(2u, a->count());
    EXPECT_NE(nullptr, dynamic_cast<CCDictionary*>(a->objectAtIndex(1)));
    // The caller holds the only reference, so the release below frees the dictionary.
    EXPECT_EQ(1u, d->retainCount());
    d->release();

    // Bad documents: null and a line naming the source.
    const char* bad[] = {
        "<plist><dict><key>a</key></dict></plist>",                  // key without value
        "<plist><dict><key>a</key><blob/></dict></plist>",           // unknown element
        "<plist><array/></plist>",                                   // not a dictionary
        "<notplist><dict/></notplist>",                              // wrong root
        "<plist><dict><key>a</key><integer>x</integer></dict></plist>",  // bad number
        "<plist><dict><key>a</key><integer>99999999999</integer></dict></plist>",  // beyond 32 bits
        "<plist><dict>",                                             // truncated
    };
    for (const char* xml : bad) {
        // Cleared for each document, so that a line logged for an earlier one cannot satisfy the
        // check.
        LogCapture::clear();
        EXPECT_EQ(nullptr, CCPlistReader::readDictionaryString(xml, "source-name")) << xml;
        EXPECT_TRUE(LogCapture::contains("source-name")) << xml;
    }
    // The tags balance, so it is the nesting, 100 arrays deep, that gets this document refused.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "<array>";
    for (int i = 0; i < 100; ++i) deep += "</array>";
    EXPECT_EQ(nullptr, CCPlistReader::readRootString("<plist>" + deep + "</plist>", "deep"));
}

// Two reader threads and the test's own thread parse the same file while four PNGs are queued for
// background decoding. Each parse yields a separate dictionary, which the thread that made it
// releases.
TEST_F(SpriteFrameCacheTest, PlistReaderRunsOnSeveralThreadsWhileTheDecoderWorks) {
    std::string file = dir.write("big.plist", atlas2(frame2("a", 0, 0, 4, 4) + frame2("b", 4, 0, 4, 4)));
    std::vector<std::string> pngs;
    for (int i = 0; i < 4; ++i) pngs.push_back(dir.write("p" + std::to_string(i) + ".png", rgbaPng(32, 32)));
    int done = 0;
    for (const std::string& p : pngs) textures()->addImageAsync(p, [&](CCTexture2D*, const std::string&) { ++done; });
    // Atomic because three threads increment it.
    std::atomic<int> good{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                CCDictionary* d = CCPlistReader::readDictionaryFile(file);
                if (d && dynamic_cast<CCDictionary*>(d->objectForKey("frames"))) ++good;
                if (d) d->release();
            }
        });
    for (int i = 0; i < 25; ++i) {
        CCDictionary* d = CCPlistReader::readDictionaryFile(file);
        if (d && d->objectForKey("frames")) ++good;
        if (d) d->release();
    }
    // The readers capture locals by reference, so they must be joined before the total is read and
    // before the test returns.
    for (std::thread& t : readers) t.join();
    // Three threads with 25 reads each.
    EXPECT_EQ(75, good.load());
    ASSERT_TRUE(textures()->waitForPendingDecodes());
    step();
    EXPECT_EQ(4, done);
}

TEST_F(SpriteFrameCacheTest, EveryFormatGivesRectRotationOffsetAndOriginalSize) {
    struct Case {
        int format;
        std::string frame;  // the body of the frame's dictionary
        // Width and height are those of the upright frame, even when it is stored turned: the
        // format 2 row expects 20 x 10 with `rotated` set.
        CCRect rect;
        bool rotated;
        CCPoint offset;
        CCSize original;
    };
    // Format 0 spells every value as its own number key, 1 and 2 pack them into brace strings, and
    // 3 uses other key names such as textureRect and spriteOffset. The format 0 row also gives
    // originalWidth as -12 and expects 12, so the sign of an original size is dropped.
    const Case cases[] = {
        {0,
         "<key>x</key><integer>2</integer><key>y</key><integer>3</integer><key>width</key><integer>10</integer>"
         "<key>height</key><integer>6</integer><key>offsetX</key><real>1</real><key>offsetY</key><real>-1</real>"
         "<key>originalWidth</key><integer>-12</integer><key>originalHeight</key><integer>8</integer>",
         CCRect(2, 3, 10, 6), false, CCPoint(1, -1), CCSize(12, 8)},
        {1,
         "<key>frame</key><string>{{4,5},{7,9}}</string><key>offset</key><string>{0.5,0}</string>"
         "<key>sourceSize</key><string>{8,10}</string>",
         CCRect(4, 5, 7, 9), false, CCPoint(0.5f, 0), CCSize(8, 10)},
        {2,
         "<key>frame</key><string>{{0,0},{20,10}}</string><key>offset</key><string>{0,0}</string>"
         "<key>rotated</key><true/><key>sourceSize</key><string>{20,10}</string>",
         CCRect(0, 0, 20, 10), true, CCPoint(), CCSize(20, 10)},
        {3,
         "<key>aliases</key><array/><key>spriteOffset</key><string>{1,2}</string>"
         "<key>spriteSize</key><string>{6,4}</string><key>spriteSourceSize</key><string>{8,8}</string>"
         "<key>textureRect</key><string>{{10,12},{6,4}}</string><key>textureRotated</key><false/>",
         CCRect(10, 12, 6, 4), false, CCPoint(1, 2), CCSize(8, 8)},
    };
    for (const Case& c : cases) {
        // Each case gets its own file and frame name, f0 to f3, because the cache is not emptied
        // between cases.
        std::string name = "f" + std::to_string(c.format);
        std::string png = dir.write(name + ".png", rgbaPng(32, 32));
        std::string file = dir.write(name + ".plist", plist("<key>frames</key><dict><key>" + name +
                                                            ".png</key><dict>" + c.frame + "</dict></dict>" +
                                                            meta(c.format)));
        frames()->addSpriteFramesWithFile(file);
        CCSpriteFrame* f = frames()->findSpriteFrame(name + ".png");
        ASSERT_NE(nullptr, f) << c.format;
        EXPECT_EQ(c.rect, f->getRect()) << c.format;
        EXPECT_EQ(c.rotated, f->isRotated()) << c.format;
        EXPECT_EQ(c.offset, f->getOffset()) << c.format;
        EXPECT_EQ(c.original, f->getOriginalSize()) << c.format;
        EXPECT_EQ(textures()->textureForKey(png), f->getTexture()) << c.format;  // the sibling .png
        EXPECT_TRUE(frames()->isSpriteFramesFileLoaded(file));
    }
}

TEST_F(SpriteFrameCacheTest, EachFrameHoldsOneReferenceOnItsTexture) {
    std::string png = dir.write("ui.png", rgbaPng(64, 64));
    std::string file = dir.write("ui.plist", atlas2(frame2("a", 0, 0, 10, 10) + frame2("b", 10, 0, 10, 10) +
                                                    frame2("c", 20, 0, 10, 10, true)));
    frames()->addSpriteFramesWithFile(file);
    CCTexture2D* t = textures()->textureForKey(png);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(3u, frames()->count());
    EXPECT_EQ(4u, t->retainCount());  // the cache + 3 frames
    // Taken before the second load, to show that a remembered file does not decode its image
    // again.
    unsigned long decodes = textures()->decodeCount();
    frames()->addSpriteFramesWithFile(file);  // remembered: nothing changes
    EXPECT_EQ(4u, t->retainCount());
    EXPECT_EQ(decodes, textures()->decodeCount());
    // A step drains the autorelease pool. If one of the four references were only waiting there,
    // the count would fall.
    step();  // nothing was left to the autorelease pool
    EXPECT_EQ(4u, t->retainCount());

    CCDictionary* snapshot = textures()->snapshotTextures();
    EXPECT_EQ(5u, t->retainCount());
    snapshot->release();

    // A frame in use elsewhere survives the removal of unused frames.
    CCSpriteFrame* b = frames()->spriteFrameByName("b");
    // Now b has two holders, while a and c are held by the frame cache alone and are removed. The
    // texture goes from 4 references to 2: the texture cache and b.
    b->retain();
    frames()->removeUnusedSpriteFrames();
    EXPECT_EQ(1u, frames()->count());
    EXPECT_EQ(2u, t->retainCount());
    b->release();
    EXPECT_EQ(2u, t->retainCount());  // the cache still holds b
    // With the extra reference gone, b counts as unused too, which leaves only the texture cache's
    // reference.
    frames()->removeUnusedSpriteFrames();
    EXPECT_EQ(1u, t->retainCount());

    // Removal by file drops its frames; loading again adds them back.
    frames()->removeSpriteFrames();
    // This load takes effect although the file was loaded before, so removeSpriteFrames() also
    // forgets the files. Otherwise the call would change nothing, as in the repeated load above.
    frames()->addSpriteFramesWithFile(file);
    EXPECT_EQ(4u, t->retainCount());
    frames()->removeSpriteFramesFromFile(file);
    EXPECT_EQ(0u, frames()->count());
    EXPECT_EQ(1u, t->retainCount());
    EXPECT_FALSE(frames()->isSpriteFramesFileLoaded(file));

    // With an explicit texture file and with a texture object.
    std::string other = dir.write("other.png", rgbaPng(64, 64));
    frames()->addSpriteFramesWithFile(file, other);
    EXPECT_EQ(textures()->textureForKey(other), frames()->findSpriteFrame("a")->getTexture());
    // The file has to be forgotten first, or the next load would be skipped and the frames would
    // keep the other texture.
    frames()->removeSpriteFramesFromFile(file);
    frames()->addSpriteFramesWithFile(file, t);
    EXPECT_EQ(t, frames()->findSpriteFrame("a")->getTexture());
    // One reference from the texture cache and three from the new frames.
    EXPECT_EQ(4u, t->retainCount());

    // The purge hook drops the frames before the texture cache goes.
    t->retain();
    // The extra reference keeps the texture alive so that its count can still be read. It stands
    // at 5 before the purge; the three frames and the texture cache give up theirs, leaving the
    // test's own.
    director->purgeDirector();
    EXPECT_FALSE(CCSpriteFrameCache::hasSharedSpriteFrameCache());
    EXPECT_EQ(1u, t->retainCount());
    t->release();
}

TEST_F(SpriteFrameCacheTest, BadFramesAreRefusedOneByOneWithALogLine) {
    std::string png = dir.write("atlas.png", rgbaPng(32, 16));
    // The image is 32 x 16. "outside" ends at x 28 + 8 = 36, and "rotatedOutside" is not turned
    // and 20 tall. A turned frame swaps its sides: "rotatedInside", 16 x 8, covers 8 x 16 and just
    // fits, while "rotatedTooTall", 20 x 8, would need 20 rows.
    std::string file = dir.write(
        "atlas.plist",
        atlas2(frame2("good", 0, 0, 8, 8) + frame2("outside", 28, 0, 8, 8) +
               frame2("rotatedOutside", 0, 0, 8, 20, false) + frame2("rotatedInside", 0, 0, 16, 8, true) +
               frame2("rotatedTooTall", 0, 0, 20, 8, true) +
               "<key>noFrame</key><dict><key>offset</key><string>{0,0}</string></dict>"
               "<key>badRect</key><dict><key>frame</key><string>{{1,2},{3}}</string></dict>"
               "<key>nanRect</key><dict><key>frame</key><string>{{nan,0},{4,4}}</string></dict>"
               "<key>notADict</key><string>x</string>"));
    frames()->addSpriteFramesWithFile(file);
    EXPECT_NE(nullptr, frames()->findSpriteFrame("good"));
    EXPECT_NE(nullptr, frames()->findSpriteFrame("rotatedInside"));
    for (const char* refused : {"outside", "rotatedOutside", "rotatedTooTall", "noFrame", "badRect", "nanRect", "notADict"}) {
        EXPECT_EQ(nullptr, frames()->findSpriteFrame(refused)) << refused;
        bool logged = false;
        // The path and the quoted frame name must be in the same line, so a message about another
        // frame does not count.
        for (const LogLine& l : LogCapture::lines())
            logged = logged || (l.text.find(file) != std::string::npos &&
                                l.text.find(std::string("\"") + refused + "\"") != std::string::npos);
        EXPECT_TRUE(logged) << refused;
    }
    // Taking off the texture cache's reference leaves one for each accepted frame, "good" and
    // "rotatedInside". Refused frames hold nothing.
    EXPECT_EQ(2u, textures()->textureForKey(png)->retainCount() - 1);
}

TEST_F(SpriteFrameCacheTest, BadAtlasesAddNothingAndNameTheFile) {
    struct Case {
        const char* name;
        std::string plistText;
        bool withPng;
    };
    // One row for each way a whole atlas fails: text cut off after 120 characters, no frames key,
    // a format outside 0 to 3, and a valid plist without its image.
    const Case cases[] = {
        {"truncated", atlas2(frame2("a", 0, 0, 4, 4)).substr(0, 120), true},
        {"noframes", plist("<key>metadata</key><dict/>"), true},
        {"badformat", plist("<key>frames</key><dict/>" + meta(9)), true},
        {"nopng", atlas2(frame2("a", 0, 0, 4, 4)), false},
    };
    for (const Case& c : cases) {
        if (c.withPng) dir.write(std::string(c.name) + ".png", rgbaPng(8, 8));
        std::string file = dir.write(std::string(c.name) + ".plist", c.plistText);
        LogCapture::clear();
        frames()->addSpriteFramesWithFile(file);
        EXPECT_EQ(0u, frames()->count()) << c.name;
        // A failed file is not remembered as loaded, so a later call can try it again.
        EXPECT_FALSE(frames()->isSpriteFramesFileLoaded(file)) << c.name;
        EXPECT_TRUE(LogCapture::contains(file)) << c.name;
    }
    LogCapture::clear();
    frames()->addSpriteFramesWithFile(dir.path() + "/absent.plist");
    EXPECT_TRUE(LogCapture::contains("absent.plist"));
    EXPECT_EQ(nullptr, frames()->spriteFrameByName("nothing"));
}
