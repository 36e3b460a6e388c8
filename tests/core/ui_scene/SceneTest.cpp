// The UI scene from Lua through the real host: scene files with every kind
// of component, the component table by kind and name, UI layers added,
// stretched, detached, re-attached and removed, asynchronous progress, and
// scene files that cannot be used.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "core/anim/CCArmatureEx.h"
#include "core/ui/CCSModelLayer.h"
#include "core/ui/CCSUIScene.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "engine/scene/CCSprite.h"
#include "engine/script/LuaGlue.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/core/armature/ArmatureExFixture.h"
#include "tests/engine/particles/ParticleFixture.h"
#include "tests/support/ScriptRefs.h"

using namespace engine;

namespace {

// Both ui/hud.json and ui/bar.json use this layout, so the numbers in the stretching test rest on
// it: size 400 × 300 and anchor (0.5, 0.25). A change here changes those expected positions.
const char* kSceneLayout = R"({
 "version": "0.3.0.0", "designWidth": 960, "designHeight": 640,
 "widgetTree": {"classname": "Panel", "options": {"name": "root", "width": 400, "height": 300,
   "anchorPointX": 0.5, "anchorPointY": 0.25}}
})";

// The strings are pasted into the JSON without escaping, so arguments must not contain quotes or
// backslashes.
std::string sceneComponent(const std::string& cls, const std::string& name, const std::string& path) {
    return "{\"classname\": \"" + cls + "\", \"name\": \"" + name + "\", \"fileData\": {\"path\": \"" + path +
           "\", \"resourceType\": 0}}";
}

// Every kind of component: a sprite, a tiled map, a particle system, an
// armature, a GUI layout, an effect, background music and an attribute.
std::string townScene() {
    // The attribute sits on the root node and the other components on the children tagged 1 and 2.
    // The tests look nodes up by these tags and components by these names, so both have to stay in
    // step with them.
    return R"({"classname": "CCNode", "components": [{"classname": "CCComAttribute", "name": "stats"}],
      "gameobjects": [
        {"classname": "CCNode", "tag": 1, "components": [)" +
           sceneComponent("CCSprite", "hero", "img/hero.png") + "," +
           sceneComponent("CCTMXTiledMap", "map", "maps/town.tmx") + "," +
           sceneComponent("CCParticleSystemQuad", "fire", "fx/fire.plist") + R"(]},
        {"classname": "CCNode", "tag": 2, "components": [
           {"classname": "CCArmature", "name": "knight", "selectedactionname": "walk",
            "fileData": {"path": "arm/hero.json", "resourceType": 0}},)" +
           sceneComponent("GUIComponent", "hud", "ui/hud.json") + R"(,
           {"classname": "CCComAudio", "name": "click", "fileData": {"path": "a/click.ogg"}},
           {"classname": "CCBackgroundAudio", "name": "music", "fileData": {"path": "a/town.ogg"}, "loop": true}]}
      ]})";
}

// The hero armature file with the entry the scene reader names it by.
std::string heroSceneArmature() {
    std::string json = vorn_test::heroJson();
    // The entry goes right behind the first brace and ends in a comma because the members of
    // heroJson() follow it. That text must therefore be an object with at least one member.
    json.insert(json.find('{') + 1, "\"armature_data\": [{\"name\": \"hero\"}],");
    return json;
}

std::vector<vorn_test::ScriptHost::File> sceneFiles() {
    std::vector<vorn_test::ScriptHost::File> files = vorn_test::heroFiles();
    // The first fixture file has to be a Lua script: this line is appended to it and gives the
    // scripts the global table that the malformed-file test later expects to be empty.
    files[0].second += "log = {}\n";
    // Replaces the armature file in place by its path. If the fixture stored it under another
    // path, nothing would be replaced and no error would show here.
    for (auto& f : files)
        if (f.first == "arm/hero.json") f.second = heroSceneArmature();
    files.push_back({"scenes/town.json", townScene()});
    files.push_back({"img/hero.png", vorn_test::rgbaPng(6, 4, 3)});
    files.push_back({"img/flag.png", vorn_test::rgbaPng(4, 4, 5)});
    files.push_back({"maps/town.tmx", "<map width=\"4\" height=\"2\" tilewidth=\"8\" tileheight=\"8\"/>"});
    files.push_back({"fx/spark.png", vorn_test::rgbaPng(8, 8, 4)});
    // The plist names its texture without a folder; the image is registered beside it as
    // fx/spark.png.
    files.push_back({"fx/fire.plist", particle_test::particlePlist({{"maxParticles", particle_test::integer(20)},
                                                                   {"textureFileName", particle_test::text("spark.png")},
                                                                   {"duration", particle_test::real(-1)}})});
    files.push_back({"ui/hud.json", kSceneLayout});
    files.push_back({"ui/bar.json", kSceneLayout});
    return files;
}

// The host is a member, so it is built before the constructor body runs and destroyed after the
// destructor body. Log capture therefore covers the test itself but neither the building nor the
// teardown of the host.
class SceneTest : public ::testing::Test {
protected:
    SceneTest() : host(sceneFiles()) {
        LogCapture::start();
        // Captured lines are echoed when the environment variable exists, whatever its value, even
        // an empty one.
        LogCapture::setEcho(getenv("VORN_TEST_ECHO") != nullptr);
    }
    ~SceneTest() override {
        // The echo setting is static state that outlives the fixture, so it is switched back on
        // for whatever runs next.
        LogCapture::setEcho(true);
        LogCapture::stop();
    }
    // A script error makes host.run return a non-empty text. The fatal assertion leaves just this
    // helper, so the calling test still goes on with its next line.
    void lua(const std::string& code) { ASSERT_EQ("", host.run(code)) << code; }
    std::string eval(const std::string& e) { return host.eval(e); }
    template <class T>
    T* global(const char* name) {
        // Reads the native object behind a Lua global and pops the value again to keep the Lua
        // stack level. The cast is unchecked, so T must be the real type, and the pointer carries
        // no ownership: it is good just as long as something else holds the object.
        lua_getglobal(host.L(), name);
        T* t = static_cast<T*>(toluaNativePointer(host.L(), -1));
        lua_pop(host.L(), 1);
        return t;
    }
    // Counts matching lines, not occurrences: a line that holds the text twice counts once.
    static int linesWith(const std::string& text) {
        int n = 0;
        for (const LogLine& l : LogCapture::lines())
            if (l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    // Writes a file under res/ and returns its full path.
    std::string writeRes(const std::string& relative, const std::string& content) {
        const std::string full = host.resDir() + "/" + relative;
        // A non-fatal check, since a fatal one needs a function returning void. After a failed
        // write the path is still returned and the test carries on.
        EXPECT_TRUE(CCFileUtils::sharedFileUtils()->writeFile(full, content));
        return full;
    }
    // Waits for the decodes in flight, then runs a frame so their results can be handed over. The
    // rounds repeat because a completed load may start another one; ten is a fixed bound, not a
    // wait until nothing is left.
    void deliver() {
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(CCTextureCache::sharedTextureCache()->waitForPendingDecodes());
            host.step();
        }
    }

    vorn_test::ScriptHost host;
};

TEST_F(SceneTest, ASceneFileGivesEachComponentByItsKind) {
    lua(R"(
        s = CCSUIScene:create('scenes/town.json')
        CCDirector:sharedDirector():replaceScene(s)
        r = {}
        local function kind(x) return x and tolua.type(x) or 'nil' end
        r[#r + 1] = kind(s:getSpriteComponent('hero'))
        r[#r + 1] = kind(s:getTiledmapComponent('map'))
        r[#r + 1] = kind(s:getParticleComponent('fire'))
        r[#r + 1] = kind(s:getArmatureComponent('knight'))
        r[#r + 1] = kind(s:getUILayerComponent('hud'))
        r[#r + 1] = kind(s:getAudioComponent('click'))
        r[#r + 1] = kind(s:getBackAudioComponent('music'))
        -- the attribute component is on its node but not in the table
        r[#r + 1] = kind(s:getAttributeComponent('stats'))
        r[#r + 1] = kind(s:getComponent(SCENE_COMPONENT_ATTRIBUTE, 'stats'))
        -- typed getters check the kind
        r[#r + 1] = kind(s:getSpriteComponent('map'))
        r[#r + 1] = kind(s:getAudioComponent('music'))
        r[#r + 1] = kind(s:getComponentNode(SCENE_COMPONENT_AUDIO, 'click'))
        r[#r + 1] = tostring(s:getComponent(SCENE_COMPONENT_CCSPRITE, 'hero') ~= nil)
    )");
    // Seven typed lookups succeed, then come two nils for the attribute and three more: 'map' is
    // no sprite, 'music' is background audio rather than audio, and 'click' has an entry but no
    // node. The last value shows that the generic getter finds the sprite.
    EXPECT_EQ("CCSprite|CCTMXTiledMap|CCParticleSystemQuad|CCArmatureEx|CCSNormalLayer|CCComAudio|CCComAudio|nil|nil|"
              "nil|nil|nil|true",
              eval("table.concat(r, '|')"));
    // replaceScene takes effect with the frame, and the parent checks below need the scene to have
    // been entered.
    host.step();
    auto* scene = global<CCSUIScene>("s");
    ASSERT_NE(nullptr, scene);
    CCNode* root = scene->getRootNode();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(root, scene->getChildByTag(CCSUIScene::kRootTag));
    EXPECT_EQ(CCSUIScene::kRootZOrder, root->getZOrder());
    EXPECT_NE(nullptr, root->getComponent("stats"));
    // Entered: each render component's node is a child of its game object.
    CCNode* first = root->getChildByTag(1);
    CCNode* second = root->getChildByTag(2);
    // Without this guard a missing game object would compare equal to a component node without a
    // parent, and the checks below would pass on two nulls.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first, scene->getSpriteComponent("hero")->getParent());
    EXPECT_EQ(first, scene->getParticleComponent("fire")->getParent());
    EXPECT_EQ(second, scene->getArmatureComponent("knight")->getParent());
    EXPECT_EQ(second, scene->getUILayerComponent("hud")->getParent());
    // The movement comes from selectedactionname in the scene file; no script started it.
    EXPECT_EQ("walk", scene->getArmatureComponent("knight")->getCurrentMovementID());
    // The layout was adapted to the screen.
    EXPECT_EQ(CCSize(960, 640), scene->getUILayerComponent("hud")->getSize());
}

TEST_F(SceneTest, ReadersAndNonRenderComponentsFromScripts) {
    lua(R"(
        r = {}
        local node = CCSSceneReader:sharedSceneReader():createNodeWithSceneFile('scenes/town.json')
        r[#r + 1] = tostring(node ~= nil) .. ' ' .. node:getChildrenCount()
        r[#r + 1] = tostring(CCSSceneReaderEx:sharedSceneReaderEx() ~= nil)
        CCSSceneReaderEx:purgeSceneReaderEx()
        s = CCSUIScene:create('scenes/town.json')
        CCDirector:sharedDirector():replaceScene(s)
    )");
    // The sprite's node joins its game object when the scene enters, and removing a render
    // component succeeds just while it is attached, so this frame must come before the removals.
    host.step();
    lua(R"(
        -- an audio component leaves its owner by name; the entry goes
        r[#r + 1] = tostring(s:removeComponent(SCENE_COMPONENT_AUDIO, 'click'))
        r[#r + 1] = tostring(s:getAudioComponent('click'))
        r[#r + 1] = tostring(s:removeComponent(SCENE_COMPONENT_AUDIO, 'click'))
        -- detach and attach only apply to render components
        r[#r + 1] = tostring(s:detachComponent(SCENE_COMPONENT_BACKAUDIO, 'music'))
        r[#r + 1] = tostring(s:attachComponent(SCENE_COMPONENT_BACKAUDIO, 'music', scene))
        -- a sprite component detaches from its game object and its sprite leaves it
        local sprite = s:getSpriteComponent('hero')
        r[#r + 1] = tostring(s:removeComponent(SCENE_COMPONENT_CCSPRITE, 'hero'))
        r[#r + 1] = tostring(s:getSpriteComponent('hero'))
    )");
    // The first entry is the node built by the plain reader with its two game objects. Removing
    // 'click' gives true, then nil from the getter, then false on the second try. Detaching and
    // attaching the music both give false, and the sprite's removal gives true and leaves nil.
    EXPECT_EQ("true 2|true|true|nil|false|false|false|true|nil", eval("table.concat(r, '|')"));
}

TEST_F(SceneTest, KindsOutsideTheTableGiveNullOrFalse) {
    lua(R"(
        s = CCSUIScene:create()
        r = {}
        r[#r + 1] = tostring(s:getComponent(0, 'x'))  -- nothing added yet
        s:addUILayerComponent('hud', 'ui/hud.json', false, true)
        for _, k in ipairs({-1, 8, 99, -2147483648}) do
            r[#r + 1] = tostring(s:getComponent(k, 'hud')) .. ',' .. tostring(s:getComponentNode(k, 'hud')) .. ',' ..
                tostring(s:removeComponent(k, 'hud')) .. ',' .. tostring(s:detachComponent(k, 'hud')) .. ',' ..
                tostring(s:attachComponent(k, 'hud', scene))
        end
        r[#r + 1] = tostring(s:getUILayerComponent('hud') ~= nil)
    )");
    // After the lookup in an empty table come four groups, one per kind outside the range, down to
    // the smallest 32-bit integer. Lookups answer nil and operations answer false. The final true
    // shows that none of these calls disturbed the real 'hud' entry.
    EXPECT_EQ("nil|nil,nil,false,false,false|nil,nil,false,false,false|nil,nil,false,false,false|"
              "nil,nil,false,false,false|true",
              eval("table.concat(r, '|')"));
}

TEST_F(SceneTest, UILayersDetachReattachAndRemove) {
    lua(R"(
        s = CCSUIScene:create()
        r = {}
        hud = s:addUILayerComponent('hud', 'ui/hud.json', false, true)
        r[#r + 1] = tostring(hud ~= nil)
        r[#r + 1] = tostring(s:addUILayerComponent('x', nil, false))
        r[#r + 1] = tostring(s:addUILayerComponent('x', '', false, false))
        -- never entered: not attached, so it cannot be removed; the entry stays
        r[#r + 1] = tostring(s:removeComponent(SCENE_COMPONENT_GUI, 'hud'))
        r[#r + 1] = tostring(s:getUILayerComponent('hud') == hud)
    )");
    // A nil path answers false while an empty path answers nil, so scripts that test the result
    // should test for truth rather than compare with nil.
    EXPECT_EQ("true|false|nil|false|true", eval("table.concat(r, '|')"));
    lua(R"(
        CCDirector:sharedDirector():replaceScene(s)
    )");
    // Entering the scene attaches the layer to its owner, which here is the scene itself. The
    // first check of the next script depends on it.
    host.step();
    lua(R"(
        r = {}
        other = CCNode:create()
        s:addChild(other)
        r[#r + 1] = tostring(hud:getParent() == s)
        r[#r + 1] = tostring(s:attachComponent(SCENE_COMPONENT_GUI, 'hud', s))     -- its owner: nothing changes
        r[#r + 1] = tostring(hud:getParent() == s)
        r[#r + 1] = tostring(s:attachComponent(SCENE_COMPONENT_GUI, 'hud', other)) -- moves the layer
        r[#r + 1] = tostring(hud:getParent() == other)
        r[#r + 1] = tostring(s:detachComponent(SCENE_COMPONENT_GUI, 'hud'))
        r[#r + 1] = tostring(hud:getParent())
        r[#r + 1] = tostring(s:detachComponent(SCENE_COMPONENT_GUI, 'hud'))        -- not attached any more
        r[#r + 1] = tostring(s:attachComponent(SCENE_COMPONENT_GUI, 'hud', other))
        r[#r + 1] = tostring(s:removeComponent(SCENE_COMPONENT_GUI, 'hud'))
        r[#r + 1] = tostring(s:getUILayerComponent('hud'))
        r[#r + 1] = tostring(hud:getParent())
    )");
    // Detaching clears the parent but keeps the entry, which is why the layer can be attached
    // again by name after the failed second detach. Removing clears both, so the getter and the
    // parent are nil at the end.
    EXPECT_EQ("true|true|true|true|true|true|nil|false|true|true|nil|nil", eval("table.concat(r, '|')"));
}

TEST_F(SceneTest, StretchingClampsHeightsAndFindsLayersByName) {
    lua(R"(
        s = CCSUIScene:create()
        main = s:addUILayerComponent('main', 'ui/hud.json', false, false)
        bar = s:addUILayerComponent('bar', 'ui/bar.json', false, false)
        function geometry(layer)
            local size, p = layer:getSize(), layer:getPosition()
            return string.format('%g %g %g %g', size.width, size.height, p.x, p.y)
        end
    )");
    // Root anchor (0.5, 0.25) in a 960 × 640 window.
    struct Case {
        const char* call;
        // Width, height, x and y as %g prints them, so with six significant digits; very large
        // values are compared rounded.
        const char* geometry;
    };
    // The position is that of the anchor: x = 0.5 × 960 = 480 and y = bottom + 0.25 × height.
    // Offsets 100 and 50 leave 640 − 100 − 50 = 490, so y = 50 + 122.5 = 172.5. Above bar the
    // bottom is 300 + 10 = 310 and the top 640 − 20 = 620, which gives height 310 and y = 310 +
    // 77.5 = 387.5. Below bar, whose lower edge is at 0, no height is left.
    const Case cases[] = {
        {"s:adapterLayerHeightWithOffset(main, 100, 50)", "960 490 480 172.5"},
        {"s:adapterLayerHeightWithOffset('main', 100, 50)", "960 490 480 172.5"},
        {"s:adapterLayerHeight(main, 600, 40)", "960 560 480 180"},
        {"s:adapterLayerHeight('main', 600, 40)", "960 560 480 180"},
        // top below bottom: no negative height (and no wrap-around)
        {"s:adapterLayerHeight(main, 10, 500)", "960 0 480 500"},
        {"s:adapterLayerHeightWithOffset(main, 700, 50)", "960 0 480 50"},
        {"s:adapterLayerHeightWithOffset(main, 2147483647, 50)", "960 0 480 50"},
        {"s:adapterLayerHeight(main, 2147483647, -2147483648)", "960 4.29497e+09 480 -1.07374e+09"},
        // between other layers: bar occupies y 0..300 (root 400 × 300 at the origin)
        {"bar:setPosition(ccp(200, 75)); s:adapterLayerHeight(main, nil, bar, 20, 10)", "960 310 480 387.5"},
        {"s:adapterLayerHeight('main', '', 'bar', 20, 10)", "960 310 480 387.5"},
        {"s:adapterLayerHeight(main, bar, nil, 0, 0)", "960 0 480 0"},
    };
    // The cases share both layers and run in order: the one that moves bar to the origin has to
    // come before the two that rely on its place.
    for (const Case& c : cases) {
        lua(c.call);
        EXPECT_EQ(c.geometry, eval("geometry(main)")) << c.call;
    }
    // A nil layer and an unknown name must pass without a Lua error, which is what lua() checks.
    lua("s:adapterLayerHeight(nil, 10, 20); s:adapterLayerHeight('missing', 10, 20)");
}

TEST_F(SceneTest, AMalformedSceneFileGivesNilAndOneLogLine) {
    // A null text marks a file that is not written at all, unlike the empty text, which makes an
    // empty file.
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"bad/empty.json", ""},
        {"bad/broken.json", "{\"classname\": \"CCNode\", \"gameobjects\": [}"},
        {"bad/array.json", "[]"},
        {"bad/sprite.json", "{\"classname\": \"CCSprite\"}"},
        {"bad/noclass.json", "{\"gameobjects\": []}"},
        {"bad/missing.json", nullptr},
    };
    for (const auto& c : cases)
        if (c.text) writeRes(c.file, c.text);
    for (const auto& c : cases) {
        LogCapture::clear();
        lua(std::string("s = CCSUIScene:create('") + c.file + "')");
        EXPECT_EQ("nil", eval("tostring(s)")) << c.file;
        // The total is checked beside the matching line, so a second message of any wording would
        // fail the test too.
        EXPECT_EQ(1u, LogCapture::lines().size()) << c.file;
        EXPECT_EQ(1, linesWith(std::string("scene [") + c.file + "] not read")) << c.file;
        LogCapture::clear();
        // The same file again with a progress handler: a failed build must not call it, and the
        // check after the loop finds the table still empty.
        lua(std::string("s = CCSUIScene:create('") + c.file + "', function() log[#log + 1] = 'event' end)");
        EXPECT_EQ("nil", eval("tostring(s)")) << c.file;
        EXPECT_EQ(1u, LogCapture::lines().size()) << c.file;
    }
    EXPECT_EQ("0", eval("#log"));
}

TEST_F(SceneTest, ArmatureFilesWithoutArmatureDataFailTheirComponent) {
    // Non-empty variants end in a comma because they are inserted ahead of the armature file's own
    // members.
    const struct {
        const char* what;
        const char* armatureData;
    } cases[] = {
        {"missing", ""},
        {"not an array", "\"armature_data\": {\"name\": \"hero\"},"},
        {"empty", "\"armature_data\": [],"},
        {"no name", "\"armature_data\": [{}],"},
        {"name of the wrong type", "\"armature_data\": [{\"name\": 3}],"},
        {"not an object", "\"armature_data\": [\"hero\"],"},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string json = vorn_test::heroJson();
        json.insert(json.find('{') + 1, c.armatureData);
        const std::string arm = "arm/bad" + std::to_string(i) + ".json";
        // The counter goes up here, after the armature path has used it, so both files of a case
        // share a number and no case reads another's files.
        const std::string sceneFile = "scenes/bad" + std::to_string(i++) + ".json";
        const std::string armFull = writeRes(arm, json);
        // The sprite stands behind the failing armature in the list, which shows that one bad
        // component does not stop the ones after it.
        std::string scene = "{\"classname\": \"CCNode\", \"components\": [" + sceneComponent("CCArmature", "k", arm) +
                            "," + sceneComponent("CCSprite", "flag", "img/flag.png") + "]}";
        writeRes(sceneFile, scene);
        LogCapture::clear();
        lua("s = CCSUIScene:create('" + sceneFile + "')");
        EXPECT_EQ("nil|true", eval("tostring(s:getArmatureComponent('k')) .. '|' .. "
                                   "tostring(s:getSpriteComponent('flag') ~= nil)"))
            << c.what;
        // The message names the full path, hence the path kept from writeRes.
        EXPECT_EQ(1, linesWith("read json file[" + armFull + "] error!")) << c.what;
    }
}

TEST_F(SceneTest, AsynchronousBuildReportsProgressAndLetsGo) {
    lua(R"(
        events = {}
        s = CCSUIScene:create('scenes/town.json', function(done, pct)
            events[#events + 1] = tostring(done) .. ' ' .. pct
        end)
        CCDirector:sharedDirector():replaceScene(s)
    )");
    auto* scene = global<CCSUIScene>("s");
    ASSERT_NE(nullptr, scene);
    // While images are pending the scene keeps a reference to itself, which it gives up once the
    // load is complete.
    EXPECT_TRUE(scene->isHoldingSelf());
    const size_t pending = scene->pendingImageCount();
    EXPECT_GE(pending, 1u);
    deliver();
    ASSERT_TRUE(CCArmatureEx::waitForParsesIdle(30.0));
    // Armature parsing runs apart from the image decodes, so after it falls idle more frames are
    // run to deliver what it produced.
    deliver();
    EXPECT_FALSE(scene->isHoldingSelf());
    EXPECT_EQ("true 100", eval("events[#events]"));
    // The handler must hear of completion exactly once. The loop is wrapped in a function called
    // on the spot because eval takes an expression.
    EXPECT_EQ("1", eval("(function() local n = 0 for _, e in ipairs(events) do if e:find('true') then n = n + 1 end "
                        "end return n end)()"));
    // Progress only grows.
    EXPECT_EQ("true", eval("(function() local last = -1 for _, e in ipairs(events) do local p = tonumber(e:match('%d+')) "
                           "if p < last then return false end last = p end return true end)()"));
    EXPECT_NE(nullptr, scene->getSpriteComponent("hero")->getTexture());
}

TEST_F(SceneTest, ASceneDroppedWhileLoadingLivesUntilItsImagesArrive) {
    lua(R"(
        events = {}
        s = CCSUIScene:create('scenes/town.json', function(done, pct)
            events[#events + 1] = tostring(done) .. ' ' .. pct
            if done then s = nil end
        end)
    )");
    auto* built = global<CCSUIScene>("s");
    ASSERT_NE(nullptr, built);
    EXPECT_TRUE(built->isHoldingSelf());  // nothing else holds it: its pending loads keep it
    // A second Lua name for the scene, since the handler clears the first. It does not keep the
    // native object alive; it is there so that tolua.isnull can be asked afterwards.
    lua("held = s");
    deliver();
    ASSERT_TRUE(CCArmatureEx::waitForParsesIdle(30.0));
    deliver();
    EXPECT_EQ("true 100", eval("events[#events]"));
    host.step(2);
    EXPECT_EQ("true", eval("tostring(tolua.isnull(held))"));  // let go at the end of that frame
}

TEST_F(SceneTest, TheBalancingReleaseWaitsForTheEndOfTheFrame) {
    // Runs with and without a handler, because letting go must not depend on there being one to
    // call; 0 stands for no handler.
    for (bool withHandler : {false, true}) {
        lua("events = {}; function onLoad(done, pct) events[#events + 1] = tostring(done) end");
        CCSUIScene* scene =
            CCSUIScene::create("scenes/town.json", withHandler ? vorn_test::refGlobalFunction(host.L(), "onLoad") : 0);
        ASSERT_NE(nullptr, scene);
        ASSERT_TRUE(scene->isHoldingSelf());
        // Drains the reference that create left in the autorelease pool, so the count of 1 below
        // can be the scene's own hold and nothing else.
        PoolManager::drainBottom();  // only the scene's hold on itself is left
        ASSERT_EQ(1u, scene->retainCount());
        // The completions, as the loader delivers them from its delegate loop.
        const std::vector<std::string> pending = scene->pendingImages();
        // Works through a local list, as the scene's own set of pending images changes with the
        // completions.
        for (const std::string& path : pending) scene->onLoadImageComplete(path.c_str());
        // The hold is already given up, yet the object must still be readable: its release waits
        // in the pool. After the drain below, this pointer must not be used.
        EXPECT_FALSE(scene->isHoldingSelf());  // still there inside the loop
        // Without a handler the table stays empty, so indexing it with its length 0 gives nil.
        EXPECT_EQ(withHandler ? "true" : "nil", eval("events[#events]"));
        PoolManager::drainBottom();  // the end of the frame: it goes
    }
}

TEST_F(SceneTest, ASynchronousSceneSendsNoLoadEventAndCachedImagesFinishAtOnce) {
    lua(R"(
        events = {}
        s = CCSUIScene:create('scenes/town.json')
        CCDirector:sharedDirector():replaceScene(s)
    )");
    host.step();
    // The first scene has to finish its armature parse as well as its images, or the second build
    // would still have something to wait for.
    ASSERT_TRUE(CCArmatureEx::waitForParsesIdle(30.0));
    host.step();
    // Everything is cached now: an asynchronous build completes in the call.
    lua(R"(
        t = CCSUIScene:create('scenes/town.json', function(done, pct)
            events[#events + 1] = tostring(done) .. ' ' .. pct
        end)
    )");
    auto* again = global<CCSUIScene>("t");
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(0u, again->pendingImageCount());
    EXPECT_FALSE(again->isHoldingSelf());
    // No frame has run since the second create, so its event came from within that call. Joining
    // the whole table also shows that the first scene, built without a handler, added nothing.
    EXPECT_EQ("true 100", eval("table.concat(events, '|')"));
}

}  // namespace
