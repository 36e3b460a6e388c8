// Text labels: sizes against FreeType computed here independently, wrapping,
// font resolution and its fallback log line, and the rasterised bitmap.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/label/CCFontBackend.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/label/CCLabelTypes.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// The file that the empty font name and names that cannot be resolved are expected to lead to.
// Most expected sizes below are measured from it, so it has to be installed at this path.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// FreeType used directly: one face at one pixel size.
class RefFont {
public:
    // The size goes to FreeType in 26.6 fixed point, 64 units to a pixel: 13.5 becomes 864. The
    // added 0.5f rounds to the nearest unit, and 72 dpi makes one point one pixel. If the file
    // does not open, m_face stays null. The measuring methods use it unchecked, so call ok() first
    // for a file that may not be a font.
    RefFont(const std::string& file, float size) {
        FT_Init_FreeType(&m_lib);
        if (FT_New_Face(m_lib, file.c_str(), 0, &m_face) != 0) m_face = nullptr;
        if (m_face) FT_Set_Char_Size(m_face, 0, static_cast<FT_F26Dot6>(size * 64 + 0.5f), 72, 72);
    }
    // The face belongs to the library, so it is closed before the library is.
    ~RefFont() {
        if (m_face) FT_Done_Face(m_face);
        FT_Done_FreeType(m_lib);
    }
    bool ok() const { return m_face != nullptr; }
    // FreeType returns index 0 for a character the face does not map, which is also the index of
    // its missing-glyph box.
    bool has(uint32_t c) const { return FT_Get_Char_Index(m_face, c) != 0; }
    // The advance in 26.6 units under the default load flags. A character the face lacks gives the
    // advance of glyph 0. Each load overwrites the face's single glyph slot, so the value is read
    // straight after it.
    long advance26(uint32_t c) const {
        FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, c), FT_LOAD_DEFAULT);
        return m_face->glyph->advance.x;
    }
    // The vector starts at zero, so a pair without kerning, or a call that fails, adds nothing to
    // the width.
    long kerning26(uint32_t a, uint32_t b) const {
        FT_Vector k{0, 0};
        FT_Get_Kerning(m_face, FT_Get_Char_Index(m_face, a), FT_Get_Char_Index(m_face, b), FT_KERNING_DEFAULT, &k);
        return k.x;
    }
    // One line of characters all drawn by this face.
    long width26(const std::vector<uint32_t>& s) const {
        // Kerning goes between neighbours only, so one character gives its bare advance and an
        // empty line gives 0. The sum stays in 26.6 units because rounding glyph by glyph would
        // add up errors.
        long w = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (i > 0) w += kerning26(s[i - 1], s[i]);
            w += advance26(s[i]);
        }
        return w;
    }
    long width26(const std::string& utf8) const { return width26(utf8Decode(utf8)); }
    // Rounds up to whole pixels: 2240 units give 35, while 2241 already give 36.
    int widthPx(const std::string& utf8) const { return static_cast<int>((width26(utf8) + 63) / 64); }
    int lineHeight() const { return static_cast<int>((m_face->size->metrics.height + 63) / 64); }
    // The distance from the top of a line down to its baseline, rounded up. The glyph box checks
    // subtract a glyph's top bearing from it.
    int ascender() const { return static_cast<int>((m_face->size->metrics.ascender + 63) / 64); }
    // The rendered glyph's left and top bearings, and its bitmap size.
    void bearings(uint32_t c, int* left, int* top, int* width = nullptr, int* rows = nullptr) const {
        // FT_LOAD_RENDER is needed because the bearings and bitmap size are read from the
        // rasterised glyph, not from its outline. The top bearing counts upwards from the
        // baseline.
        FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, c), FT_LOAD_DEFAULT | FT_LOAD_RENDER);
        *left = m_face->glyph->bitmap_left;
        *top = m_face->glyph->bitmap_top;
        if (width) *width = static_cast<int>(m_face->glyph->bitmap.width);
        if (rows) *rows = static_cast<int>(m_face->glyph->bitmap.rows);
    }

private:
    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
};

// The font backend, the file utilities and the log capture are shared by the whole process, so the
// fixture resets them around each test. Face counts and log line counts would otherwise depend on
// which tests ran before.
class LabelTTFTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::start();
        LogCapture::setEcho(false);
    }
    // The pool is drained first, while the backend and the file utilities still exist for whatever
    // the draining releases. Capture stops last, so lines logged during the teardown do not escape
    // it.
    void TearDown() override {
        PoolManager::drainBottom();
        CCFontBackend::purge();
        CCFileUtils::purgeFileUtils();
        LogCapture::stop();
    }
    // Counts lines, not occurrences: a line holding the text twice counts once. The tests use it
    // to tell a message logged once from one repeated for every label.
    static int linesContaining(const std::string& text) {
        int n = 0;
        for (const LogLine& l : LogCapture::lines())
            if (l.text.find(text) != std::string::npos) ++n;
        return n;
    }
};

// The cast keeps just the low byte of a codepoint, so wider characters would not come back as
// UTF-8. The CJK test compares codepoint vectors for that reason.
std::string lineText(const CCTextLine& line) {
    std::string s;
    for (const CCTextGlyph& g : line.glyphs) s += static_cast<char>(g.codepoint);  // ASCII rows only
    return s;
}

struct SizeRow {
    const char* name;
    const char* text;
    float fontSize;
};

// The expected lines come from splitting at every line feed, and the box is the widest line by the
// number of lines times the line height. Empty text has no lines at all, so its box is 0 by 0.
TEST_F(LabelTTFTest, OwnBoxMatchesFreeTypeForEachLine) {
    // The accented text is cut into two literals because a hex escape takes in every hex digit
    // after it: without the cut, the "e" would become part of \xA9.
    const SizeRow rows[] = {
        {"ascii", "Hello", 24},
        {"kerned pairs", "AVATAR To WAVE", 30},
        {"accented", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xC3\x85ngstr\xC3\xB6m", 20},
        {"empty", "", 24},
        {"multi-line", "first line\nsecond, longer line\n\nlast", 18},
        {"trailing line feed", "ab\n", 16},
        {"fractional size", "aaaaa", 13.5f},
    };
    for (const SizeRow& r : rows) {
        SCOPED_TRACE(r.name);
        CCLabelTTF* label = CCLabelTTF::create(r.text, "", r.fontSize);
        ASSERT_NE(nullptr, label);
        RefFont ref(kDejaVu, r.fontSize);
        ASSERT_TRUE(ref.ok());
        std::vector<std::string> lines;
        if (*r.text) {
            std::string s = r.text;
            // Each line feed closes a line, even an empty one, and what follows the last one is a
            // line too. So "ab\n" gives "ab" and "", two lines, and the doubled feed in the
            // multi-line row gives four.
            size_t p = 0, q;
            while ((q = s.find('\n', p)) != std::string::npos) {
                lines.push_back(s.substr(p, q - p));
                p = q + 1;
            }
            lines.push_back(s.substr(p));
        }
        int width = 0;
        for (const std::string& l : lines) width = std::max(width, ref.widthPx(l));
        EXPECT_EQ(lines.size(), label->getLineCount());
        EXPECT_FLOAT_EQ(static_cast<float>(width), label->getContentSize().width);
        EXPECT_FLOAT_EQ(static_cast<float>(lines.size() * ref.lineHeight()), label->getContentSize().height);
        EXPECT_STREQ(r.text, label->getString());
    }
}

TEST_F(LabelTTFTest, TheFiguresInTheFormatNotesHold) {
    // engine/label/FORMAT.md: DejaVu Sans, "aaaaa" and "Hello" widths and line heights.
    struct Row {
        float size;
        int aaaaa, hello, lineHeight;
    } rows[] = {{12, 35, 29, 14}, {16, 50, 40, 19}, {20, 60, 51, 23}, {24, 75, 62, 28}, {30, 90, 75, 35}};
    // These figures are literals, so they also catch a change that moves the label and the
    // FreeType reference together, such as another release of the font. At size 12, "aaaaa" is
    // five advances of 7 pixels, which makes 35.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        EXPECT_TRUE(CCLabelTTF::create("aaaaa", "", r.size)->getContentSize() ==
                    CCSize(static_cast<float>(r.aaaaa), static_cast<float>(r.lineHeight)));
        EXPECT_FLOAT_EQ(static_cast<float>(r.hello), CCLabelTTF::create("Hello", "", r.size)->getContentSize().width);
    }
}

// The sum leaves out kerning and is not rounded, while the label's width includes both, hence the
// tolerance of one pixel. The reference is DejaVu Sans although the label asks for "Arial", so the
// name has to fall back.
TEST_F(LabelTTFTest, HelloAt24IsWithinAPixelOfTheAdvanceSum) {
    RefFont ref(kDejaVu, 24);
    double sum = 0;
    for (char c : std::string("Hello")) sum += ref.advance26(static_cast<unsigned char>(c)) / 64.0;
    CCLabelTTF* label = CCLabelTTF::create("Hello", "Arial", 24);
    EXPECT_NEAR(sum, label->getContentSize().width, 1.0);
    EXPECT_GT(label->getContentSize().width, 50);  // a real width, not a stand-in model
}

TEST_F(LabelTTFTest, CJKCharactersComeFromAnInstalledFallbackFont) {
    const uint32_t ni = 0x4F60, hao = 0x597D;  // 你好
    std::string cjkFile;
    {
        // Any installed font with the glyphs, found without the backend.
        std::vector<std::string> dirs{"/usr/share/fonts"}, files;
        // Walks the font tree with an explicit stack of directories still to read. Directories
        // that cannot be opened are passed over.
        while (!dirs.empty()) {
            std::string d = dirs.back();
            dirs.pop_back();
            DIR* h = opendir(d.c_str());
            if (!h) continue;
            while (dirent* e = readdir(h)) {
                // Skips hidden entries and, above all, "." and "..", which would send the walk
                // round in circles.
                if (e->d_name[0] == '.') continue;
                std::string p = d + "/" + e->d_name;
                struct stat st;
                // stat follows symbolic links, so linked fonts and directories count, and a link
                // that leads nowhere is dropped here.
                if (stat(p.c_str(), &st) != 0) continue;
                if (S_ISDIR(st.st_mode)) dirs.push_back(p);
                else files.push_back(p);
            }
            closedir(h);
        }
        for (const std::string& f : files) {
            // Every file is tried, whatever its extension; those FreeType cannot open as a font
            // fail ok() and are passed over. One font must have both characters, since a single
            // face measures them below.
            RefFont probe(f, 24);
            if (probe.ok() && probe.has(ni) && probe.has(hao)) {
                cjkFile = f;
                break;
            }
        }
    }
    if (cjkFile.empty()) GTEST_SKIP() << "no installed font has CJK glyphs (only the DejaVu fonts are installed)";

    // The backend may pick another font than the search did, so the reference is built from the
    // file it reports. The search result only decides whether the test can run.
    std::string served = CCFontBackend::shared()->faceFileFor(kDejaVu, ni);
    ASSERT_NE(kDejaVu, served);
    RefFont cjk(served, 24), latin(kDejaVu, 24);
    ASSERT_TRUE(cjk.has(ni) && cjk.has(hao));
    CCLabelTTF* label = CCLabelTTF::create("Hi\xE4\xBD\xA0\xE5\xA5\xBD", "", 24);
    // The two runs are measured apart and then added, so no kerning is expected between "i" and
    // the first ideograph, which come from different faces. Rounding up happens once, on the
    // total.
    long expected = latin.width26("Hi") + cjk.width26(std::vector<uint32_t>{ni, hao});
    EXPECT_FLOAT_EQ(static_cast<float>((expected + 63) / 64), label->getContentSize().width);
    // The line height stays that of the label's own font, even when a fallback face with other
    // metrics draws some of the glyphs.
    EXPECT_FLOAT_EQ(static_cast<float>(latin.lineHeight()), label->getContentSize().height);
    // The glyphs are drawn, not missing-glyph boxes of DejaVu.
    for (const CCTextGlyph& g : label->getLayout().lines[0].glyphs) EXPECT_NE(0u, g.glyphIndex);
}

TEST_F(LabelTTFTest, GlyphsMissingInAShippedFontComeFromDejaVuSans) {
    // DejaVu Sans Mono has no U+01C4, DejaVu Sans has.
    vorn_test::TempDir dir;
    // The copy gives the font a path outside the system font directory, as a font shipped with a
    // game would have.
    std::string mono = dir.write("Mono.ttf", vorn_test::readFile(kDejaVuMono));
    RefFont m(mono, 24), sans(kDejaVu, 24);
    ASSERT_TRUE(m.ok());
    ASSERT_FALSE(m.has(0x1C4));
    ASSERT_TRUE(sans.has(0x1C4));
    // The fallback is chosen per character: U+01C4 is served by DejaVu Sans, while "A", which the
    // font has, stays with the font itself.
    EXPECT_EQ(kDejaVu, CCFontBackend::shared()->faceFileFor(mono, 0x1C4));
    EXPECT_EQ(mono, CCFontBackend::shared()->faceFileFor(mono, 'A'));
    // The bytes C7 84 are U+01C4 in UTF-8, so the label holds three characters.
    CCLabelTTF* label = CCLabelTTF::create("AB\xC7\x84", mono.c_str(), 24);
    const auto& glyphs = label->getLayout().lines.at(0).glyphs;
    ASSERT_EQ(3u, glyphs.size());
    EXPECT_NE(0u, glyphs[2].glyphIndex);
    long expected = m.width26("AB") + sans.advance26(0x1C4);  // no kerning across faces
    EXPECT_FLOAT_EQ(static_cast<float>((expected + 63) / 64), label->getContentSize().width);
    EXPECT_EQ(3u, label->getGlyphBoxes().size());  // drawn from the fallback face
    // A character no installed font has keeps the font's missing-glyph box.
    unsigned int nowhere = 0x10FFFD;
    std::string served = CCFontBackend::shared()->faceFileFor(mono, nowhere);
    CCLabelTTF* box = CCLabelTTF::create("\xF4\x8F\xBF\xBD", mono.c_str(), 24);
    // Which fonts are installed differs between machines, so the box is checked only if no other
    // font serves the character. Glyph 0 still takes up room: the label is as wide as that glyph's
    // advance.
    if (served == mono) {
        EXPECT_EQ(0u, box->getLayout().lines.at(0).glyphs.at(0).glyphIndex);
        EXPECT_FLOAT_EQ(static_cast<float>((m.advance26(nowhere) + 63) / 64), box->getContentSize().width);
    }
}

TEST_F(LabelTTFTest, WrapsAtSpacesWithinTheDimensions) {
    const char* text = "the quick brown fox jumps over the lazy dog";
    const float size = 20, boxWidth = 130;
    RefFont ref(kDejaVu, size);
    // Greedy by words: a word joins the line while the line still fits.
    std::vector<std::string> expected;
    std::string line, word;
    // The added space ends the last word, so the loop needs no special case for it.
    std::string s = std::string(text) + " ";
    for (char c : s) {
        if (c != ' ') {
            word += c;
            continue;
        }
        std::string candidate = line.empty() ? word : line + " " + word;
        // Widths are compared in 26.6 units, unrounded: 130 pixels are 8320 units, and a line of
        // exactly that width still fits. Testing for an empty line first lets a word start a line
        // whatever its width, so no empty line is emitted before it.
        if (!line.empty() && ref.width26(candidate) > static_cast<long>(boxWidth * 64)) {
            expected.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    }
    expected.push_back(line);
    // Makes sure the text really wraps more than once at this width; a single line would pass the
    // comparisons below without testing much.
    ASSERT_GE(expected.size(), 3u);

    CCLabelTTF* label = CCLabelTTF::create(text, "", size, CCSize(boxWidth, 0), kCCTextAlignmentLeft);
    ASSERT_EQ(expected.size(), label->getLineCount());
    // The space at a break belongs to neither line: the expected lines have no space at either
    // end, and the layout must match both their text and their width.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i], lineText(label->getLayout().lines[i]));
        EXPECT_EQ(ref.widthPx(expected[i]), label->getLayout().lines[i].widthPixels());
    }
    // With a width set, the content is as wide as the box, not as the longest line. A height of 0
    // leaves the height to the number of lines.
    EXPECT_FLOAT_EQ(boxWidth, label->getContentSize().width);
    EXPECT_FLOAT_EQ(static_cast<float>(expected.size() * ref.lineHeight()), label->getContentSize().height);

    // A fixed height is the box's height whatever the text needs.
    label->setDimensions(CCSize(boxWidth, 300));
    EXPECT_FLOAT_EQ(300, label->getContentSize().height);
    EXPECT_EQ(expected.size(), label->getLineCount());
}

TEST_F(LabelTTFTest, AWordLongerThanTheWidthBreaksInside) {
    const char* text = "abcdefghijklmnopqrstuvwxyz ok";
    const float size = 16, boxWidth = 60;
    RefFont ref(kDejaVu, size);
    CCLabelTTF* label = CCLabelTTF::create(text, "", size, CCSize(boxWidth, 0), kCCTextAlignmentLeft);
    // Each piece is the longest prefix of what is left that fits.
    std::string rest = "abcdefghijklmnopqrstuvwxyz";
    std::vector<std::string> expected;
    // The prefix starts at one character, so every round takes something from the rest and the
    // loop ends even if a single character is wider than the box. The limit is 60 * 64 = 3840
    // units.
    while (!rest.empty()) {
        size_t n = 1;
        while (n < rest.size() && ref.width26(rest.substr(0, n + 1)) <= static_cast<long>(boxWidth * 64)) ++n;
        expected.push_back(rest.substr(0, n));
        rest = rest.substr(n);
    }
    // "ok" goes with the last piece when it fits, else on its own line.
    std::string last = expected.back() + " ok";
    if (ref.width26(last) <= static_cast<long>(boxWidth * 64)) expected.back() = last;
    else expected.push_back("ok");
    ASSERT_EQ(expected.size(), label->getLineCount());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i], lineText(label->getLayout().lines[i]));
        EXPECT_LE(label->getLayout().lines[i].width26, static_cast<int32_t>(boxWidth * 64));
    }
}

TEST_F(LabelTTFTest, CJKTextBreaksBetweenCharacters) {
    // Whichever face draws the ideographs (a CJK font, or DejaVu's missing-glyph
    // box), a line may break before and after each of them, never inside "abc".
    const uint32_t ni = 0x4F60, hao = 0x597D;
    const float size = 24;
    // The reference takes whichever file the backend serves for the first ideograph and measures
    // both ideographs with it. The test therefore also runs where no CJK font is installed.
    RefFont cjk(CCFontBackend::shared()->faceFileFor(kDejaVu, ni), size), latin(kDejaVu, size);
    auto codepoints = [](const CCTextLine& l) {
        std::vector<uint32_t> v;
        for (const CCTextGlyph& g : l.glyphs) v.push_back(g.codepoint);
        return v;
    };
    long cjk2 = cjk.advance26(ni) + cjk.advance26(hao);
    ASSERT_GT(cjk2, latin.advance26('c'));  // so "abc" fits where "ni hao a b" does
    {
        // "ni hao abc": ni hao ab fits, the c does not: the break comes before "abc".
        float box = (cjk2 + latin.width26("ab") + latin.advance26('c') / 2) / 64.0f;
        // The box ends halfway through the "c", so small rounding differences cannot move the
        // break. The literal is cut before "abc" because those letters are hex digits and would be
        // read into the escape.
        CCLabelTTF* label = CCLabelTTF::create("\xE4\xBD\xA0\xE5\xA5\xBD" "abc", "", size, CCSize(box, 0),
                                               kCCTextAlignmentLeft);
        ASSERT_EQ(2u, label->getLineCount());
        EXPECT_EQ((std::vector<uint32_t>{ni, hao}), codepoints(label->getLayout().lines[0]));
        EXPECT_EQ((std::vector<uint32_t>{'a', 'b', 'c'}), codepoints(label->getLayout().lines[1]));
    }
    {
        // Four ideographs, room for three.
        float box = (cjk2 + cjk.advance26(ni) + cjk.advance26(hao) / 2) / 64.0f;
        // The box is three and a half ideographs wide, so the fourth has to start the second line.
        CCLabelTTF* label = CCLabelTTF::create("\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xBD\xA0\xE5\xA5\xBD", "", size,
                                               CCSize(box, 0), kCCTextAlignmentLeft);
        ASSERT_EQ(2u, label->getLineCount());
        EXPECT_EQ((std::vector<uint32_t>{ni, hao, ni}), codepoints(label->getLayout().lines[0]));
        EXPECT_EQ((std::vector<uint32_t>{hao}), codepoints(label->getLayout().lines[1]));
    }
}

TEST_F(LabelTTFTest, SettersKeepTheirValuesAndRemeasure) {
    CCLabelTTF* label = CCLabelTTF::create("aaaaa", "", 20);
    RefFont r20(kDejaVu, 20), r40(kDejaVu, 40);
    EXPECT_FLOAT_EQ(static_cast<float>(r20.widthPx("aaaaa")), label->getContentSize().width);
    // The size is read back right after each setter with no other call between, so every setter
    // has to lead to a new measurement by itself. Values set earlier persist: "aa" is measured at
    // size 40.
    label->setFontSize(40);
    EXPECT_FLOAT_EQ(40, label->getFontSize());
    EXPECT_FLOAT_EQ(static_cast<float>(r40.widthPx("aaaaa")), label->getContentSize().width);
    label->setString("aa");
    EXPECT_FLOAT_EQ(static_cast<float>(r40.widthPx("aa")), label->getContentSize().width);
    label->setDimensions(CCSize(300, 80));
    EXPECT_TRUE(label->getDimensions() == CCSize(300, 80));
    // With both dimensions set, the content size is the box itself, whatever the text measures.
    EXPECT_TRUE(label->getContentSize() == CCSize(300, 80));
    label->setDimensions(CCSize(-5, 0));  // negative counts as none
    // Both sides read back as 0, so the value is clamped when set, not just ignored when
    // measuring.
    EXPECT_TRUE(label->getDimensions() == CCSize(0, 0));
    label->setHorizontalAlignment(kCCTextAlignmentRight);
    label->setVerticalAlignment(kCCVerticalTextAlignmentBottom);
    EXPECT_EQ(kCCTextAlignmentRight, label->getHorizontalAlignment());
    EXPECT_EQ(kCCVerticalTextAlignmentBottom, label->getVerticalAlignment());

    EXPECT_FALSE(label->isStrokeEnabled());
    label->enableStroke(ccc3(10, 20, 30), 2);
    EXPECT_TRUE(label->isStrokeEnabled());
    EXPECT_EQ(20, label->getStrokeColor().g);
    EXPECT_FLOAT_EQ(2, label->getStrokeSize());
    label->disableStroke();
    EXPECT_FALSE(label->isStrokeEnabled());
    label->enableShadow(CCSize(2, -2), 0.5f, 1);
    EXPECT_TRUE(label->isShadowEnabled());
    EXPECT_TRUE(label->getShadowOffset() == CCSize(2, -2));
    EXPECT_FLOAT_EQ(0.5f, label->getShadowOpacity());
    label->disableShadow();
    EXPECT_FALSE(label->isShadowEnabled());
    label->setColor(ccc3(1, 2, 3));
    label->setOpacity(7);
    EXPECT_EQ(3, label->getColor().b);
    EXPECT_EQ(7, label->getOpacity());

    // Five-argument and six-argument forms keep what they are given.
    CCLabelTTF* boxed = CCLabelTTF::create("x", "", 10, CCSize(50, 20), kCCTextAlignmentCenter,
                                           kCCVerticalTextAlignmentCenter);
    EXPECT_EQ(kCCTextAlignmentCenter, boxed->getHorizontalAlignment());
    EXPECT_EQ(kCCVerticalTextAlignmentCenter, boxed->getVerticalAlignment());
    EXPECT_TRUE(boxed->getContentSize() == CCSize(50, 20));
}

TEST_F(LabelTTFTest, OneFacePerFontFile) {
    // Starts the count from no open faces, whatever ran before.
    CCFontBackend::purge();
    for (int i = 0; i < 20; ++i) {
        // Twenty sizes, 10 to 29, must share one open face: faces are kept per file, not per size.
        // Asking for the bitmap makes each label draw as well as measure.
        CCLabelTTF* label = CCLabelTTF::create("Same font", "", 10.0f + i);
        label->getBitmap();
    }
    // The unknown family resolves to DejaVu Sans, which is already open, so the count stays at 1.
    CCLabelTTF::create("Missing", "NoSuchFamily-Faces", 12);
    EXPECT_EQ(1u, CCFontBackend::shared()->openFaceCount());
    CCLabelTTF::create("Mono", kDejaVuMono, 12);  // an absolute path is honoured as it is
    EXPECT_EQ(2u, CCFontBackend::shared()->openFaceCount());
    // A file that does not open measures nothing, with one line.
    CCTextLayout layout;
    // The second round shows that the failure is remembered: the log line is not repeated, the
    // layout is empty again, and the file never counts as an open face.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(CCFontBackend::shared()->layoutText("x", "/nonexistent/font.ttf", 12, 0, &layout));
        EXPECT_TRUE(layout.lines.empty());
    }
    EXPECT_EQ(1, linesContaining("font file /nonexistent/font.ttf cannot be opened"));
    EXPECT_EQ(2u, CCFontBackend::shared()->openFaceCount());
}

TEST_F(LabelTTFTest, MissingFontsFallBackToDejaVuWithOneLogLinePerName) {
    vorn_test::TempDir dir;
    // This file exists and can be found through the search path, so it reaches the fallback
    // because it is not a font, unlike the other two names, which lead to no file.
    std::string corrupt = dir.write("fonts/Broken.ttf", "this is not a font");
    CCFileUtils::sharedFileUtils()->addSearchPath(dir.path());
    const char* names[] = {"NoSuchFamily-Label", "fonts/Missing.ttf", "fonts/Broken.ttf"};
    RefFont ref(kDejaVu, 22);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        for (int i = 0; i < 3; ++i) {
            CCLabelTTF* label = CCLabelTTF::create("Fallback", name, 22);
            ASSERT_NE(nullptr, label);
            // The label keeps the name it was given, while getFontFile tells which file really
            // serves it.
            EXPECT_STREQ(name, label->getFontName());
            EXPECT_EQ(kDejaVu, label->getFontFile());
            EXPECT_FLOAT_EQ(static_cast<float>(ref.widthPx("Fallback")), label->getContentSize().width);
        }
        // Three labels were made with this name, yet one line is expected. The name is part of the
        // searched text, so lines for the other names are not counted.
        EXPECT_EQ(1, linesContaining(std::string("font \"") + name + "\" not found, using DejaVu Sans"));
    }
    // The empty name is the default font itself: no line.
    size_t before = LogCapture::lines().size();
    // Compares the total number of lines rather than searching for a text, so any message at all
    // would fail here.
    CCLabelTTF::create("x", "", 22);
    EXPECT_EQ(before, LogCapture::lines().size());
}

TEST_F(LabelTTFTest, AShippedFontFileIsFoundThroughTheSearchPaths) {
    vorn_test::TempDir dir;
    std::string bytes = vorn_test::readFile(kDejaVuMono);
    ASSERT_FALSE(bytes.empty());
    std::string shipped = dir.write("res/fonts/GameMono.ttf", bytes);
    // The search path ends in "res", so the relative name "fonts/GameMono.ttf" completes it to the
    // full path of the written file.
    CCFileUtils::sharedFileUtils()->addSearchPath(dir.path() + "/res");
    CCLabelTTF* label = CCLabelTTF::create("iiiii", "fonts/GameMono.ttf", 24);
    EXPECT_EQ(shipped, label->getFontFile());
    RefFont mono(kDejaVuMono, 24), sans(kDejaVu, 24);
    EXPECT_FLOAT_EQ(static_cast<float>(mono.widthPx("iiiii")), label->getContentSize().width);
    EXPECT_NE(mono.widthPx("iiiii"), sans.widthPx("iiiii"));  // really another font
    EXPECT_FALSE(LogCapture::contains("not found"));
    // Switching back to a family name falls back.
    label->setFontName("Helvetica");
    EXPECT_EQ(kDejaVu, label->getFontFile());
    EXPECT_FLOAT_EQ(static_cast<float>(sans.widthPx("iiiii")), label->getContentSize().width);
}

TEST_F(LabelTTFTest, MalformedUtf8IsReplacedAndMeasured) {
    RefFont ref(kDejaVu, 20);
    // A, a stray continuation byte, and a lead byte cut off by the end.
    CCLabelTTF* label = CCLabelTTF::create("A\x80\xE4\xBD", "", 20);
    // E4 opens a three-byte sequence, but only BD follows. Each malformed byte becomes its own
    // U+FFFD: one for 80, one for E4 and one for BD, so with the "A" there are four glyphs.
    ASSERT_EQ(1u, label->getLineCount());
    const auto& glyphs = label->getLayout().lines[0].glyphs;
    ASSERT_EQ(4u, glyphs.size());
    EXPECT_EQ(0x41u, glyphs[0].codepoint);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(kUtf8Replacement, glyphs[i].codepoint);
    long w = ref.width26(std::vector<uint32_t>{0x41, 0xFFFD, 0xFFFD, 0xFFFD});
    EXPECT_FLOAT_EQ(static_cast<float>((w + 63) / 64), label->getContentSize().width);
}

TEST_F(LabelTTFTest, ControlsAreSkippedAndATabIsOneSpace) {
    RefFont ref(kDejaVu, 20);
    // The carriage returns, U+0001 and the byte order mark EF BB BF leave no glyph, and only the
    // line feed breaks the line. The literal is cut so that "d" is not read as a hex digit of the
    // escape.
    CCLabelTTF* label = CCLabelTTF::create("a\tb\rc\x01\xEF\xBB\xBF" "d\r\ne", "", 20);
    ASSERT_EQ(2u, label->getLineCount());
    std::vector<uint32_t> first;
    for (const CCTextGlyph& g : label->getLayout().lines[0].glyphs) first.push_back(g.codepoint);
    // The tab keeps its own codepoint in the layout but is measured as a space, which is why the
    // reference text is "a bcd". Skipped characters do not separate their neighbours for kerning
    // either.
    EXPECT_EQ((std::vector<uint32_t>{'a', '\t', 'b', 'c', 'd'}), first);
    EXPECT_FLOAT_EQ(static_cast<float>(std::max(ref.widthPx("a bcd"), ref.widthPx("e"))),
                    label->getContentSize().width);
    EXPECT_EQ(4u, label->getGlyphBoxes().size() - 1);  // a b c d on the first line, e on the second
}

// Bitmap helpers: the ink's bounding box.
struct Ink {
    // The limits start inverted, so the first inked pixel sets all four. A blank bitmap leaves
    // them that way with a count of 0, so check the count before using the limits.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    long count = 0;
};
// Any nonzero coverage counts as ink, including the faint edges of anti-aliased glyphs.
Ink inkOf(const CCLabelBitmap& b) {
    Ink ink;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.at(x, y)) {
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
                ++ink.count;
            }
    return ink;
}

TEST_F(LabelTTFTest, BitmapHasInkInsideGlyphBoxesOnly) {
    CCLabelTTF* label = CCLabelTTF::create("Hello, World", "", 24);
    const CCLabelBitmap& bmp = label->getBitmap();
    ASSERT_EQ(static_cast<int>(label->getContentSize().width), bmp.width);
    ASSERT_EQ(static_cast<int>(label->getContentSize().height), bmp.height);
    // Rows may be longer than the visible width, so pixels are read through at() and not by
    // multiplying with the width.
    ASSERT_GE(bmp.stride, bmp.width);
    ASSERT_NE(nullptr, bmp.data());
    const std::vector<CCGlyphBox>& boxes = label->getGlyphBoxes();
    ASSERT_EQ(11u, boxes.size());  // every character but the space has ink

    auto inside = [&](int x, int y) {
        // A box includes its left and top edges but not its right and bottom ones, like the pixel
        // loops around it.
        for (const CCGlyphBox& g : boxes)
            if (x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height) return true;
        return false;
    };
    long outsideInk = 0;
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x)
            if (bmp.at(x, y) && !inside(x, y)) ++outsideInk;
    EXPECT_EQ(0, outsideInk);
    for (const CCGlyphBox& g : boxes) {
        long ink = 0;
        // The loops are clamped to the bitmap because a box may reach past its edge, for instance
        // through a negative left bearing.
        for (int y = std::max(0, g.y); y < std::min(bmp.height, g.y + g.height); ++y)
            for (int x = std::max(0, g.x); x < std::min(bmp.width, g.x + g.width); ++x) ink += bmp.at(x, y) != 0;
        EXPECT_GT(ink, 0) << "no ink for U+" << std::hex << g.codepoint;
    }
    // Each box is FreeType's rendered glyph at its pen position on the baseline.
    RefFont ref(kDejaVu, 24);
    std::string text = "Hello, World";
    // Boxes are counted apart from characters, since the space is skipped and has no box.
    size_t b = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        SCOPED_TRACE(text.substr(0, i + 1));
        int left = 0, top = 0, w = 0, h = 0;
        ref.bearings(static_cast<unsigned char>(text[i]), &left, &top, &w, &h);
        // The pen position is the width up to and including this character, less its own advance.
        // That keeps the kerning with the character before it; for the first one it comes to 0.
        long pen26 = ref.width26(text.substr(0, i + 1)) - ref.advance26(static_cast<unsigned char>(text[i]));
        ASSERT_LT(b, boxes.size());
        EXPECT_EQ(static_cast<uint32_t>(text[i]), boxes[b].codepoint);
        // The pen snaps to the nearest whole pixel before the bearing is added: 90 units round to
        // 1, 100 units to 2.
        EXPECT_EQ((pen26 + 32) / 64 + left, boxes[b].x);
        // Bitmap rows count downwards while the top bearing counts upwards from the baseline,
        // hence the subtraction.
        EXPECT_EQ(ref.ascender() - top, boxes[b].y);
        EXPECT_EQ(w, boxes[b].width);
        EXPECT_EQ(h, boxes[b].height);
        ++b;
    }
    // The middle row of 'H' (its bar) has solid ink.
    int solid = 0;
    for (int x = boxes[0].x; x < boxes[0].x + boxes[0].width; ++x)
        solid += bmp.at(x, boxes[0].y + boxes[0].height / 2) == 255;
    EXPECT_GT(solid, 0);
}

TEST_F(LabelTTFTest, AlignmentShiftsTheInkInsideTheBox) {
    const int boxW = 200, boxH = 100;
    RefFont ref(kDejaVu, 24);
    // These measure the text itself, and the rows below derive their shifts from what is left of
    // the box. At size 24 a line is 28 pixels high, so centring moves it down (100 - 28) / 2 = 36
    // pixels and bottom alignment 72.
    const int textW = ref.widthPx("Hi"), textH = ref.lineHeight();
    CCLabelTTF* label = CCLabelTTF::create("Hi", "", 24, CCSize(boxW, boxH), kCCTextAlignmentLeft,
                                           kCCVerticalTextAlignmentTop);
    Ink base = inkOf(label->getBitmap());
    ASSERT_GT(base.count, 0);
    ASSERT_EQ(boxW, label->getBitmap().width);
    ASSERT_EQ(boxH, label->getBitmap().height);

    struct Row {
        CCTextAlignment h;
        CCVerticalTextAlignment v;
        int dx, dy;
    } rows[] = {
        {kCCTextAlignmentCenter, kCCVerticalTextAlignmentTop, (boxW - textW) / 2, 0},
        {kCCTextAlignmentRight, kCCVerticalTextAlignmentTop, boxW - textW, 0},
        {kCCTextAlignmentLeft, kCCVerticalTextAlignmentCenter, 0, (boxH - textH) / 2},
        {kCCTextAlignmentRight, kCCVerticalTextAlignmentBottom, boxW - textW, boxH - textH},
    };
    // One label is reused for all rows, so changing the alignment must also replace the bitmap
    // drawn before.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "h " << r.h << " v " << r.v);
        label->setHorizontalAlignment(r.h);
        label->setVerticalAlignment(r.v);
        Ink ink = inkOf(label->getBitmap());
        // The same amount of ink, moved by whole pixels, shows that alignment neither clips the
        // glyphs nor draws them at another subpixel position.
        EXPECT_EQ(base.count, ink.count);
        EXPECT_EQ(base.minX + r.dx, ink.minX);
        EXPECT_EQ(base.maxX + r.dx, ink.maxX);
        EXPECT_EQ(base.minY + r.dy, ink.minY);
        EXPECT_EQ(base.maxY + r.dy, ink.maxY);
    }
    // Lines of different widths align each on its own.
    CCLabelTTF* two = CCLabelTTF::create("i\nWWW", "", 24, CCSize(boxW, boxH), kCCTextAlignmentRight);
    const auto& boxes = two->getGlyphBoxes();
    ASSERT_EQ(4u, boxes.size());
    int iLeft = 0, iTop = 0;
    ref.bearings('i', &iLeft, &iTop);
    // The "i" ends at the right edge by its own line's width. Aligning the block by its widest
    // line would put it further left, at the start of "WWW".
    EXPECT_EQ(boxW - ref.widthPx("i") + iLeft, boxes[0].x);
}

TEST_F(LabelTTFTest, EmptyTextHasNoBitmapAndABoxedOneIsBlank) {
    CCLabelTTF* empty = CCLabelTTF::create("", "", 24);
    EXPECT_TRUE(empty->getContentSize() == CCSize(0, 0));
    EXPECT_TRUE(empty->getBitmap().empty());
    EXPECT_EQ(0u, empty->getLineCount());
    // Dimensions alone are enough to get a bitmap: without them empty text has none, with them it
    // is a blank one of the box's width.
    CCLabelTTF* boxed = CCLabelTTF::create("", "", 24, CCSize(30, 10), kCCTextAlignmentCenter);
    const CCLabelBitmap& b = boxed->getBitmap();
    ASSERT_EQ(30, b.width);
    EXPECT_EQ(0, inkOf(b).count);
}

TEST_F(LabelTTFTest, APurgedBackendLaysOutAgain) {
    // The reference count comes from a label that had this text from the start and was drawn with
    // no purge in between.
    long expected = inkOf(CCLabelTTF::create("Hellp", "", 24)->getBitmap()).count;
    CCLabelTTF* label = CCLabelTTF::create("Hello", "", 24);
    label->setString("Hellp");  // laid out, not drawn yet
    CCFontBackend::purge();     // faces closed under the label
    // Drawing has to open the font again after the purge and still give the same ink. The size
    // measured before the purge must hold too.
    EXPECT_EQ(expected, inkOf(label->getBitmap()).count);
    EXPECT_FLOAT_EQ(static_cast<float>(RefFont(kDejaVu, 24).widthPx("Hellp")), label->getContentSize().width);
}

}  // namespace
