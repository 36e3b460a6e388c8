// The tiled map stand-in: sizes from a TMX root, malformed maps (none and
// one log line each).
#include "engine/tilemap/CCTMXTiledMap.h"
#include "tests/engine/particles/ParticleFixture.h"

using namespace engine;

namespace {

class TiledMapTest : public particle_test::ParticleFixture {};

// Puts the given attributes on the map root; the tileset and layer inside stay fixed. The layer is
// 10 by 8 whatever the root says, so a size taken from it would show up in tests that pass other
// numbers.
std::string tmxRoot(const std::string& attributes) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" " + attributes +
           ">\n <tileset firstgid=\"1\" name=\"ground\" tilewidth=\"32\" tileheight=\"16\"/>\n"
           " <layer name=\"base\" width=\"10\" height=\"8\"><data encoding=\"base64\">AAAA</data></layer>\n</map>\n";
}

}  // namespace

TEST_F(TiledMapTest, TheRootGivesMapTileAndContentSizes) {
    std::string path = dir.write(
        "maps/town.tmx", tmxRoot("orientation=\"isometric\" width=\"10\" height=\"8\" tilewidth=\"32\" tileheight=\"16\""));
    CCTMXTiledMap* map = CCTMXTiledMap::create(path.c_str());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getMapSize(), CCSize(10, 8));
    EXPECT_EQ(map->getTileSize(), CCSize(32, 16));
    // 10 columns of 32 and 8 rows of 16 give 320 by 128: the plain product, for an isometric map
    // too.
    EXPECT_EQ(map->getContentSize(), CCSize(320, 128));
    EXPECT_EQ(map->getMapOrientation(), CCTMXOrientationIso);
    EXPECT_EQ(map->getResourcePath(), dir.path() + "/maps/");
    EXPECT_EQ(map->getChildrenCount(), 0u);  // no tiles are built

    // No orientation is given, so orthogonal is the default. The sizes differ from the fixed layer
    // and tileset: 3 * 5 = 15 and 2 * 7 = 14.
    CCTMXTiledMap* fromText =
        CCTMXTiledMap::createWithXML(tmxRoot("width=\"3\" height=\"2\" tilewidth=\"5\" tileheight=\"7\"").c_str(), "");
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(fromText->getContentSize(), CCSize(15, 14));
    EXPECT_EQ(fromText->getMapOrientation(), CCTMXOrientationOrtho);
}

TEST_F(TiledMapTest, MalformedMapsGiveNoneAndOneLogLine) {
    // Ends in a space so that a case can append its own width and height.
    const std::string all = "tilewidth=\"32\" tileheight=\"32\" ";
    struct Case {
        const char* name;
        std::string content;  // empty: no file
    };
    // A bad number must fail as a whole: "12abc" is not read as 12. The last content is one space,
    // because an empty string here means that no file is written.
    const Case cases[] = {
        {"missing.tmx", ""},
        {"not_xml.tmx", "<map width=\"3\""},
        {"wrong_root.tmx", "<?xml version=\"1.0\"?><tileset width=\"3\" height=\"3\"/>"},
        {"no_width.tmx", tmxRoot(all + "height=\"4\"")},
        {"zero.tmx", tmxRoot(all + "width=\"0\" height=\"4\"")},
        {"negative.tmx", tmxRoot(all + "width=\"-5\" height=\"4\"")},
        {"trailing.tmx", tmxRoot(all + "width=\"12abc\" height=\"4\"")},
        {"too_wide.tmx", tmxRoot(all + "width=\"100001\" height=\"4\"")},
        {"overflow.tmx", tmxRoot(all + "width=\"99999999999999999999\" height=\"4\"")},
        {"big_tile.tmx", tmxRoot("width=\"3\" height=\"3\" tilewidth=\"5000\" tileheight=\"32\"")},
        {"empty.tmx", " "},
    };
    LogCapture::start();
    LogCapture::setEcho(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.content.empty() ? dir.path() + "/" + c.name : dir.write(c.name, c.content);
        // Drops the lines of the previous case, so the count of one below belongs to this case
        // alone.
        LogCapture::clear();
        EXPECT_EQ(CCTMXTiledMap::create(path.c_str()), nullptr);
        std::vector<LogLine> lines = LogCapture::lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].text.find(c.name), std::string::npos) << lines[0].text;
    }
}
