// The scene-graph bindings from a Lua chunk through the real host: colour
// layers, conversions, clipping and draw nodes, the camera, the shader cache.
#include <gtest/gtest.h>

#include "engine/director/CCDrawLog.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

namespace {

// Builds a small scene from one Lua chunk and checks the results from C++. The chunk appends each
// answer to the table r, which a later eval joins into one string and compares. Stepping a frame
// then turns the scene into draw log entries, and a last chunk checks the error text for a bad
// argument.
TEST(SceneBindingsTest, ScriptsBuildColouredScenes) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // An empty string means the chunk ran without error. It uses the global scene that main.lua
    // created.
    ASSERT_EQ("", host.run(R"(
        local layer = CCLayerColor:create(ccc4(255, 0, 0, 128), 200, 100)
        layer:setPosition(ccp(100, 50))
        layer:setScale(2)  -- about its centre: it covers (0, 0) to (400, 200)
        scene:addChild(layer)
        local child = CCNodeRGBA:create()
        child:setPosition(10, 10)
        layer:addChild(child)
        layer:setCascadeOpacityEnabled(true)
        child:setOpacity(255)
        layer:setOpacity(51)
        r = {}
        r[#r + 1] = layer:getOpacity() .. '/' .. child:getDisplayedOpacity()
        layer:setColor(ccc3(1, 2, 3))
        r[#r + 1] = layer:getColor().g
        local w = child:convertToWorldSpace(ccp(0, 0))
        r[#r + 1] = w.x .. ',' .. w.y
        local n = child:convertToNodeSpace(ccp(w.x + 4, w.y))
        r[#r + 1] = n.x .. ',' .. n.y
        local box = layer:boundingBox()
        r[#r + 1] = box.size.width .. 'x' .. box.size.height
        r[#r + 1] = tostring(layer:hitTest(ccp(1, 1))) .. '/' .. tostring(layer:hitTest(ccp(401, 1)))
        local blend = layer:getBlendFunc()
        r[#r + 1] = blend.src .. ',' .. blend.dst
        local g = CCLayerGradient:create(ccc4(0, 0, 0, 255), ccc4(255, 255, 255, 255), ccp(1, 0))
        r[#r + 1] = g:getEndColor().r .. ' ' .. g:getVector().x

        local stencil = CCDrawNode:create()
        stencil:drawPolygon({ccp(0, 0), ccp(30, 0), ccp(30, 30)}, ccc4f(1, 1, 1, 1), 0, ccc4f(0, 0, 0, 0))
        local clip = CCClippingNode:create(stencil)
        clip:setAlphaThreshold(0.5)
        clip:addChild(CCLayerColor:create(ccc4(0, 0, 255, 255), 10, 10))
        scene:addChild(clip)
        r[#r + 1] = tostring(rawequal(clip:getStencil(), stencil)) .. ' ' .. clip:getAlphaThreshold()

        local cam = layer:getCamera()
        cam:setEyeXYZ(1, 2, 3)
        local ex, ey, ez = cam:getEyeXYZ()
        r[#r + 1] = ex .. ',' .. ey .. ',' .. ez

        local cache = CCShaderCache:sharedShaderCache()
        local p = cache:programForKey('ShaderPositionTextureColor')
        r[#r + 1] = tostring(p ~= nil) .. ' ' .. tostring(cache:programForKey('none'))
        layer:setShaderProgram(p)
        r[#r + 1] = tostring(rawequal(layer:getShaderProgram(), p))
    )"));
    // r has to be global, since eval is a separate chunk and could not see a local. The child at
    // (10, 10) lands at 20,20 under the doubled scale, and 4 world units to its right convert back
    // to 2 local ones.
    EXPECT_EQ("51/51|2|20,20|2,0|400x200|true/false|770,771|255 1|true 0.5|1,2,3|true nil|true",
              host.eval("table.concat(r, '|')"));
    // The CCNodeRGBA adds no entry, and the gradient was not added to the scene.
    host.step(1);
    // The layer, the stencil polygon and the clipped layer were drawn.
    EXPECT_EQ(3u, engine::CCDrawLog::entries().size());
    // The plain number 5 is the second entry, and the message counts corners from 1 as Lua does.
    EXPECT_NE(std::string::npos,
              host.run("CCDrawNode:create():drawPolygon({ccp(0, 0), 5}, ccc4f(1, 1, 1, 1), 0, ccc4f(1, 1, 1, 1))")
                  .find("corner 2 is not a CCPoint"));
}

}  // namespace
