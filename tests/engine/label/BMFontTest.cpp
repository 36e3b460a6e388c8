// Bitmap-font labels: the .fnt text format read from fixtures written here,
// glyph layout with kerning and line feeds, malformed lines refused one by
// one, whole files refused, and the label's properties.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/label/CCBMFontConfiguration.h"
#include "engine/label/CCLabelBMFont.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// Line 1..9 of the fixture; tests insert lines after line 9.
const char* const kFnt =
    "info face=\"Test Font\" size=32 bold=0 italic=0 padding=0,0,0,0\n"
    "common lineHeight=40 base=30 scaleW=256 scaleH=128 pages=1 packed=0\n"
    "page id=0 file=\"test_0.png\"\n"
    "chars count=3\n"
    "char id=65   x=0    y=0    width=20   height=30   xoffset=1   yoffset=2   xadvance=22  page=0 chnl=15\n"
    "char id=86   x=20   y=0    width=18   height=30   xoffset=0   yoffset=2   xadvance=20  page=0 chnl=15\n"
    "char id=32   x=0    y=0    width=0    height=0    xoffset=0   yoffset=0   xadvance=10  page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=65 second=86 amount=-3\n";

// Collects the log silently, since many tests check the reason logged for a refusal, and gives
// every test its own directory for font files.
class BMFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::start();
        LogCapture::setEcho(false);
    }
    // Labels share parsed configurations through a cache, so it is emptied here to make the next
    // test parse its own files.
    void TearDown() override {
        PoolManager::drainBottom();
        CCBMFontConfiguration::purgeCache();
        CCFileUtils::purgeFileUtils();
        LogCapture::stop();
    }
    vorn_test::TempDir dir;
};

TEST_F(BMFontTest, ReadsTheKeysOfEveryLine) {
    std::string path = dir.write("fonts/test.fnt", kFnt);
    CCBMFontConfiguration* c = CCBMFontConfiguration::create(path);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("Test Font", c->getFace());
    EXPECT_EQ(32, c->getInfoSize());
    EXPECT_EQ(40, c->getLineHeight());
    EXPECT_EQ(30, c->getBase());
    EXPECT_EQ(256, c->getScaleW());
    EXPECT_EQ(128, c->getScaleH());
    EXPECT_EQ(1, c->getPageCount());
    EXPECT_EQ("test_0.png", c->getPageFile(0));
    // The page's file name is taken relative to the folder of the .fnt file, not to the working
    // directory or a search path.
    EXPECT_EQ(dir.path() + "/fonts/test_0.png", c->getPageImagePath(0));
    ASSERT_EQ(3u, c->getCharCount());
    // Characters are looked up by code point: 'V' is the line with id=86.
    const CCBMFontChar* v = c->getChar('V');
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(20, v->x);
    EXPECT_EQ(18, v->width);
    EXPECT_EQ(30, v->height);
    EXPECT_EQ(2, v->yOffset);
    EXPECT_EQ(20, v->xAdvance);
    EXPECT_EQ(-3, c->getKerning('A', 'V'));
    // Kerning belongs to an ordered pair. The fixture lists A before V, so the reverse order falls
    // back to 0.
    EXPECT_EQ(0, c->getKerning('V', 'A'));
    EXPECT_EQ(0, c->getRefusedLines());
}

TEST_F(BMFontTest, LaysOutGlyphsWithKerningAndLineFeeds) {
    std::string path = dir.write("fonts/test.fnt", kFnt);
    CCLabelBMFont* label = CCLabelBMFont::create("AV\nV A", path.c_str());
    ASSERT_NE(nullptr, label);
    // Two lines of 40: height 80; line tops at 80 and 40 (label space, y up).
    //   A: pen 0 -> (0+1, 80-2-30) = (1, 48); pen 22, kerning A-V -3 -> 19
    //   V: (19, 48); pen 39
    //   V: (0, 40-2-30) = (0, 8); pen 20; space: pen 30; A: (31, 8); pen 52
    struct Expect {
        // c is the code point, x and y the expected position on the label, rx the left edge of the
        // glyph in the page image, and line the text line counted from 0 at the top.
        uint32_t c;
        float x, y, rx;
        unsigned int line;
    } expected[] = {{'A', 1, 48, 0, 0}, {'V', 19, 48, 20, 0}, {'V', 0, 8, 20, 1}, {' ', 20, 40, 0, 1},
                    {'A', 31, 8, 0, 1}};
    const auto& glyphs = label->getGlyphs();
    // The line feed produces no glyph, but the space does, with an empty rectangle: five glyphs
    // from six characters.
    ASSERT_EQ(5u, glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].c, glyphs[i].codepoint);
        EXPECT_FLOAT_EQ(expected[i].x, glyphs[i].position.x);
        EXPECT_FLOAT_EQ(expected[i].y, glyphs[i].position.y);
        EXPECT_FLOAT_EQ(expected[i].rx, glyphs[i].rect.origin.x);
        EXPECT_EQ(expected[i].line, glyphs[i].line);
        EXPECT_EQ(0, glyphs[i].page);
    }
    EXPECT_FLOAT_EQ(20, glyphs[0].rect.size.width);
    EXPECT_FLOAT_EQ(30, glyphs[0].rect.size.height);
    EXPECT_EQ(2u, label->getLineCount());
    // The width is that of the longest line by pen position: the first ends at 39, the second at
    // 52.
    EXPECT_TRUE(label->getContentSize() == CCSize(52, 80));
    EXPECT_EQ(dir.path() + "/fonts/test_0.png", label->getPageImagePath());

    // A character the font lacks is skipped with one line per character.
    label->setString("AxAx");
    // Both x characters vanish without leaving a gap: two advances of 22 make the width 44 on a
    // single line of 40.
    EXPECT_EQ(2u, label->getGlyphs().size());
    EXPECT_TRUE(label->getContentSize() == CCSize(44, 40));
    int lines = 0;
    // The comparison adds 1 for a matching log line and 0 otherwise. The missing character occurs
    // twice in the text but must be logged once.
    for (const LogLine& l : LogCapture::lines()) lines += l.text.find("no glyph for U+0078") != std::string::npos;
    EXPECT_EQ(1, lines);
    label->setString("");
    // Unlike a text with glyphs, an empty one has no line at all, so the height drops to 0 too.
    EXPECT_TRUE(label->getContentSize() == CCSize(0, 0));
    EXPECT_TRUE(label->getGlyphs().empty());
}

TEST_F(BMFontTest, MalformedLinesAreRefusedOneByOne) {
    // One broken line per row, each breaking a different rule. For example, x=250 with width=20
    // reaches 270 on a page 256 wide, 1114112 is 0x110000, one past the last code point, and
    // page=3 exceeds the single page declared.
    struct Row {
        const char* name;
        std::string line;
    } rows[] = {
        {"not a number", "char id=66 x=abc y=0 width=1 height=1 xadvance=1"},
        {"outside the page", "char id=67 x=250 y=0 width=20 height=10 xadvance=5"},
        {"no xadvance", "char id=68 x=0 y=0 width=1 height=1"},
        {"page out of range", "char id=69 x=0 y=0 width=1 height=1 xadvance=1 page=3"},
        {"negative size", "char id=71 x=0 y=0 width=-1 height=1 xadvance=1"},
        {"overflowing id", "char id=99999999999999999999 x=0 y=0 width=1 height=1 xadvance=1"},
        {"id above U+10FFFF", "char id=1114112 x=0 y=0 width=1 height=1 xadvance=1"},
        {"repeated id", "char id=65 x=0 y=0 width=1 height=1 xadvance=1"},
        {"unterminated quote", "char id=70 x=\"0 y=0 width=1 height=1 xadvance=1"},
        {"pair without =", "char id=72 x 0 y=0 width=1 height=1 xadvance=1"},
        {"kerning without amount", "kerning first=65 second=86"},
        {"repeated page", "page id=0 file=\"other.png\""},
        {"repeated common", "common lineHeight=10 pages=1"},
        {"unknown tag", "glyph id=1"},
        {"binary bytes", std::string("\x01\x02\xFF=", 4)},
        {"too long", "char id=73 " + std::string(5000, 'x')},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture::clear();
        std::string path = dir.write("bad.fnt", std::string(kFnt) + r.line + "\nchar id=66 x=40 y=0 width=5 height=5 xadvance=6\n");
        // All rows reuse the same path, so this works only because create reads the file again on
        // every call.
        CCBMFontConfiguration* c = CCBMFontConfiguration::create(path);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(1, c->getRefusedLines());
        EXPECT_TRUE(LogCapture::contains(path + ":10: line refused"));
        // The rest of the file is read: the good lines before and after.
        EXPECT_EQ(4u, c->getCharCount());
        // The first row's broken line also has id=66. A refused line must not claim its id, or
        // this good line would count as a repeat.
        ASSERT_NE(nullptr, c->getChar('B'));
        EXPECT_EQ(40, c->getChar('B')->x);
        // When an id is repeated the first definition stays: 20 is the fixture's width, where the
        // repeated line says 1.
        EXPECT_EQ(20, c->getChar('A')->width);
        EXPECT_EQ(-3, c->getKerning('A', 'V'));
        // The same holds for a second common line, which asks for 10, and for a second page 0,
        // which names other.png.
        EXPECT_EQ(40, c->getLineHeight());
        EXPECT_EQ("test_0.png", c->getPageFile(0));
    }
}

// The page size is unknown while these chars are read, so their bounds can be checked only after
// the common line. A, 8 x 8 at the origin, fits the 32 x 16 page and stays.
TEST_F(BMFontTest, GlyphsReadBeforeTheCommonLineMustFitItsPageSize) {
    std::string path = dir.write("early.fnt",
                                 "info face=\"t\" size=8\n"
                                 "char id=65 x=0 y=0 width=8 height=8 xadvance=8\n"
                                 "char id=66 x=30 y=10 width=8 height=8 xadvance=8\n"
                                 "common lineHeight=8 base=7 scaleW=32 scaleH=16 pages=1\n"
                                 "page id=0 file=\"t.png\"\n");
    CCBMFontConfiguration* c = CCBMFontConfiguration::create(path);
    ASSERT_NE(nullptr, c);
    EXPECT_NE(nullptr, c->getChar('A'));
    EXPECT_EQ(nullptr, c->getChar('B'));  // reaches x 38 and y 18 of a 32 x 16 page
    // Glyphs dropped by this late check are reported together as a count, not line by line.
    EXPECT_TRUE(LogCapture::contains("1 glyphs outside their page dropped"));
}

TEST_F(BMFontTest, UnusableFilesAreRefusedWhole) {
    // A file that lacks something essential and the reason expected in the log. A common line with
    // a zero line height counts as no common line at all.
    struct Row {
        const char* name;
        // Held as std::string so that the last row can give its length, 16, and keep the zero
        // bytes that would otherwise end the text early.
        std::string text;
        const char* log;
    } rows[] = {
        {"empty", "", "no valid common line"},
        {"no common", "page id=0 file=\"a.png\"\nchar id=65 x=0 y=0 width=1 height=1 xadvance=1\n",
         "no valid common line"},
        {"zero line height", "common lineHeight=0 pages=1\npage id=0 file=\"a.png\"\n", "no valid common line"},
        {"no page", "common lineHeight=10 pages=1\nchar id=65 x=0 y=0 width=1 height=1 xadvance=1\n",
         "no valid page 0"},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "no valid common line"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture::clear();
        std::string path = dir.write(std::string(r.name) + ".fnt", r.text);
        EXPECT_EQ(nullptr, CCBMFontConfiguration::create(path));
        EXPECT_TRUE(LogCapture::contains(r.log));
        // The label passes the refusal on: with an unusable font file, create gives null rather
        // than an empty label.
        EXPECT_EQ(nullptr, CCLabelBMFont::create("A", path.c_str()));
    }
    LogCapture::clear();
    EXPECT_EQ(nullptr, CCLabelBMFont::create("A", (dir.path() + "/missing.fnt").c_str()));
    EXPECT_TRUE(LogCapture::contains("missing.fnt refused: the file cannot be read"));
    // One byte over the limit. The spaces would be refused anyway for lacking a common line, so
    // the log check is what shows that the size was the reason.
    std::string big(CCBMFontConfiguration::kMaxFileBytes + 1, ' ');
    EXPECT_EQ(nullptr, CCBMFontConfiguration::create(dir.write("big.fnt", big)));
    EXPECT_TRUE(LogCapture::contains("larger than"));
}

TEST_F(BMFontTest, CharCountIsBounded) {
    // The common line gives no scaleW or scaleH, and the file is still accepted.
    std::string text = "common lineHeight=10 pages=1\npage id=0 file=\"p.png\"\n";
    // One more than allowed: ids run from 0 to n - 1, and the last one is the char to be refused.
    const size_t n = CCBMFontConfiguration::kMaxChars + 1;
    for (size_t i = 0; i < n; ++i)
        text += "char id=" + std::to_string(i) + " x=0 y=0 width=1 height=1 xadvance=1\n";
    // Guards the test itself: a text over the byte limit would be refused whole before the char
    // limit was reached.
    ASSERT_LE(text.size(), CCBMFontConfiguration::kMaxFileBytes);
    CCBMFontConfiguration* c = CCBMFontConfiguration::create(dir.write("many.fnt", text));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(CCBMFontConfiguration::kMaxChars, c->getCharCount());
    EXPECT_EQ(1, c->getRefusedLines());
    // Two lines come before the chars, so the last char is on line n + 2: with a limit of 65536
    // that is 65537 + 2 = 65539.
    EXPECT_TRUE(LogCapture::contains(":" + std::to_string(n + 2) + ": line refused (more than 65536 chars)"));
    EXPECT_EQ(nullptr, c->getChar(static_cast<uint32_t>(n - 1)));
}

TEST_F(BMFontTest, LabelPropertiesAndFontFileChanges) {
    std::string path = dir.write("fonts/test.fnt", kFnt);
    CCLabelBMFont* label = CCLabelBMFont::create();
    ASSERT_NE(nullptr, label);
    EXPECT_STREQ("", label->getString());
    EXPECT_STREQ("", label->getFntFile());
    EXPECT_TRUE(label->getContentSize() == CCSize(0, 0));
    label->setString("AV");
    // Text set before a font is remembered without being laid out; setting the font file below
    // produces the glyphs with no further setString.
    EXPECT_TRUE(label->getGlyphs().empty());  // no font yet
    label->setFntFile(path.c_str());
    EXPECT_STREQ(path.c_str(), label->getFntFile());
    EXPECT_EQ(2u, label->getGlyphs().size());
    // A advances the pen by 22, the kerning takes back 3 and V adds 20, which makes 39.
    EXPECT_TRUE(label->getContentSize() == CCSize(39, 40));

    // Relative font files go through the search paths; the text is kept as set.
    CCFileUtils::sharedFileUtils()->addSearchPath(dir.path());
    label->setFntFile("fonts/test.fnt");
    EXPECT_STREQ("fonts/test.fnt", label->getFntFile());
    EXPECT_EQ(dir.path() + "/fonts/test_0.png", label->getPageImagePath(0));
    // There is a single page, so index 1 gives an empty path rather than an error.
    EXPECT_EQ("", label->getPageImagePath(1));

    // A font that cannot be loaded replaces the old one all the same: the label reports the new
    // name, and the previous configuration, glyphs and size are gone.
    label->setFntFile("fonts/none.fnt");
    EXPECT_STREQ("fonts/none.fnt", label->getFntFile());
    EXPECT_EQ(nullptr, label->getConfiguration());
    EXPECT_TRUE(label->getGlyphs().empty());
    EXPECT_TRUE(label->getContentSize() == CCSize(0, 0));

    // Colour, opacity and blend function can be set and read back even while the label has no
    // font.
    label->setColor(ccc3(9, 8, 7));
    label->setOpacity(100);
    label->setBlendFunc(kCCBlendFuncAlpha());
    EXPECT_EQ(9, label->getColor().r);
    EXPECT_EQ(100, label->getOpacity());
    EXPECT_TRUE(label->getBlendFunc() == kCCBlendFuncAlpha());

    // One parsed configuration per file, shared by its labels.
    CCLabelBMFont* a = CCLabelBMFont::create("A", path.c_str());
    CCLabelBMFont* b = CCLabelBMFont::create("V", path.c_str());
    // The pointers are compared, not the contents: both labels must hold the same object.
    EXPECT_EQ(a->getConfiguration(), b->getConfiguration());
}

}  // namespace
