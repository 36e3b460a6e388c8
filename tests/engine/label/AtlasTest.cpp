// Atlas labels: per-character cells of a char map PNG written here, content
// size, characters outside the map, and item sizes refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/label/CCLabelAtlas.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/engine/image/ImageWriters.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// Writes a small char map into a temporary directory and puts its folder on the search paths, so
// the tests can refer to it by bare file name.
class AtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::start();
        LogCapture::setEcho(false);
        // A 40 x 30 map: 4 columns and 2 rows of 10 x 15 cells, '0'..'7'.
        std::vector<unsigned char> pixels(40 * 30 * 4, 255);
        // The full path is kept so that a test can check what the bare name was resolved to.
        mapPath = dir.write("res/digits.png", vorn_test::encodePng8(40, 30, 4, pixels.data()));
        CCFileUtils::sharedFileUtils()->addSearchPath(dir.path() + "/res");
    }
    void TearDown() override {
        PoolManager::drainBottom();
        CCFileUtils::purgeFileUtils();
        LogCapture::stop();
    }
    vorn_test::TempDir dir;
    std::string mapPath;
};

TEST_F(AtlasTest, EachCharacterGetsItsCellOfTheMap) {
    CCLabelAtlas* label = CCLabelAtlas::create("5072", "digits.png", 10, 15, '0');
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(mapPath, label->getCharMapPath());
    EXPECT_EQ("digits.png", label->getCharMapFile());
    EXPECT_EQ(40, label->getCharMapWidth());
    EXPECT_EQ(30, label->getCharMapHeight());
    EXPECT_EQ(10u, label->getItemWidth());
    EXPECT_EQ(15u, label->getItemHeight());
    EXPECT_EQ(static_cast<unsigned int>('0'), label->getStartCharMap());
    // Cells are numbered from the start character, row by row. '7' is 7 past '0': 7 % 4 gives
    // column 3, so x 30, and 7 / 4 gives row 1, so y 15.
    struct Cell {
        float rx, ry;
    } expected[] = {{10, 15}, {0, 0}, {30, 15}, {20, 0}};  // 5: col 1 row 1; 0; 7: col 3 row 1; 2
    const auto& glyphs = label->getGlyphs();
    ASSERT_EQ(4u, glyphs.size());
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(glyphs[i].inMap);
        EXPECT_FLOAT_EQ(expected[i].rx, glyphs[i].rect.origin.x);
        EXPECT_FLOAT_EQ(expected[i].ry, glyphs[i].rect.origin.y);
        EXPECT_TRUE(glyphs[i].rect.size == CCSize(10, 15));
        // On the label the characters stand one item width apart, whatever cell they take from the
        // map.
        EXPECT_FLOAT_EQ(10.0f * i, glyphs[i].position.x);
        EXPECT_FLOAT_EQ(0, glyphs[i].position.y);
    }
    EXPECT_TRUE(label->getContentSize() == CCSize(40, 15));
}

TEST_F(AtlasTest, CharactersOutsideTheMapKeepAnEmptyCell) {
    // '/' is the code just before '0', '8' and '9' are offsets 8 and 9 where the map ends at 7,
    // and the space lies far below '0'.
    CCLabelAtlas* label = CCLabelAtlas::create("/89 1", "digits.png", 10, 15, '0');
    const auto& glyphs = label->getGlyphs();
    ASSERT_EQ(5u, glyphs.size());
    EXPECT_FALSE(glyphs[0].inMap);  // below the start character
    EXPECT_FALSE(glyphs[1].inMap);  // '8': beyond the 8 cells
    EXPECT_FALSE(glyphs[2].inMap);
    EXPECT_FALSE(glyphs[3].inMap);
    EXPECT_TRUE(glyphs[4].inMap);
    // The four characters without a cell still take up 10 each, so '1' starts at 40 and the label
    // is 50 wide.
    EXPECT_FLOAT_EQ(40, glyphs[4].position.x);
    EXPECT_TRUE(label->getContentSize() == CCSize(50, 15));
    EXPECT_TRUE(LogCapture::contains("is not in char map digits.png"));
    // Empty text has no width but keeps the height of one item.
    label->setString("");
    EXPECT_TRUE(label->getGlyphs().empty());
    EXPECT_TRUE(label->getContentSize() == CCSize(0, 15));
}

TEST_F(AtlasTest, MapSizeFromElsewhereAndRefusedItemSizes) {
    // An unreadable map does not stop creation. The text is still measured as 2 x 8 by 8, but no
    // character has a cell until a map size is known.
    CCLabelAtlas* label = CCLabelAtlas::create("12", "missing.png", 8, 8, '0');
    ASSERT_NE(nullptr, label);
    EXPECT_TRUE(LogCapture::contains("char map missing.png cannot be read"));
    EXPECT_FALSE(label->getGlyphs()[0].inMap);
    EXPECT_TRUE(label->getContentSize() == CCSize(16, 8));
    // Setting the size recomputes the existing glyphs without a new setString: '2' is offset 2, so
    // with two columns it falls in column 0, row 1, at (0, 8).
    label->setCharMapSize(16, 16);  // 2 x 2 cells: '0'..'3'
    ASSERT_TRUE(label->getGlyphs()[1].inMap);
    EXPECT_FLOAT_EQ(0, label->getGlyphs()[1].rect.origin.x);
    EXPECT_FLOAT_EQ(8, label->getGlyphs()[1].rect.origin.y);
    // A zero item width or height is refused with null, even though the map itself can be read.
    EXPECT_EQ(nullptr, CCLabelAtlas::create("1", "digits.png", 0, 15, '0'));
    EXPECT_EQ(nullptr, CCLabelAtlas::create("1", "digits.png", 10, 0, '0'));
    // With no map and no item size, text is accepted but measures nothing.
    CCLabelAtlas* empty = CCLabelAtlas::create();
    ASSERT_NE(nullptr, empty);
    empty->setString("abc");
    EXPECT_TRUE(empty->getContentSize() == CCSize(0, 0));
}

}  // namespace
