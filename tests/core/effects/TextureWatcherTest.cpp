// The texture watcher: rows and summary against the texture cache and the
// texture manager, pinning from a row, the log switch, record and compare,
// the memory estimate and the key's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/texture/TextureManger.h"
#include "core/texture/TextureWatcher.h"
#include "engine/base/CCLog.h"
#include "engine/gui/Button.h"
#include "engine/gui/Layout.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/textures/TextureFixture.h"

using namespace engine;

namespace {

// Gives the watcher tests short ways to the shared cache and manager, and lookups by key and by
// log text, so they depend neither on row order nor on the position of a log line.
class TextureWatcherTest : public vorn_test::TextureFixture {
protected:
    CCTextureCache* cache() { return CCTextureCache::sharedTextureCache(); }
    TextureManger* mgr() { return TextureManger::getInstance(); }
    // The watcher row of a key (-1 when none).
    int rowOf(TextureWatcher* w, const std::string& key) {
        // The rows are searched because the tests assume no order among them. Callers check for -1
        // before using the result as an index.
        for (unsigned int i = 0; i < w->rowCount(); ++i)
            if (w->rowKey(i) == key) return static_cast<int>(i);
        return -1;
    }
    // Counts matching lines, not occurrences within a line. Clear the capture first to count the
    // output of a single action.
    size_t linesWith(const std::string& text) {
        size_t n = 0;
        for (const LogLine& l : LogCapture::lines())
            if (l.text.find(text) != std::string::npos) ++n;
        return n;
    }
};

// Follows three textures from loading to release: one unpinned, one with its row checked line by
// line, and one pinned.
TEST_F(TextureWatcherTest, RowsMatchTheCacheAndTheSummaryItsCounts) {
    std::vector<std::string> pngs = {dir.write("a.png", vorn_test::rgbaPng(64, 32)),
                                     dir.write("sub/b.png", vorn_test::rgbaPng(300, 200, 3)),
                                     dir.write("c.png", vorn_test::rgbaPng(2048, 2048, 4))};
    std::vector<CCTexture2D*> held;
    for (const std::string& p : pngs) {
        CCTexture2D* t = cache()->addImage(p);
        ASSERT_NE(t, nullptr);
        t->retain();  // in use, so the watcher's release pass keeps it
        held.push_back(t);
    }
    // This pin accounts for the 1 in InCacheImage and for the UnCache title on that row.
    mgr()->cacheTextureWithImage(pngs[2].c_str());
    mgr()->showTextureWatcher(true);
    TextureWatcher* w = mgr()->getTextureWatcher();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getParent(), director->getRunningScene());
    EXPECT_EQ(w->rowCount(), cache()->count());
    // The sizes are 8, 234 and 16384 KB, together 16626 KB or 16.2 MB, shown as whole megabytes.
    EXPECT_EQ(w->summaryText(), "TotalImage: [3], InCacheImage:[1] \n TotalMemory:[16] MB");
    int b = rowOf(w, pngs[1]);
    ASSERT_GE(b, 0);
    std::vector<std::string> lines = w->rowLines(b);
    // A row begins with the broken-up key, whose number of lines depends on the temporary path.
    // The five fixed lines after it are therefore addressed from this offset: name, size,
    // references, format, memory.
    size_t keyLines = TextureWatcher::breakKey(pngs[1]).size();
    ASSERT_EQ(lines.size(), keyLines + 5);
    EXPECT_EQ(lines[keyLines], "b.png");
    EXPECT_EQ(lines[keyLines + 1], "Size: [300  x  200]");
    // cache, snapshot and ours: total 1, no frames, one in use (ours)
    EXPECT_EQ(lines[keyLines + 2], "Total: [1]  Frame:[0]  InUse:[1]");
    EXPECT_EQ(lines[keyLines + 3], "Format: [RGBA8888]");
    EXPECT_EQ(lines[keyLines + 4], "Memory: [234] KB");  // 300 × 200 × 4 / 1024
    EXPECT_EQ(w->rowPinButton(b)->getTitleText(), "CacheFile");
    EXPECT_EQ(w->rowPanel(b)->getBackGroundColor().b, 0);  // yellow
    int c = rowOf(w, pngs[2]);
    EXPECT_EQ(w->rowPinButton(c)->getTitleText(), "UnCache");
    EXPECT_EQ(w->rowLines(c)[TextureWatcher::breakKey(pngs[2]).size() + 4], "Memory: [16384] KB");

    // A texture nothing uses goes in the refresh's release pass.
    held[0]->release();
    // With the test's reference gone nothing uses the first texture, so the refresh drops it from
    // the cache and rebuilds the rows; the other two are still held.
    w->onRefresh();
    EXPECT_EQ(rowOf(w, pngs[0]), -1);
    EXPECT_EQ(w->rowCount(), cache()->count());
    EXPECT_EQ(w->rowCount(), 2u);

    // Hiding takes the watcher out of the scene and clears the manager's pointer, so w must not be
    // used from here on.
    mgr()->showTextureWatcher(false);
    EXPECT_EQ(mgr()->getTextureWatcher(), nullptr);
    EXPECT_EQ(director->getRunningScene()->getChildrenCount(), 0u);
    // Starts at 1 because the first texture's reference was already released above.
    for (size_t i = 1; i < held.size(); ++i) held[i]->release();
}

// Pins and unpins through the row and checks that manager, button, colours and reference figures
// agree after both steps.
TEST_F(TextureWatcherTest, PinningFromARowFollowsTheManager) {
    std::string png = dir.write("p.png", vorn_test::rgbaPng(8, 8));
    CCTexture2D* t = cache()->addImage(png);
    t->retain();
    mgr()->showTextureWatcher(true);
    TextureWatcher* w = mgr()->getTextureWatcher();
    int row = rowOf(w, png);
    ASSERT_GE(row, 0);
    // The reference figures stand third after the key's lines: name, size, then this one.
    const size_t refLine = TextureWatcher::breakKey(png).size() + 2;
    EXPECT_EQ(w->rowLines(row)[refLine], "Total: [1]  Frame:[0]  InUse:[1]");
    // The pin adds one reference to the total but does not count as use: Total goes from 1 to 2
    // while InUse stays 1, the test's own.
    ASSERT_TRUE(w->togglePin(row));
    EXPECT_TRUE(mgr()->isImageCached(png.c_str()));
    EXPECT_EQ(w->rowPinButton(row)->getTitleText(), "UnCache");
    EXPECT_EQ(w->rowPinButton(row)->getTitleColor().g, 255);
    const ccColor3B bg = w->rowPanel(row)->getBackGroundColor();
    EXPECT_EQ(bg.r, 0);
    EXPECT_EQ(bg.g, 200);
    EXPECT_EQ(bg.b, 200);
    EXPECT_EQ(w->rowLines(row)[refLine], "Total: [2]  Frame:[0]  InUse:[1]");
    ASSERT_TRUE(w->togglePin(row));
    EXPECT_FALSE(mgr()->isImageCached(png.c_str()));
    EXPECT_EQ(w->rowPinButton(row)->getTitleText(), "CacheFile");
    // An index beyond the rows is refused with false and changes nothing here.
    EXPECT_FALSE(w->togglePin(99));
    mgr()->showTextureWatcher(false);
    t->release();
}

TEST_F(TextureWatcherTest, LogSwitchRecordAndCompare) {
    std::string a = dir.write("a.png", vorn_test::rgbaPng(8, 8));
    std::string b = dir.write("b.png", vorn_test::rgbaPng(8, 8, 2));
    CCTexture2D* ta = cache()->addImage(a);
    ta->retain();
    // The switch lives in the shared manager and is set before the watcher opens, so that its
    // texts start from a known state.
    mgr()->showTextureLog(false);
    mgr()->showTextureWatcher(true);
    TextureWatcher* w = mgr()->getTextureWatcher();
    EXPECT_EQ(w->logText(), "TextureLog:[OFF]");
    // The button names the state a press would lead to, the opposite of the one in the log text.
    EXPECT_EQ(w->logSwitchTitle(), "SwitchTo [ON]");
    w->onSwitchLog();
    EXPECT_TRUE(mgr()->isTextureLogOn());
    EXPECT_EQ(w->logText(), "TextureLog:[ON]");
    EXPECT_EQ(w->logSwitchTitle(), "SwitchTo [OFF]");

    // Takes the present textures as the record. Comparing at once must print the heading and no
    // differences.
    w->onRecordTexture();
    LogCapture::clear();
    w->onCompareTexture();
    EXPECT_EQ(linesWith("onTextureCompareClicked: compare current texture with last time!"), 1u);
    EXPECT_EQ(linesWith("[ADDED]"), 0u);
    EXPECT_EQ(linesWith("[DELETE]"), 0u);

    CCTexture2D* tb = cache()->addImage(b);
    tb->retain();
    // Without this reference the texture is unused, so the refresh below can release it; b is
    // retained and survives the same pass.
    ta->release();
    w->onRefresh();  // a goes, b comes
    // Drops what loading and refreshing have logged, so the counts below come from this comparison
    // alone.
    LogCapture::clear();
    w->onCompareTexture();
    EXPECT_EQ(linesWith("[ADDED] " + b), 1u);
    EXPECT_EQ(linesWith("[DELETE] " + a), 1u);
    EXPECT_EQ(TextureWatcher::recordedTextures().count(a), 1u);  // a comparison changes nothing
    w->setPanelShown(false);
    // Closing has to work with the panel hidden, and it clears the manager's pointer just as
    // showTextureWatcher(false) does.
    w->onClose();
    EXPECT_EQ(mgr()->getTextureWatcher(), nullptr);
    tb->release();
}

// Both functions are called on the class and need no watcher or scene, so this test does without
// the fixture.
TEST(TextureWatcherFiguresTest, MemoryEstimateAndKeyLines) {
    // The estimate is width × height × bits per pixel, cut to whole kilobytes with a floor of 1.
    // At 24 bits, 100 × 100 gives 30000 bytes or 29 KB; PVRTC4 takes 4 bits, so 512 × 512 gives
    // 128 KB; 4 × 4 at 16 bits is 32 bytes and counts as 1.
    struct Case {
        int w, h;
        CCTexture2DPixelFormat format;
        unsigned int kb;
    } cases[] = {
        {2048, 2048, kCCTexture2DPixelFormat_RGBA8888, 16384},  // not halved
        {1024, 1024, kCCTexture2DPixelFormat_RGBA8888, 4096},
        {100, 100, kCCTexture2DPixelFormat_RGB888, 29},
        {256, 256, kCCTexture2DPixelFormat_RGB565, 128},
        {64, 64, kCCTexture2DPixelFormat_A8, 4},
        {512, 512, kCCTexture2DPixelFormat_PVRTC4, 128},
        {512, 512, kCCTexture2DPixelFormat_PVRTC2, 64},
        {4, 4, kCCTexture2DPixelFormat_RGBA4444, 1},  // at least 1
        {0, 0, kCCTexture2DPixelFormat_RGBA8888, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextureWatcher::memoryKB(c.w, c.h, c.format), c.kb) << c.w << "x" << c.h << " " << c.format;

    // Lines hold 30 characters, so 65 split into 30, 30 and 5.
    std::string key65(65, 'k');
    std::vector<std::string> lines = TextureWatcher::breakKey(key65);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 30u);
    EXPECT_EQ(lines[1].size(), 30u);
    EXPECT_EQ(lines[2].size(), 5u);
    // A key of exactly one line's length must not bring an empty second line.
    EXPECT_EQ(TextureWatcher::breakKey(std::string(30, 'k')).size(), 1u);
    // 29 ASCII characters and then two-byte ones: the break falls between
    // characters, never inside one.
    std::string mixed = std::string(29, 'a') + "\xC3\xA9\xC3\xA9/x.png";
    lines = TextureWatcher::breakKey(mixed);
    ASSERT_EQ(lines.size(), 2u);
    // The first line has 30 characters in 31 bytes. A cut after 30 bytes would part \xC3 from \xA9
    // and leave invalid UTF-8 on both lines.
    EXPECT_EQ(lines[0], std::string(29, 'a') + "\xC3\xA9");
    EXPECT_EQ(lines[1], "\xC3\xA9/x.png");
}

}  // namespace
