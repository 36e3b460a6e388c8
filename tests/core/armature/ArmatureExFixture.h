#pragma once
// The game-armature suites' fixture: the real application host on a res/
// folder holding the "hero" armature (tests/engine/armature/ArmatureFixtures.h)
// with its two atlases, arm/hero0.plist (body.png, arm.png) and
// arm/sub/hero1.plist (sword.png, leg.png), each beside its PNG; a running
// scene in the script global `scene` and a `got` table for script events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <lua.hpp>
#include <string>
#include <vector>

#include "core/anim/CCArmatureEx.h"
#include "engine/armature/CCArmatureDataManager.h"
#include "engine/base/CCLog.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/armature/ArmatureFixtures.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/engine/textures/TextureFixture.h"
#include "tests/support/ScriptHost.h"
#include "tolua++.h"

namespace vorn_test {

inline std::string heroAtlas0() {
    return atlas2(frame2("body.png", 0, 0, 10, 12) + frame2("arm.png", 10, 0, 6, 14));
}
inline std::string heroAtlas1() { return atlas2(frame2("sword.png", 0, 0, 4, 20) + frame2("leg.png", 4, 0, 8, 9)); }

// The hero config with another "config_file_path" value (JSON text).
inline std::string heroJsonWithAtlases(const std::string& atlases) {
    std::string json = heroJson();
    const std::string key = "\"config_file_path\": [\"hero0.plist\", \"sub/hero1.plist\"]";
    json.replace(json.find(key), key.size(), "\"config_file_path\": " + atlases);
    return json;
}

inline std::vector<ScriptHost::File> heroFiles() {
    return {{"scripts/main.lua", std::string(runningSceneMain()) + "got = {}\n"},
            {"arm/hero.json", heroJson()},
            {"arm/hero.xml", heroXml()},
            {"arm/hero0.plist", heroAtlas0()},
            {"arm/hero0.png", rgbaPng(16, 14, 1)},
            {"arm/sub/hero1.plist", heroAtlas1()},
            {"arm/sub/hero1.png", rgbaPng(12, 20, 2)}};
}

class ArmatureExFixture : public ::testing::Test {
protected:
    static constexpr double kWait = 30.0;  // generous bound for the workers

    explicit ArmatureExFixture(std::vector<ScriptHost::File> extra = {}) : host(withExtra(std::move(extra))) {
        engine::LogCapture::start();
        engine::LogCapture::setEcho(getenv("VORN_TEST_ECHO") != nullptr);
    }
    ~ArmatureExFixture() override {
        engine::LogCapture::setEcho(true);
        engine::LogCapture::stop();
    }
    static std::vector<ScriptHost::File> withExtra(std::vector<ScriptHost::File> extra) {
        std::vector<ScriptHost::File> files = heroFiles();
        for (auto& f : extra) files.push_back(std::move(f));
        return files;
    }

    // Runs a chunk that must succeed.
    void lua(const std::string& code) { ASSERT_EQ("", host.run(code)) << code; }
    std::string eval(const std::string& expression) { return host.eval(expression); }
    // The `got` table as one text ("a | b | c").
    std::string got() { return eval("table.concat(got, ' | ')"); }
    void clearGot() { lua("got = {}"); }
    // The same, sorted: for loads whose order the two pool workers decide.
    std::string gotSorted() { return eval("(function() local t = {} for i, v in ipairs(got) do t[i] = v end "
                                          "table.sort(t) return table.concat(t, ' | ') end)()"); }

    template <class T>
    T* global(const char* name) {
        lua_State* L = host.L();
        lua_getglobal(L, name);
        T* object = static_cast<T*>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        return object;
    }
    CCArmatureEx* armature(const char* name = "a") { return global<CCArmatureEx>(name); }

    // One frame after the workers (data manager, config parses, texture
    // decodes) have handed their results back, several times over: each
    // round moves every load one stage on.
    void settle(int rounds = 8) {
        for (int i = 0; i < rounds; ++i) {
            ASSERT_TRUE(engine::CCArmatureDataManager::sharedArmatureDataManager()->waitForWorkerIdle(kWait));
            ASSERT_TRUE(CCArmatureEx::waitForParsesIdle(kWait));
            ASSERT_TRUE(engine::CCTextureCache::sharedTextureCache()->waitForPendingDecodes(kWait));
            host.step(1);
        }
    }
    bool logged(const std::string& text) { return engine::LogCapture::contains(text); }

    ScriptHost host;
};

}  // namespace vorn_test
