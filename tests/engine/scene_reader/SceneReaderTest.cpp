// The engine scene reader: scene files into node trees with components, the
// node keys, the listener, the bounds on bad files (one log line each).
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/base/CCLog.h"
#include "engine/components/CCComAttribute.h"
#include "engine/components/CCComAudio.h"
#include "engine/components/CCComRender.h"
#include "engine/components/CCComponentFactory.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/scene/CCSprite.h"
#include "engine/scene_reader/CCSSceneReader.h"
#include "engine/tilemap/CCTMXTiledMap.h"
#include "tests/engine/particles/ParticleFixture.h"

using namespace engine;

namespace {

// Each test gets its asset files and a quiet log capture. The reader is a shared object, so a
// listener set in one test would reach the next if TearDown did not purge it.
class SceneReaderTest : public particle_test::ParticleFixture {
protected:
    void SetUp() override {
        ParticleFixture::SetUp();
        dir.write("hero.png", particle_test::solidPng(6, 4, 0, 255, 0));
        dir.write("town.tmx", "<map width=\"4\" height=\"2\" tilewidth=\"8\" tileheight=\"8\"/>");
        writeParticles("fire.plist", {{"duration", particle_test::real(-1)}});
        LogCapture::start();
        LogCapture::setEcho(false);
    }
    void TearDown() override {
        LogCapture::setEcho(true);
        // The reader and the factory go before the base fixture takes down what it set up.
        CCSSceneReader::purgeSceneReader();
        CCComponentFactory::destroyInstance();
        ParticleFixture::TearDown();
    }
    std::string path(const std::string& name) { return dir.path() + "/" + name; }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    static int linesWith(const std::string& text) {
        int n = 0;
        for (const LogLine& l : LogCapture::lines())
            if (l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    // Writes the JSON and loads it by full path. A listener has to be set on the shared reader
    // before this call, as components are reported during the load.
    CCNode* read(const std::string& name, const std::string& json) {
        dir.write(name, json);
        return CCSSceneReader::sharedSceneReader()->createNodeWithSceneFile(path(name).c_str());
    }
};

// A bare key and value without outer braces, to be spliced into a component object. The path goes
// in unescaped, so it must hold no quotes or backslashes.
std::string fileData(const std::string& p) { return "\"fileData\": {\"path\": \"" + p + "\", \"resourceType\": 0}"; }

TEST_F(SceneReaderTest, BuildsTheTreeWithNodeKeysAndComponentsOfEachKind) {
    // The raw string is closed and reopened around each fileData call, because the asset paths are
    // known only at run time. The two children give "visible" once as a boolean and once as the
    // number 0; both must hide the node.
    const std::string sceneJson = R"({"classname": "CCNode", "tag": 5,
      "components": [{"classname": "CCComAttribute", "name": "stats", "attributes": {"hp": 3}}],
      "gameobjects": [
        {"classname": "CCNode", "tag": 10, "x": 120, "y": 80, "scalex": 2, "scaley": 0.5, "rotation": 30,
         "zorder": 4, "visible": false,
         "components": [{"classname": "CCSprite", "name": "hero", )" + fileData(path("hero.png")) + R"(},
                        {"classname": "CCParticleSystemQuad", "name": "fire", )" + fileData(path("fire.plist")) + R"(}]},
        {"classname": "CCNode", "tag": 11, "visible": 0,
         "components": [{"classname": "CCTMXTiledMap", "name": "map", )" + fileData(path("town.tmx")) + R"(},
                        {"classname": "CCBackgroundAudio", "name": "music", "fileData": {"path": "a.ogg"}, "loop": true}]}
      ]})";
    std::vector<std::string> heard;
    // The listener receives the component together with its JSON element, so the class name from
    // the file can be paired with the name the component ended up with.
    CCSSceneReader::sharedSceneReader()->setListener([&](CCComponent* c, const rapidjson::Value& element) {
        heard.push_back(std::string(element["classname"].GetString()) + "=" + (c ? c->getName() : "null"));
    });
    CCNode* root = read("scene.json", sceneJson);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(5, root->getTag());
    // Both children must be there before they are looked up by tag; the ASSERT forms stop the test
    // before a null pointer is used.
    ASSERT_EQ(2u, root->getChildrenCount());
    CCNode* first = root->getChildByTag(10);
    CCNode* second = root->getChildByTag(11);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(CCPoint(120, 80), first->getPosition());
    EXPECT_FLOAT_EQ(2.0f, first->getScaleX());
    EXPECT_FLOAT_EQ(0.5f, first->getScaleY());
    EXPECT_FLOAT_EQ(30.0f, first->getRotation());
    EXPECT_EQ(4, first->getZOrder());
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());

    auto* stats = dynamic_cast<CCComAttribute*>(root->getComponent("stats"));
    ASSERT_NE(nullptr, stats);
    EXPECT_EQ(3, stats->getInt("hp"));
    auto* hero = dynamic_cast<CCComRender*>(first->getComponent("hero"));
    ASSERT_NE(nullptr, hero);
    // Sprites, particle systems and maps are not components themselves: a render component carries
    // the node under the name from the file.
    EXPECT_NE(nullptr, dynamic_cast<CCSprite*>(hero->getNode()));
    auto* fire = dynamic_cast<CCComRender*>(first->getComponent("fire"));
    ASSERT_NE(nullptr, fire);
    EXPECT_NE(nullptr, dynamic_cast<CCParticleSystemQuad*>(fire->getNode()));
    auto* map = dynamic_cast<CCComRender*>(second->getComponent("map"));
    ASSERT_NE(nullptr, map);
    auto* tiled = dynamic_cast<CCTMXTiledMap*>(map->getNode());
    ASSERT_NE(nullptr, tiled);
    // 4 x 2 tiles of 8 x 8 points: 4 * 8 = 32 wide and 2 * 8 = 16 high.
    EXPECT_EQ(CCSize(32, 16), tiled->getContentSize());
    auto* music = dynamic_cast<CCComAudio*>(second->getComponent("music"));
    ASSERT_NE(nullptr, music);
    EXPECT_TRUE(music->isBackgroundMusic());
    EXPECT_TRUE(music->isLoop());

    // The root's component is reported before those of its children, and the children follow in
    // file order.
    EXPECT_EQ((std::vector<std::string>{"CCComAttribute=stats", "CCSprite=hero", "CCParticleSystemQuad=fire",
                                        "CCTMXTiledMap=map", "CCBackgroundAudio=music"}),
              heard);
    // Entering the tree adds each render component's node to its owner.
    scene->addChild(root);
    // The sprite and the map are now children of the object whose component carries them, not of
    // the root.
    EXPECT_EQ(first, hero->getNode()->getParent());
    EXPECT_EQ(second, tiled->getParent());
}

TEST_F(SceneReaderTest, ComponentsThatAreNotMadeAreLoggedAndSkipped) {
    std::vector<std::string> heard;
    CCSSceneReader::sharedSceneReader()->setListener([&](CCComponent* c, const rapidjson::Value&) {
        heard.push_back(c ? c->getName() : "null");
    });
    CCNode* root = read("scene.json", R"({"classname": "CCNode", "components": [
        {"classname": "CCWhatever", "name": "x"},
        {"classname": "CCSprite", "name": "gone", "fileData": {"path": "missing.png", "resourceType": 0}},
        {"name": "noclass"},
        {"classname": "CCComAttribute", "name": "kept"},
        7,
        {"classname": "CCComAttribute", "name": "afterTheEnd"}]})");
    ASSERT_NE(nullptr, root);
    // The unknown class, the missing image and the entry without a class name each reach the
    // listener as null. The 7 then ends the list, so the last entry is neither made nor reported:
    // four calls for six entries.
    EXPECT_EQ((std::vector<std::string>{"null", "null", "null", "kept"}), heard);
    EXPECT_NE(nullptr, root->getComponent("kept"));
    EXPECT_EQ(nullptr, root->getComponent("afterTheEnd"));  // the list ends at the first non-object
    EXPECT_EQ(1, linesWith("component CCWhatever not made"));
    EXPECT_EQ(1, linesWith("component CCSprite not made"));
    // With no class name to print, the log line carries this fixed text instead.
    EXPECT_EQ(1, linesWith("component (no class name) not made"));
}

TEST_F(SceneReaderTest, GameObjectsStopAtTheFirstNonObjectAndIgnoreOtherKinds) {
    // "components" is an object here instead of an array; the node is still built. Tag 2 is passed
    // over for its class and the null ends the list before tag 4, which leaves tags 1 and 3.
    CCNode* root = read("scene.json", R"({"classname": "CCNode", "components": {"classname": "CCComAttribute"},
        "gameobjects": [{"classname": "CCNode", "tag": 1}, {"classname": "CCSprite", "tag": 2},
                        {"classname": "CCNode", "tag": 3}, null, {"classname": "CCNode", "tag": 4}]})");
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(2u, root->getChildrenCount());
    EXPECT_NE(nullptr, root->getChildByTag(1));
    EXPECT_NE(nullptr, root->getChildByTag(3));
    EXPECT_EQ(nullptr, root->getChildByTag(4));
}

TEST_F(SceneReaderTest, AMalformedFileGivesNullAndOneLogLine) {
    struct Case {
        const char* what;
        std::string text;  // null: no file
        // Tells the missing file from the empty one, as both have an empty text.
        bool write;
    };
    // The last case is well-formed JSON under a known key, so only its 5000 nested arrays can make
    // the load fail.
    const std::vector<Case> cases = {
        {"missing", "", false},
        {"empty", "", true},
        {"not json", "{\"classname\": \"CCNode\",", true},
        {"an array at the top", "[{\"classname\": \"CCNode\"}]", true},
        {"no class name", "{\"tag\": 1}", true},
        {"another class", "{\"classname\": \"CCSprite\"}", true},
        {"class name of the wrong type", "{\"classname\": 7}", true},
        {"nested too deep", "{\"classname\": \"CCNode\", \"x\": " + std::string(5000, '[') + std::string(5000, ']') + "}",
         true},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Cleared for each case, so the count of one below covers this file alone.
        LogCapture::clear();
        // A name per case, bad0.json to bad7.json, so the missing file is really absent and no
        // case reads another's text.
        const std::string name = "bad" + std::to_string(i++) + ".json";
        if (c.write) dir.write(name, c.text);
        CCNode* node = CCSSceneReader::sharedSceneReader()->createNodeWithSceneFile(path(name).c_str());
        EXPECT_EQ(nullptr, node) << c.what;
        EXPECT_EQ(1u, LogCapture::lines().size()) << c.what;
        // Together with the count above, this shows that the single line is the reader's own and
        // names the full path.
        EXPECT_EQ(1, linesWith("CCSSceneReader: scene [" + path(name) + "] not read: ")) << c.what;
    }
    // A null name is refused as well; only the result is checked here, not the log.
    EXPECT_EQ(nullptr, CCSSceneReader::sharedSceneReader()->createNodeWithSceneFile(nullptr));
}

TEST_F(SceneReaderTest, ObjectsDeeperThanTheBoundAreSkipped) {
    // With a bound of 256 this makes 296 nested levels around one innermost object. Each level
    // opens an object and an array, about 593 deep in JSON terms, which the parser must still
    // accept for the object bound to be reached.
    const int levels = CCSSceneReader::kMaxObjectDepth + 40;
    std::string json;
    for (int i = 0; i < levels; ++i) json += "{\"classname\": \"CCNode\", \"gameobjects\": [";
    json += "{\"classname\": \"CCNode\"}";
    for (int i = 0; i < levels; ++i) json += "]}";
    CCNode* root = read("deep.json", json);
    ASSERT_NE(nullptr, root);
    // Steps from the root along the first child. The root is at depth 0, so a result of 256 means
    // 257 nodes in the chain.
    int depth = 0;
    for (CCNode* n = root; n->getChildrenCount(); n = n->getChildren()[0]) ++depth;
    EXPECT_EQ(CCSSceneReader::kMaxObjectDepth, depth);
    // One line although 40 nested objects are dropped: the first one past the bound is skipped
    // with all it contains.
    EXPECT_EQ(1, linesWith("objects deeper than 256 skipped"));
}

TEST_F(SceneReaderTest, PurgeDropsTheReaderAndItsListener) {
    CCSSceneReader::sharedSceneReader()->setListener([](CCComponent*, const rapidjson::Value&) {});
    EXPECT_TRUE(CCSSceneReader::sharedSceneReader()->hasListener());
    CCSSceneReader::purgeSceneReader();
    // Asking again after the purge yields a reader without the listener. The tests fetch the
    // reader anew for each use, since a pointer kept across a purge would be stale.
    EXPECT_FALSE(CCSSceneReader::sharedSceneReader()->hasListener());
}

}  // namespace
