// The game armature created asynchronously: data on the data manager's
// worker, the config parsed on the class-wide pool, atlases through the
// asynchronous loader; the script hears "success" or "failed" exactly once
// for every outcome, an armature dropped while loading hears nothing and
// leaks nothing, a shared atlas loads once, and the host's teardown stops
// the pool. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/anim/CCArmatureEx.h"
#include "core/anim/CCArmatureManager.h"
#include "core/texture/AsyncLoaderHelper.h"
#include "core/work/ThreadPool.h"
#include "engine/armature/CCBone.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/core/armature/ArmatureExFixture.h"

using engine::CCTextureCache;

namespace {

class ArmatureExAsyncTest : public vorn_test::ArmatureExFixture {
protected:
    ArmatureExAsyncTest()
        : ArmatureExFixture({{"arm/broken.json", "{\"armatures\": [ "},
                             {"arm/noatlas.json", vorn_test::heroJsonWithAtlases("[\"gone.plist\", \"hero0.plist\"]")},
                             {"arm/badlist.json", vorn_test::heroJsonWithAtlases("\"hero0.plist\"")},
                             {"arm/badentries.json", vorn_test::heroJsonWithAtlases("[7, {\"a\": 1}, \"hero0.plist\"]")},
                             {"arm/second.json", vorn_test::heroJsonWithAtlases("[\"sub/hero1.plist\"]")},
                             {"arm/swap.json", vorn_test::heroJsonWithAtlases(kSwapAtlasesBefore)},
                             {"arm/nolist.json", heroJsonWithoutAtlasList()}}) {}

    // Two atlas lists of one length (the config is rewritten in place).
    static constexpr const char* kSwapAtlasesBefore = "[    \"hero0.plist\"]";
    static constexpr const char* kSwapAtlasesAfter = "[\"sub/hero1.plist\"]";
    static std::string heroJsonWithoutAtlasList() {
        std::string json = vorn_test::heroJson();
        const std::string key = "\"config_file_path\": [\"hero0.plist\", \"sub/hero1.plist\"]";
        return json.replace(json.find(key), key.size(), "\"unused\": []");
    }

    // `a` = createFromJsonAsync(name, config) with a load handler that
    // records "result code type".
    void loadAsync(const std::string& var, const std::string& name, const std::string& config) {
        lua(var + " = CCArmatureEx:createFromJsonAsync('" + name + "', '" + config + "')\n" +
            "if " + var + " then scene:addChild(" + var + ")\n" + var +
            ":setAsyncLoadHandler(function(result, arm, code)\n"
            "  got[#got + 1] = '" + var + " ' .. result .. ' ' .. code .. ' ' .. tolua.type(arm) end) end");
    }
    CCTextureCache* cache() { return CCTextureCache::sharedTextureCache(); }
    std::string full(const std::string& path) {
        return engine::CCFileUtils::sharedFileUtils()->fullPathForFilename(path);
    }
};

}  // namespace

TEST_F(ArmatureExAsyncTest, SuccessIsReportedOnceAfterTheAtlasesAreIn) {
    loadAsync("a", "hero", "arm/hero.json");
    CCArmatureEx* a = armature();
    ASSERT_NE(nullptr, a);
    lua("a:setDefaultPlayAnimation('walk')");
    EXPECT_TRUE(a->isAsyncMode());
    EXPECT_FALSE(a->isLoaded());
    EXPECT_EQ("ShaderPositionTextureColor", a->getShaderProgramName());
    EXPECT_EQ(0u, a->getBones().size());
    settle();
    EXPECT_EQ("a success 0 CCArmatureEx", got());
    EXPECT_TRUE(a->isLoaded());
    EXPECT_EQ(0, a->getLoadResult());
    ASSERT_EQ(3u, a->getBones().size());
    // Built after the atlases: the skins show their frames.
    EXPECT_EQ(12.0f, a->getBone("body")->getDisplayNode()->getContentSize().height);
    EXPECT_EQ(9.0f, a->getBone("leg")->getDisplayNode()->getContentSize().height);
    EXPECT_TRUE(a->isVisible());
    // The default movement started, not looped... "walk" loops by its data.
    EXPECT_EQ("walk", a->getCurrentMovementID());
    // The scene holds it, nothing else: the load's reference is gone.
    EXPECT_EQ(1u, a->retainCount());
    settle(2);
    EXPECT_EQ("a success 0 CCArmatureEx", got());
    // A handler set afterwards hears the result at once.
    lua("a:setAsyncLoadHandler(function(result, arm, code) got[#got + 1] = 'late ' .. result .. ' ' .. code end)");
    EXPECT_EQ("a success 0 CCArmatureEx | late success 0", got());
}

TEST_F(ArmatureExAsyncTest, EveryFailureKindIsReportedOnce) {
    struct Case {
        const char* name;
        const char* config;
        const char* expected;
        const char* logLine;  // names the file at fault
    };
    const Case cases[] = {
        {"hero", "arm/missing.json", "failed 1", "arm/missing.json"},
        {"hero", "arm/broken.json", "failed 1", "arm/broken.json"},
        {"nobody", "arm/hero.json", "failed 1", "nobody"},
        // A missing atlas: built without those skins.
        {"hero", "arm/noatlas.json", "success 0", "gone.plist"},
        // Malformed atlas lists: the data manager refuses the file.
        {"hero", "arm/badlist.json", "failed 1", "arm/badlist.json"},
        {"hero", "arm/badentries.json", "failed 1", "arm/badentries.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        clearGot();
        engine::LogCapture::clear();
        loadAsync("a", c.name, c.config);
        settle();
        EXPECT_EQ(std::string("a ") + c.expected + " CCArmatureEx", got());
        EXPECT_TRUE(logged(c.logLine));
        EXPECT_EQ(std::string(c.expected) == "failed 1" ? 1 : 0, armature()->getLoadResult());
        settle(2);
        EXPECT_EQ(std::string("a ") + c.expected + " CCArmatureEx", got());
        lua("a:removeFromParentAndCleanup(true)\na = nil\ncollectgarbage()");
        settle(1);
    }
    EXPECT_EQ("nil", eval("CCArmatureEx:createFromJsonAsync('hero', '')"));
    EXPECT_EQ(0u, CCArmatureManager::getInstance()->armatureSize());
}

TEST_F(ArmatureExAsyncTest, AnArmatureDroppedWhileLoadingHearsNothing) {
    // Dropped at each stage: before the data; once the data is in; while
    // its atlases load; with every atlas in and the completion step still
    // to come. Frames are stepped one at a time until the stage is reached.
    engine::CCArmatureDataManager* manager = engine::CCArmatureDataManager::sharedArmatureDataManager();
    const std::string atlas = full("arm/hero0.png");
    auto reached = [&](int stage) {
        CCArmatureEx* a = armature();
        bool data = manager->isConfigLoaded("arm/hero.json");
        switch (stage) {
        case 1: return data;
        case 2: return a->pendingAtlasLoads() > 0;
        case 3: return data && a->pendingAtlasLoads() == 0 && cache()->textureForKey(atlas) != nullptr;
        default: return true;
        }
    };
    for (int stage = 0; stage < 4; ++stage) {
        SCOPED_TRACE(stage);
        clearGot();
        manager->removeArmatureFileInfo("arm/hero.json");
        cache()->removeAllTextures();
        engine::CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
        loadAsync("a", "hero", "arm/hero.json");
        for (int round = 0; round < 50 && !reached(stage) && !armature()->isLoaded(); ++round) settle(1);
        if (stage == 2 && !reached(stage)) {
            // The atlases came in the very frame that asked for them: there
            // was no frame to drop the armature in while they loaded.
            ASSERT_TRUE(armature()->isLoaded() || reached(3));
        } else {
            ASSERT_TRUE(reached(stage));
            // The completion step runs at least one frame after the last
            // atlas is in: the load has not ended at any of these stages.
            ASSERT_FALSE(armature()->isLoaded());
        }
        if (armature()->isLoaded()) {
            lua("a:removeFromParentAndCleanup(true)\na = nil\ncollectgarbage()");
            settle(2);
            continue;
        }
        lua("a:removeFromParentAndCleanup(true)\na = nil\ncollectgarbage()");
        engine::PoolManager::drainBottom();  // the end of the frame the script ran in
        settle();
        EXPECT_EQ("", got());
        EXPECT_EQ(0u, CCArmatureManager::getInstance()->armatureSize());
    }
}

TEST_F(ArmatureExAsyncTest, TwoArmaturesSharingAnAtlasLoadItOnce) {
    unsigned long decodes = cache()->decodeCount();
    loadAsync("a", "hero", "arm/hero.json");
    loadAsync("b", "hero", "arm/hero.json");
    settle();
    EXPECT_EQ("a success 0 CCArmatureEx | b success 0 CCArmatureEx", gotSorted());
    EXPECT_EQ(decodes + 2, cache()->decodeCount());  // hero0.png and sub/hero1.png
    // All atlases cached: the load completes in the step that handles the
    // parsed config, with no atlas load.
    clearGot();
    loadAsync("c", "hero", "arm/hero.json");
    settle();
    EXPECT_EQ("c success 0 CCArmatureEx", got());
    EXPECT_EQ(decodes + 2, cache()->decodeCount());
    EXPECT_EQ(0u, armature("c")->pendingAtlasLoads());
}

TEST_F(ArmatureExAsyncTest, TheLoadWaitsForEveryAtlasNotOnlyTheLastOneStarted) {
    // Another load has the second atlas in flight already; this armature's
    // first atlas (a large image) is requested after it and arrives last.
    host.dir().write("res/arm/hero0.png", vorn_test::rgbaPng(1024, 1024, 1));
    lua("CCArmatureDataManager:sharedArmatureDataManager():addArmatureFileInfo('arm/hero.json')");
    AsyncLoaderHelper::getInstance()->loadPlistFile(nullptr, "arm/sub/hero1.plist", nullptr, nullptr);
    AsyncLoaderHelper::getInstance()->endPlistLoad();
    ASSERT_TRUE(cache()->waitForPendingDecodes(kWait));  // decoded, not delivered yet
    loadAsync("a", "hero", "arm/hero.json");
    EXPECT_EQ(2u, armature()->pendingAtlasLoads());
    // Frames while the large image may still be decoding: no completion
    // may come from the second atlas alone.
    host.step(4);
    EXPECT_TRUE(got().empty() || armature()->getBone("body")->getDisplayNode()->getContentSize().height == 12.0f);
    settle();
    EXPECT_EQ("a success 0 CCArmatureEx", got());
    // Built with both atlases in.
    EXPECT_EQ(12.0f, armature()->getBone("body")->getDisplayNode()->getContentSize().height);
    EXPECT_EQ(9.0f, armature()->getBone("leg")->getDisplayNode()->getContentSize().height);
}

TEST_F(ArmatureExAsyncTest, ASecondReportOfOneAtlasLoadIsIgnored) {
    lua("x = CCArmatureEx:createFromXML('hero', 'arm/hero.xml', 'arm/hero0.plist', true)\nscene:addChild(x)\n"
        "x:setAsyncLoadHandler(function(result, arm, code) got[#got + 1] = 'x ' .. result .. ' ' .. code end)");
    CCArmatureEx* x = armature("x");
    ASSERT_EQ(1u, x->pendingAtlasLoads());
    // The loader reports the one registration (it carries the armature as
    // its node) early; its own report later changes nothing.
    x->onAtlasLoaded(x);
    x->onAtlasLoaded(x);
    EXPECT_EQ(0u, x->pendingAtlasLoads());
    settle();
    EXPECT_EQ("x success 0", got());
    // And a report after the completion: no second run, no second release.
    x->onAtlasLoaded(x);
    settle(3);
    EXPECT_EQ("x success 0", got());
    EXPECT_EQ(1u, x->retainCount());
}

TEST_F(ArmatureExAsyncTest, TheWorkerTaskHoldsNoReference) {
    loadAsync("a", "hero", "arm/hero.json");
    CCArmatureEx* a = armature();
    // The data arrives; the parse is handed to the pool.
    ASSERT_TRUE(engine::CCArmatureDataManager::sharedArmatureDataManager()->waitForWorkerIdle(kWait));
    host.step(1);
    // The scene and the load's own reference (and the atlas loader's, when
    // the parsed config came back within the frame); nothing for the task.
    EXPECT_EQ(2u + (a->pendingAtlasLoads() > 0 ? 1u : 0u), a->retainCount());
    settle();
    EXPECT_EQ("a success 0 CCArmatureEx", got());
    EXPECT_EQ(1u, a->retainCount());
}

// The config's atlas list comes from the text read after the data: a config
// rewritten in between (same length, other atlases) gives the new atlases.
TEST_F(ArmatureExAsyncTest, AConfigRewrittenAfterItsDataWasReadGivesTheNewAtlases) {
    ASSERT_EQ(std::string(kSwapAtlasesBefore).size(), std::string(kSwapAtlasesAfter).size());
    loadAsync("a", "hero", "arm/swap.json");
    ASSERT_TRUE(engine::CCArmatureDataManager::sharedArmatureDataManager()->waitForWorkerIdle(kWait));
    {
        std::ofstream out(host.resDir() + "/arm/swap.json", std::ios::binary | std::ios::trunc);
        out << vorn_test::heroJsonWithAtlases(kSwapAtlasesAfter);
    }
    settle();
    EXPECT_EQ("a success 0 CCArmatureEx", got());
    EXPECT_NE(nullptr, cache()->textureForKey(full("arm/sub/hero1.png")));
    EXPECT_EQ(nullptr, cache()->textureForKey(full("arm/hero0.png")));
    EXPECT_EQ(9.0f, armature()->getBone("leg")->getDisplayNode()->getContentSize().height);
}

// A config without an atlas list builds without atlases, and says so.
TEST_F(ArmatureExAsyncTest, AConfigWithoutAnAtlasListSaysSo) {
    loadAsync("a", "hero", "arm/nolist.json");
    settle();
    EXPECT_EQ("a success 0 CCArmatureEx", got());
    EXPECT_EQ(3u, armature()->getBones().size());
    EXPECT_TRUE(logged("CCArmatureEx: config 'arm/nolist.json' has no \"config_file_path\" array: no atlases"));
    EXPECT_EQ(nullptr, cache()->textureForKey(full("arm/hero0.png")));
}

TEST_F(ArmatureExAsyncTest, AsyncFromJsonWithDataAlreadyLoadedAndFromXml) {
    lua("CCArmatureDataManager:sharedArmatureDataManager():addArmatureFileInfo('arm/hero.json')");
    loadAsync("a", "hero", "arm/hero.json");
    settle();
    EXPECT_EQ("a success 0 CCArmatureEx", got());
    clearGot();
    // XML with its atlas through the asynchronous loader; the load holds
    // one reference, released by the completion.
    lua("x = CCArmatureEx:createFromXML('hero', 'arm/hero.xml', 'arm/hero0.plist', true)\nscene:addChild(x)\n"
        "x:setAsyncLoadHandler(function(result, arm, code) got[#got + 1] = 'x ' .. result .. ' ' .. code end)\n"
        "y = CCArmatureEx:createFromXML('nobody', 'arm/hero.xml', 'arm/hero0.plist', true)\n"
        "y:setAsyncLoadHandler(function(result, arm, code) got[#got + 1] = 'y ' .. result .. ' ' .. code end)");
    // hero0.png is cached already: both complete during their creation.
    EXPECT_EQ("x success 0 | y failed 1", got());
    EXPECT_EQ(3u, armature("x")->getBones().size());
    host.step(1);
    EXPECT_EQ(1u, armature("x")->retainCount());
}

TEST_F(ArmatureExAsyncTest, AMalformedConfigGivesNoAtlases) {
    // The data of "hero" is in from another file; configs whose atlas list
    // is malformed (or that are no JSON at all) still build it, atlas-less.
    lua("CCArmatureDataManager:sharedArmatureDataManager():addArmatureFileInfo('arm/hero.json')");
    const char* configs[] = {"arm/badlist.json", "arm/badentries.json", "arm/broken.json"};
    for (const char* config : configs) {
        SCOPED_TRACE(config);
        engine::LogCapture::clear();
        lua(std::string("s = CCArmatureEx:createFromJson('hero', '") + config + "')");
        ASSERT_NE(nullptr, armature("s"));
        EXPECT_EQ(3u, armature("s")->getBones().size());
        EXPECT_TRUE(logged(std::string("CCArmatureEx: config '") + config));
    }
}

TEST_F(ArmatureExAsyncTest, AsyncXmlWaitsForItsAtlas) {
    lua("x = CCArmatureEx:createFromXML('hero', 'arm/hero.xml', 'arm/hero0.plist', true)\nscene:addChild(x)\n"
        "x:setAsyncLoadHandler(function(result, arm, code) got[#got + 1] = 'x ' .. result .. ' ' .. code end)");
    CCArmatureEx* x = armature("x");
    EXPECT_EQ(1u, x->pendingAtlasLoads());
    EXPECT_FALSE(x->isVisible());  // hidden by the loader until its atlas is in
    EXPECT_EQ("", got());
    settle();
    EXPECT_EQ("x success 0", got());
    EXPECT_TRUE(x->isVisible());
    EXPECT_EQ(12.0f, x->getBone("body")->getDisplayNode()->getContentSize().height);
    EXPECT_EQ(1u, x->retainCount());
}

TEST(ArmatureExTeardownTest, TheHostTeardownStopsThePool) {
    {
        vorn_test::ScriptHost host(vorn_test::heroFiles());
        ASSERT_EQ("", host.run("a = CCArmatureEx:create()"));
        ASSERT_NE(nullptr, CCArmatureEx::threadPool());
        EXPECT_FALSE(CCArmatureEx::threadPool()->IsStopped());
    }
    EXPECT_TRUE(CCArmatureEx::threadPool()->IsStopped());
    EXPECT_EQ(0u, CCArmatureEx::threadPool()->GetThreadCount());
}

TEST(ArmatureExTeardownTest, LoadsStillUnderWayAtTheHostTeardownLeaveNothing) {
    // One armature waiting for its data, one for its atlas: the host goes
    // away; LeakSanitizer checks that nothing stays behind.
    {
        vorn_test::ScriptHost host(vorn_test::heroFiles());
        ASSERT_EQ("", host.run("a = CCArmatureEx:createFromJsonAsync('hero', 'arm/hero.json')\nscene:addChild(a)\n"
                               "x = CCArmatureEx:createFromXML('hero', 'arm/hero.xml', 'arm/hero0.plist', true)\n"
                               "scene:addChild(x)\n"
                               "x:setAsyncLoadHandler(function() error('no load event at the teardown') end)"));
    }
    EXPECT_EQ(0u, CCArmatureEx::loadsUnderWay());
}
