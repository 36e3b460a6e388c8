// Layers built asynchronously: progress events per image in order, one
// finished event, the layer kept alive while its images load and let go
// afterwards (also when it was removed meanwhile), and completions that were
// never announced.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "core/ui/CCSLayerBase.h"
#include "core/ui/CCSModelLayer.h"
#include "engine/script/LuaGlue.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/textures/TextureFixture.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// Three image views, each on its own PNG.
const char* kImagesLayout = R"({
 "version": "0.3.0.0", "designWidth": 960, "designHeight": 640,
 "widgetTree": {"classname": "Panel", "options": {"name": "root", "width": 400, "height": 300},
  "children": [
   {"classname": "ImageView", "options": {"name": "i1", "fileNameData": {"path": "i1.png", "resourceType": 0}}},
   {"classname": "ImageView", "options": {"name": "i2", "fileNameData": {"path": "i2.png", "resourceType": 0}}},
   {"classname": "ImageView", "options": {"name": "i3", "fileNameData": {"path": "i3.png", "resourceType": 0}}}
  ]}
})";

const char* kEmptyLayout = R"({"version": "0.3.0.0", "designWidth": 960, "designHeight": 640,
 "widgetTree": {"classname": "Panel", "options": {"name": "root", "width": 10, "height": 10}}})";

vorn_test::ScriptHost* makeHost() {
    return new vorn_test::ScriptHost({{"scripts/main.lua", std::string(vorn_test::runningSceneMain()) + "events = {}\n"},
                                      {"ui/images.json", kImagesLayout},
                                      {"ui/empty.json", kEmptyLayout},
                                      {"ui/i1.png", vorn_test::rgbaPng(8, 8, 1)},
                                      {"ui/i2.png", vorn_test::rgbaPng(8, 8, 2)},
                                      {"ui/i3.png", vorn_test::rgbaPng(8, 8, 3)}});
}

void deliver(vorn_test::ScriptHost& host) {
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(CCTextureCache::sharedTextureCache()->waitForPendingDecodes());
        host.step();
    }
}

CCSLayerBase* layerNamed(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    auto* layer = static_cast<CCSLayerBase*>(toluaNativePointer(L, -1));
    lua_pop(L, 1);
    return layer;
}

TEST(LayerAsyncTest, ThreeImagesReportThirdsThenFinishOnce) {
    std::unique_ptr<vorn_test::ScriptHost> host(makeHost());
    ASSERT_EQ("", host->run(R"(
        layer = CCSNormalLayer:createAsync('ui/images.json', function(done, pct)
            events[#events + 1] = tostring(done) .. ' ' .. pct
        end)
        scene:addChild(layer)
    )"));
    CCSLayerBase* layer = layerNamed(host->L(), "layer");
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(3u, layer->pendingImageCount());
    EXPECT_TRUE(layer->isHoldingSelf());
    deliver(*host);
    EXPECT_EQ("false 33|false 66|true 100", host->eval("table.concat(events, '|')"));
    EXPECT_FALSE(layer->isHoldingSelf());
    // A completion of a path never announced sends nothing; a repeat neither.
    layer->onLoadImageComplete("ui/elsewhere.png");
    layer->onAddImageLoad("late.png");
    layer->onLoadImageComplete("late.png");
    EXPECT_EQ("3", host->eval("#events"));
}

TEST(LayerAsyncTest, CachedImagesAndSynchronousBuilds) {
    std::unique_ptr<vorn_test::ScriptHost> host(makeHost());
    // A synchronous build sends nothing, even with a handler given.
    ASSERT_EQ("", host->run(R"(
        sync = CCSNormalLayer:create('ui/images.json')
        scene:addChild(sync)
        sync:addAsyncLoadHandler(function() events[#events + 1] = 'sync' end)
    )"));
    host->step();
    EXPECT_EQ("0", host->eval("#events"));
    // Everything already cached: one (true, 100) from the build itself.
    ASSERT_EQ("", host->run(R"(
        cached = CCSNormalLayer:createAsync('ui/images.json', function(done, pct)
            events[#events + 1] = tostring(done) .. ' ' .. pct
        end)
        scene:addChild(cached)
    )"));
    EXPECT_EQ("true 100", host->eval("table.concat(events, '|')"));
    EXPECT_FALSE(layerNamed(host->L(), "cached")->isHoldingSelf());
    // A completion on a layer that holds no reference to itself takes none away.
    CCSLayerBase* layer = layerNamed(host->L(), "sync");
    layer->onAddImageLoad("x.png");
    layer->onLoadImageComplete("x.png");
    host->step();
    EXPECT_EQ("false", host->eval("tostring(tolua.isnull(sync))"));
}

TEST(LayerAsyncTest, ALayerRemovedWhileLoadingLivesUntilItsImagesArrive) {
    std::unique_ptr<vorn_test::ScriptHost> host(makeHost());
    ASSERT_EQ("", host->run(R"(
        dialog = CCSModelLayer:createAsync('ui/images.json', function(done, pct)
            events[#events + 1] = tostring(done) .. ' ' .. pct
        end)
        scene:addChild(dialog)
        dialog:removeFromParentAndCleanup(true)
    )"));
    // Out of the scene, it holds itself while its images are pending (they
    // may arrive within the next frame already).
    CCSLayerBase* layer = layerNamed(host->L(), "dialog");
    ASSERT_NE(nullptr, layer);
    EXPECT_TRUE(layer->isHoldingSelf());
    EXPECT_EQ(3u, layer->pendingImageCount());
    deliver(*host);
    EXPECT_EQ("false 33|false 66|true 100", host->eval("table.concat(events, '|')"));
    host->step(2);
    EXPECT_EQ("true", host->eval("tostring(tolua.isnull(dialog))"));  // let go at the end of that frame
}

TEST(LayerAsyncTest, AFinishedHandlerThatRemovesItsLayer) {
    std::unique_ptr<vorn_test::ScriptHost> host(makeHost());
    ASSERT_EQ("", host->run(R"(
        screen = CCSNormalLayer:createAsync('ui/images.json', function(done, pct)
            events[#events + 1] = tostring(done) .. ' ' .. pct
            if done then screen:removeFromParentAndCleanup(true) end
        end)
        scene:addChild(screen)
    )"));
    deliver(*host);
    host->step(2);
    EXPECT_EQ("false 33|false 66|true 100", host->eval("table.concat(events, '|')"));
    EXPECT_EQ("true", host->eval("tostring(tolua.isnull(screen))"));
}

}  // namespace
