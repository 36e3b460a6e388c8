// The proxy's node operations beyond reading: handing an edit box a script
// handler, moving children between nodes, copying a particle system's
// settings whole, and the modal priority at extreme view levels.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/ui/CCBLayers.h"
#include "core/ui/CCBProxyEx.h"
#include "core/ui/CCBTouchPriority.h"
#include "engine/actions/CCMoveBy.h"
#include "engine/base/CCLog.h"
#include "engine/particles/CCParticleSystemQuad.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// Covers the same operations through their Lua bindings, where a wrong argument must be ignored
// and not raise an error.
TEST(ProxyNodesScriptTest, EditBoxesTakeTheirHandlerAndChildrenMoveFromScripts) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    // The plain CCNode offered to handleEditEvent is no edit box, so its handler must not add
    // 'never' to the log. The three children get tags 101 to 103 with z-orders 9 to 7, values that
    // reveal a child re-added with defaults.
    ASSERT_EQ("", host.run(R"(
        log = {}
        box = CCEditBox:create(CCSize(200, 40), CCScale9Sprite:create())
        scene:addChild(box)
        local proxy = CCBProxyEx:create()
        proxy:handleEditEvent(box, function(event, b) log[#log + 1] = event .. ':' .. b:getText() end)
        proxy:handleEditEvent(CCNode:create(), function() log[#log + 1] = 'never' end)
        local ime = CCEditBoxIME:sharedIME()
        ime:attach(box)
        ime:insertText('hi')
        ime:pressReturn()

        from, to = CCNode:create(), CCNode:create()
        scene:addChild(from) scene:addChild(to)
        for i = 1, 3 do from:addChild(CCNode:create(), 10 - i, 100 + i) end
        moved = CCBProxyEx:deliverChildren(from, to)
        refused = CCBProxyEx:deliverChildren(scene, to)
    )"));
    host.step();
    // The text after each colon is what the box held at that moment: nothing at the start, then
    // 'hi'. Return is reported before the end of editing.
    EXPECT_EQ("began:|changed:hi|return:hi|ended:hi", host.eval("table.concat(log, '|')"));
    // Three children moved and none refused to leave: from is empty and to holds three. The second
    // call gives 0 because to sits below scene and would have become its own child.
    EXPECT_EQ("3 0 0 3", host.eval("moved .. ' ' .. refused .. ' ' .. from:getChildrenCount() .. ' ' .. "
                                   "to:getChildrenCount()"));
    // Children keep their tags and z-orders.
    EXPECT_EQ("9 8 7", host.eval("to:getChildByTag(101):getZOrder() .. ' ' .. to:getChildByTag(102):getZOrder() .. "
                                 "' ' .. to:getChildByTag(103):getZOrder()"));
}

class ProxyNodesTest : public vorn_test::SceneFixture {};

// A move must not count as a removal with cleanup, which would stop the child's actions, and it
// must not put a node beneath itself.
TEST_F(ProxyNodesTest, DeliveredChildrenKeepRunningAndCyclesAreRefused) {
    CCNode* from = CCNode::create();
    CCNode* to = CCNode::create();
    scene->addChild(from);
    scene->addChild(to);
    CCNode* mover = CCNode::create();
    from->addChild(mover, 2, 7);
    mover->runAction(CCMoveBy::create(1.0f, CCPoint(60, 0)));
    // These steps have to leave the one-second move unfinished, or the later check could not see
    // it continue.
    step(30);
    float before = mover->getPosition().x;
    EXPECT_GT(before, 0.0f);

    // The result is the number of children moved.
    EXPECT_EQ(1, CCBProxyEx::deliverChildren(from, to));
    EXPECT_EQ(to, mover->getParent());
    EXPECT_EQ(7, mover->getTag());
    step(10);
    EXPECT_GT(mover->getPosition().x, before);  // its action went with it

    CCNode* inner = CCNode::create();
    to->addChild(inner);
    // The refusals below are expected, so they are captured without being echoed to the normal
    // log.
    LogCapture::start();
    LogCapture::setEcho(false);
    EXPECT_EQ(0, CCBProxyEx::deliverChildren(to, inner));     // inner is one of to's children
    EXPECT_EQ(0, CCBProxyEx::deliverChildren(scene, inner));  // inner is below the scene's child
    // Each refused cycle must log its own line, so the two calls above give exactly two.
    size_t refusals = 0;
    for (const LogLine& line : LogCapture::lines())
        if (line.text.find("deliverChildren refused") != std::string::npos) ++refusals;
    EXPECT_EQ(2u, refusals);
    LogCapture::stop();
    // A null on either side, or the same node twice, also moves nothing. The capture has ended, so
    // whether these calls log is left open.
    EXPECT_EQ(0, CCBProxyEx::deliverChildren(nullptr, to));
    EXPECT_EQ(0, CCBProxyEx::deliverChildren(to, nullptr));
    EXPECT_EQ(0, CCBProxyEx::deliverChildren(to, to));
    // mover and inner are still there: the refused calls did not move part of the children first.
    EXPECT_EQ(2u, to->getChildrenCount());
}

// Fills the settings that particleSummary prints. k scales many of them: with k = 2 the duration
// is 3, the life 4 and the angle 60, while some colour parts stay fixed.
void particleSettings(CCParticleSystem* s, int mode, float k) {
    s->setEmitterMode(mode);
    s->setDuration(1.5f * k);
    s->setSourcePosition(CCPoint(3 * k, 4 * k));
    s->setPosVar(CCPoint(5 * k, 6 * k));
    s->setLife(2 * k);
    s->setLifeVar(0.5f * k);
    s->setAngle(30 * k);
    s->setAngleVar(7 * k);
    // Radius and gravity modes have separate groups of settings; only the group of the chosen mode
    // is written, and particleSummary branches in the same way to read it back.
    if (mode == kCCParticleModeRadius) {
        s->setStartRadius(40 * k);
        s->setStartRadiusVar(4 * k);
        s->setEndRadius(80 * k);
        s->setEndRadiusVar(8 * k);
        s->setRotatePerSecond(90 * k);
        s->setRotatePerSecondVar(9 * k);
    } else {
        s->setTangentialAccel(11 * k);
        s->setTangentialAccelVar(12 * k);
        s->setGravity(CCPoint(13 * k, -14 * k));
        s->setSpeed(15 * k);
        s->setSpeedVar(16 * k);
        s->setRadialAccel(17 * k);
        s->setRadialAccelVar(18 * k);
    }
    s->setStartSize(20 * k);
    s->setStartSizeVar(2 * k);
    s->setEndSize(10 * k);
    s->setEndSizeVar(1 * k);
    s->setStartColor(ccColor4F{0.1f * k, 0.2f, 0.3f, 0.4f});
    s->setStartColorVar(ccColor4F{0.05f, 0.05f * k, 0.05f, 0.05f});
    s->setEndColor(ccColor4F{0.9f, 0.8f * k, 0.7f, 0.6f});
    s->setEndColorVar(ccColor4F{0.01f, 0.02f, 0.03f * k, 0.04f});
    s->setStartSpin(45 * k);
    s->setStartSpinVar(5 * k);
    s->setEndSpin(-45 * k);
    s->setEndSpinVar(6 * k);
    s->setEmissionRate(25 * k);
    s->setBlendAdditive(true);
    s->setOpacityModifyRGB(true);
    s->setPositionType(kCCPositionTypeGrouped);
    s->setAutoRemoveOnFinish(true);
}

// Turns the settings into one string, so a single comparison covers them and a failure prints both
// sides. std::to_string keeps six decimals, so smaller differences do not show. A setting added to
// the particle system has to be added here too, or a copy that loses it will go unnoticed.
std::string particleSummary(CCParticleSystem* s) {
    auto c = [](const ccColor4F& v) {
        return std::to_string(v.r) + "," + std::to_string(v.g) + "," + std::to_string(v.b) + "," + std::to_string(v.a);
    };
    auto p = [](const CCPoint& v) { return std::to_string(v.x) + "," + std::to_string(v.y); };
    std::string out = std::to_string(s->getEmitterMode()) + " " + std::to_string(s->getDuration()) + " " +
                      p(s->getSourcePosition()) + " " + p(s->getPosVar()) + " " + std::to_string(s->getLife()) + " " +
                      std::to_string(s->getLifeVar()) + " " + std::to_string(s->getAngle()) + " " +
                      std::to_string(s->getAngleVar()) + " ";
    if (s->getEmitterMode() == kCCParticleModeRadius)
        out += std::to_string(s->getStartRadius()) + " " + std::to_string(s->getStartRadiusVar()) + " " +
               std::to_string(s->getEndRadius()) + " " + std::to_string(s->getEndRadiusVar()) + " " +
               std::to_string(s->getRotatePerSecond()) + " " + std::to_string(s->getRotatePerSecondVar()) + " ";
    else
        out += std::to_string(s->getTangentialAccel()) + " " + std::to_string(s->getTangentialAccelVar()) + " " +
               p(s->getGravity()) + " " + std::to_string(s->getSpeed()) + " " + std::to_string(s->getSpeedVar()) + " " +
               std::to_string(s->getRadialAccel()) + " " + std::to_string(s->getRadialAccelVar()) + " ";
    // The particle total, scale and rotation are part of the text although particleSettings does
    // not set them; the node's position is not.
    out += std::to_string(s->getStartSize()) + " " + std::to_string(s->getStartSizeVar()) + " " +
           std::to_string(s->getEndSize()) + " " + std::to_string(s->getEndSizeVar()) + " " + c(s->getStartColor()) +
           " " + c(s->getStartColorVar()) + " " + c(s->getEndColor()) + " " + c(s->getEndColorVar()) + " " +
           std::to_string(s->getStartSpin()) + " " + std::to_string(s->getStartSpinVar()) + " " +
           std::to_string(s->getEndSpin()) + " " + std::to_string(s->getEndSpinVar()) + " " +
           std::to_string(s->getEmissionRate()) + " " + std::to_string(s->getTotalParticles()) + " " +
           std::to_string(s->isBlendAdditive()) + " " + std::to_string(s->isOpacityModifyRGB()) + " " +
           std::to_string(s->getPositionType()) + " " + std::to_string(s->isAutoRemoveOnFinish()) + " " +
           std::to_string(s->getScaleX()) + " " + std::to_string(s->getScaleY()) + " " + std::to_string(s->getRotation());
    return out;
}

TEST_F(ProxyNodesTest, DuplicateCopiesEveryParticleSettingOfEitherMode) {
    // One pass for each mode, since each reaches a different branch of the copy.
    for (int mode : {int(kCCParticleModeGravity), int(kCCParticleModeRadius)}) {
        SCOPED_TRACE(mode);
        CCParticleSystemQuad* source = CCParticleSystemQuad::createWithTotalParticles(12);
        particleSettings(source, mode, 2.0f);
        // Different factors for x and y show up a copy that uses one for both.
        source->setScaleX(1.5f);
        source->setScaleY(0.5f);
        source->setRotation(33);
        // Made for 3 particles while the source has 12, so duplicate must raise the total for the
        // two summaries to match.
        CCParticleSystemQuad* target = CCParticleSystemQuad::createWithTotalParticles(3);
        CCBProxyEx::duplicate(target, source);
        EXPECT_EQ(particleSummary(source), particleSummary(target));
        // copyNode creates its node itself; the cast checks that it is a quad particle system and
        // not a plain node.
        auto* copy = dynamic_cast<CCParticleSystemQuad*>(CCBProxyEx::copyNode(source));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(particleSummary(source), particleSummary(copy));
        scene->addChild(copy);
        step(3);  // the copy emits into the store it grew
        // Taken out with cleanup, so the next mode starts without this emitter in the scene.
        copy->removeFromParentAndCleanup(true);
    }
}

// The numbers fit -128 - 10 * level: -13 gives 2, and a layer whose level was not set has -128. At
// the extreme levels that product does not fit an int, so the priority is held at the nearest int
// limit. A higher level gives a lower number, which the touch dispatcher serves first.
TEST_F(ProxyNodesTest, ModalPrioritiesStayInRangeAtExtremeViewLevels) {
    UIModelLayer* layer = UIModelLayer::create("", ccColor4B{0, 0, 0, 0});
    ASSERT_NE(nullptr, layer);
    scene->addChild(layer);
    step();
    EXPECT_EQ(-128, layer->getTouchPriority());
    const struct {
        int level;
        int priority;
    } cases[] = {{ModelViewLevel_Lock, -158}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {-13, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        layer->setViewLevel(c.level);
        // The computed value and the one the layer stores must agree right after setViewLevel,
        // with no frame in between.
        EXPECT_EQ(c.priority, calcNodePriority(layer));
        EXPECT_EQ(c.priority, layer->getTouchPriority());
    }
}

}  // namespace
