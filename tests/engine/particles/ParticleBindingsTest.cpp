// The particle, tiled-map and component bindings from a Lua chunk through
// the real host.
#include <gtest/gtest.h>

#include "tests/engine/particles/ParticleFixture.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

namespace {

// Runs one Lua chunk that builds particle systems, a tiled map and components, then checks what it
// saw. The chunk appends each finding to the global table r, and the C++ side reads r and fire
// back through eval once the host has stepped, so both must stay global while the helpers can be
// local.
TEST(ParticleBindingsTest, ScriptsMakeParticlesMapsAndComponents) {
    // The life of 10 s keeps early particles alive while the count fills up, so the later count is
    // set by the total and not by deaths.
    const std::string plist = particle_test::particlePlist(
        {{"maxParticles", particle_test::integer(30)}, {"emissionRate", particle_test::real(60)},
         {"particleLifespan", particle_test::real(10)}, {"textureFileName", particle_test::text("spark.png")}});
    // The plist names plain spark.png while the image lies in fx/, so the load works only if the
    // texture is looked for beside the plist.
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()},
                                {"fx/fire.plist", plist},
                                {"fx/spark.png", particle_test::solidPng(4, 4, 255, 0, 0)}});
    // An empty string means the chunk ran to its end; the later evals depend on that.
    ASSERT_EQ("", host.run(R"(
        r = {}
        fire = CCParticleSystemQuad:create('fx/fire.plist')
        r[#r + 1] = fire:getTotalParticles() .. ' ' .. fire:getEmissionRate()
        r[#r + 1] = tostring(CCParticleSystemQuad:create('fx/none.plist'))
        fire:setPositionType(kCCPositionTypeGrouped)
        fire:setGravity(ccp(0, -10))
        fire:setStartColor(ccc4f(1, 0.5, 0, 1))
        fire:setBlendAdditive(true)
        r[#r + 1] = fire:getGravity().y .. ' ' .. fire:getStartColor().g .. ' ' .. tostring(fire:isBlendAdditive())
        fire:setDuration(kCCParticleDurationInfinity)
        fire:setTotalParticles(20)
        scene:addChild(fire)
        local empty = CCParticleSystemQuad:create()
        r[#r + 1] = empty:getTotalParticles() .. ' ' .. empty:getEmitterMode()
        local batch = CCParticleBatchNode:createWithTexture(fire:getTexture())
        r[#r + 1] = tostring(rawequal(batch:getTexture(), fire:getTexture()))

        local map = CCTMXTiledMap:createWithXML('<map width="4" height="3" tilewidth="8" tileheight="16"/>', '')
        r[#r + 1] = map:getContentSize().width .. 'x' .. map:getContentSize().height .. ' ' .. map:getMapSize().width
        r[#r + 1] = tostring(CCTMXTiledMap:createWithXML('<nope/>', ''))

        local owner = CCNode:create()
        local look = CCNode:create()
        owner:addComponent(CCComRender:create(look, 'look'))
        scene:addChild(owner)
        r[#r + 1] = tostring(rawequal(look:getParent(), owner)) .. ' ' .. owner:getComponent('look'):getName()
        local attr = CCComAttribute:create()
        attr:setInt('hp', 7)
        attr:setString('who', 'me')
        r[#r + 1] = attr:getInt('hp') .. attr:getString('who') .. attr:getInt('none', -1)
        local f = CCComponentFactory:getInstance()
        r[#r + 1] = f:createObject('CCSprite'):getName() .. ' ' .. f:resolve('GUIComponent') .. ' ' ..
                    tostring(f:canCreate('Nothing'))
    )"));
    // Filling the lowered total of 20 at 60 per second takes about a third of a second of stepped
    // time.
    host.step(30);
    EXPECT_EQ("20", host.eval("fire:getParticleCount()"));
    // The entries follow the order of the appends. The first still shows 30 because it was taken
    // before setTotalParticles(20); 32x48 is 4 tiles of 8 by 3 tiles of 16; the -1 in 7me-1 is the
    // default passed for an absent key.
    EXPECT_EQ("30 60|nil|-10 0.5 true|150 0|true|32x48 4|nil|true look|7me-1|CCComRender CCComRender false",
              host.eval("table.concat(r, '|')"));
}

}  // namespace
