// The rectangle clipping node (pixels at its edge, its two switches), the
// light flash (building, the pulse, pause and resume, bad images) and the
// cooled-down button with its script handlers, through the real host.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "core/anim/AnimParticleSystem.h"
#include "core/anim/HSLSprite.h"
#include "core/anim/LightSprite.h"
#include "core/anim/UIRectClippingNode.h"
#include "core/anim/XButton.h"
#include "core/texture/TextureManger.h"
#include "core/texture/TextureWatcher.h"
#include "engine/textures/CCTextureCache.h"
#include "engine/actions/CCRepeatForever.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/scene/CCClippingNode.h"
#include "engine/scene/CCLayerColor.h"
#include "engine/script/LuaGlue.h"
#include "tests/core/effects/EffectsSupport.h"
#include "tests/support/ScriptHost.h"

using namespace engine;
using render_test::near;

namespace {

class EffectNodesTest : public render_test::RenderFixture {
protected:
    // The fixture is built anew for each test, so files of the same name, such as m.png in two
    // tests, do not meet.
    vorn_test::TempDir dir;
};

// The clip covers x 200 to 299 and y 200 to 259, while the red child starts at 150 on both axes
// and is 300 wide and high. It sticks out on all four sides, so each edge can be probed by itself.
TEST_F(EffectNodesTest, RectClipCutsItsChildrenAtTheEdgeAndObeysItsSwitches) {
    UIRectClippingNode* clip = UIRectClippingNode::create();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getClippingSize().width, 50);
    clip->setClippingSize(CCSize(100, 60));
    // The clipping size is also the content size of the node; the two must stay equal.
    EXPECT_EQ(clip->getContentSize().height, 60);
    clip->setPosition(CCPoint(200, 200));
    CCLayerColor* red = CCLayerColor::create(ccc4(255, 0, 0, 255), 300, 300);
    red->setPosition(CCPoint(-50, -50));
    clip->addChild(red);
    scene->addChild(clip);

    // Clipping off at first: the child is drawn whole.
    CCFrameBuffer fb = frame();
    // Both points lie in the child but outside the clip, one to the right of it and one below its
    // left corner.
    EXPECT_TRUE(near(fb.pixelAtGL(320, 230), render_test::kRed));
    EXPECT_TRUE(near(fb.pixelAtGL(160, 160), render_test::kRed));

    clip->setClippingEnabled(true);
    fb = frame();
    EXPECT_TRUE(near(fb.pixelAtGL(200, 200), render_test::kRed));  // the corner pixel
    EXPECT_TRUE(near(fb.pixelAtGL(299, 259), render_test::kRed));  // last pixel inside
    // The far edges are exclusive: 200 + 100 = 300 is already outside, and so is 200 + 60 = 260.
    // The near edges are inclusive, so 199 is the first pixel cut there.
    EXPECT_TRUE(near(fb.pixelAtGL(300, 230), render_test::kBlack));  // first pixel right of it
    EXPECT_TRUE(near(fb.pixelAtGL(250, 260), render_test::kBlack));  // first pixel above it
    EXPECT_TRUE(near(fb.pixelAtGL(199, 230), render_test::kBlack));
    EXPECT_TRUE(near(fb.pixelAtGL(250, 199), render_test::kBlack));

    clip->setClippingSize(CCSize(40, 40));  // the stencil follows
    fb = frame();
    // With a size of 40 the last pixel inside is 239 on both axes. Red here and black beyond 240
    // show that the change takes effect while clipping stays on.
    EXPECT_TRUE(near(fb.pixelAtGL(239, 239), render_test::kRed));
    EXPECT_TRUE(near(fb.pixelAtGL(241, 220), render_test::kBlack));

    // The other switch stops the node and its children from drawing at all, so the log stays
    // empty; turning clipping off would draw the child whole.
    clip->setEnabled(false);
    EXPECT_FALSE(clip->isEnabled());
    fb = frame();
    EXPECT_TRUE(CCDrawLog::entries().empty());
    EXPECT_TRUE(near(fb.pixelAtGL(220, 220), render_test::kBlack));
}

TEST_F(EffectNodesTest, LightIsMaskedScaledAndPulses) {
    std::string mask = effects_test::solidPng(dir, "mask.png", 80, 40, ccc4(255, 255, 255, 255));
    std::string light = effects_test::solidPng(dir, "light.png", 20, 20, ccc4(200, 60, 60, 255));
    LightSprite* still = LightSprite::create(mask, light);
    ASSERT_NE(still, nullptr);
    ASSERT_NE(still->getLight(), nullptr);
    // The larger ratio is taken so that the light covers the mask both ways. At scale 4 it is 80 ×
    // 80, taller than the 40 of the mask, and the clipping node cuts the rest. The smaller ratio,
    // 2, would cover only half of the width.
    EXPECT_FLOAT_EQ(still->getLight()->getScale(), 4.0f);  // max(80 / 20, 40 / 20)
    EXPECT_NE(dynamic_cast<CCClippingNode*>(still->getChildByTag(LightSprite::kClipTag)), nullptr);
    // Without a duration and a count the light is built but does not pulse.
    EXPECT_EQ(still->getLight()->numberOfRunningActions(), 0u);
    still->setPosition(CCPoint(100, 100));
    scene->addChild(still);
    CCFrameBuffer fb = frame();
    // The light shows through the mask only: 80 × 40 from (100, 100).
    EXPECT_NE(fb.pixelAtGL(120, 120).r, 0);
    // y 150 is 50 above the node's origin, past the mask's height of 40.
    EXPECT_TRUE(near(fb.pixelAtGL(120, 150), render_test::kBlack));

    LightSprite* pulse = LightSprite::create(mask, light, 0.5f, -1);
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->getContentSize().width, 80);
    scene->addChild(pulse);
    HSLSprite* l = pulse->getLight();
    ASSERT_NE(dynamic_cast<CCRepeatForever*>(l->getActionByTag(LightSprite::kFlashActionTag)), nullptr);
    step(15);
    // L climbs evenly over the 0.5 s fade: half-way after 15 steps, at its top after 30.
    EXPECT_NEAR(l->getL(), 0.5f, 1e-4);
    step(15);
    EXPECT_NEAR(l->getL(), 1.0f, 1e-4);
    step(600);  // for ever
    EXPECT_NE(l->getActionByTag(LightSprite::kFlashActionTag), nullptr);
    step(15);
    float at = l->getL();
    pulse->pauseFlash();
    // A pause removes the action and does not just suspend it, so code that looks it up by tag
    // finds none until a flash is resumed.
    EXPECT_EQ(l->getActionByTag(LightSprite::kFlashActionTag), nullptr);
    step(30);
    EXPECT_FLOAT_EQ(l->getL(), at);  // paused where it was
}

TEST_F(EffectNodesTest, RepeatedFlashesKeepTheirColour) {
    std::string mask = effects_test::solidPng(dir, "m.png", 40, 40, ccc4(255, 255, 255, 255));
    std::string light = effects_test::solidPng(dir, "l.png", 40, 40, ccc4(200, 60, 60, 255));
    LightSprite* node = LightSprite::create(mask, light);
    ASSERT_NE(node, nullptr);
    scene->addChild(node);
    HSLSprite* l = node->getLight();
    // Each round starts from what the last one left. If a flash did not undo its change of colour,
    // H would add up, 0.2 in the first round and 0.4 in the second, so the same 0.2 must come back
    // six times.
    for (int flash = 0; flash < 6; ++flash) {
        node->resumeFlash(0.25f, 0.25f, 3);
        // The round before ended with the light hidden, so resuming has to show it again.
        EXPECT_TRUE(l->isVisible());
        step(15);  // the up fade ends
        EXPECT_NEAR(l->getH(), 0.2f, 1e-4) << "flash " << flash;
        // One step more than the 15 of the fade, because the hide comes after the fade has ended.
        step(16);  // the down fade and the hide
        EXPECT_FALSE(l->isVisible());
        // Stops whatever is left of this flash before the next round starts another.
        node->pauseFlash();
    }
    // A count of 0 starts nothing; below -1 runs for ever.
    node->resumeFlash(0.25f, 0);
    EXPECT_EQ(l->getActionByTag(LightSprite::kFlashActionTag), nullptr);
    node->resumeFlash(0.25f, -5);
    EXPECT_NE(dynamic_cast<CCRepeatForever*>(l->getActionByTag(LightSprite::kFlashActionTag)), nullptr);
    // A count of 0 still gives a whole node with its light; it just has nothing running.
    EXPECT_EQ(LightSprite::create(mask, light, 0.5f, 0)->getLight()->numberOfRunningActions(), 0u);
}

TEST_F(EffectNodesTest, MissingOrEmptyImagesGiveNone) {
    std::string mask = effects_test::solidPng(dir, "m.png", 40, 40, ccc4(255, 255, 255, 255));
    std::string light = effects_test::solidPng(dir, "l.png", 40, 40, ccc4(200, 60, 60, 255));
    LogCapture::start();
    // Either image missing makes the whole creation fail, in the short form and in the pulsing
    // one, and the log names the part that could not be made.
    EXPECT_EQ(LightSprite::create(mask, dir.path() + "/none.png"), nullptr);
    EXPECT_EQ(LightSprite::create(dir.path() + "/none.png", light, 1, -1), nullptr);
    EXPECT_EQ(LightSprite::create(mask, dir.path() + "/none.png", 1, 2), nullptr);
    EXPECT_TRUE(LogCapture::contains("LightSprite: cannot make the light"));
    EXPECT_TRUE(LogCapture::contains("LightSprite: cannot make the mask"));
    // The checks above are EXPECTs, which carry on after a failure, so this line is reached and
    // the capture does not run on into later tests.
    LogCapture::stop();
}

// ---- the button, from scripts

void touchAt(CCTouchPhase phase, float x, float y) {
    // The touch id is 1 in every phase, so a began, a moved and an ended sent in turn belong to
    // the same finger.
    CCDirector::sharedDirector()->getTouchDispatcher()->injectTouch(phase, 1, x, y);
}

// Fetches the native object behind a script global. The cast is unchecked, so T must be the class
// the script created. The caller gets no ownership: the pointer is good only while the script or a
// parent node keeps the object alive.
template <class T>
T* globalObject(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    T* t = static_cast<T*>(toluaNativePointer(L, -1));
    // Takes the global off again, so the script stack is as deep as before the call.
    lua_pop(L, 1);
    return t;
}

// Runs after the shared main script, which must have defined `scene`. Size adaption is switched
// off so that the 80 × 40 set here counts and not a size taken from the content. Everything is
// global on purpose: the tests read `log`, fetch `b`, and one of them drops `group` and `b` from
// inside a handler.
const char* kButtonScript = R"(
log = {}
group = TouchGroup:create()
scene:addChild(group)
b = XButton:create()
b:ignoreContentAdaptWithSize(false)
b:setSize(CCSize(80, 40))
b:setPosition(ccp(200, 200))
b:setTouchEnabled(true)
group:addWidget(b)
b:setOnClickScriptHandler(function(sender) log[#log + 1] = 'click ' .. tolua.type(sender) end)
b:registerTouchHandler(function(sender, kind, x, y)
    log[#log + 1] = string.format('touch %d %d %d', kind, x, y)
end)
)";

TEST(XButtonScriptTest, ClicksCoolDownAndLogBothLines) {
    vorn_test::ScriptHost host({{"scripts/main.lua", std::string(vorn_test::runningSceneMain()) + kButtonScript}});
    XButton* b = globalObject<XButton>(host.L(), "b");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ("", host.run("b:setCoolTime(0.5)"));
    LogCapture::start();
    touchAt(CCTOUCHBEGAN, 210, 205);
    touchAt(CCTOUCHMOVED, 212, 206);
    touchAt(CCTOUCHENDED, 214, 207);
    // On release the touch handler runs before the click handler. The kinds are 0 for began, 1 for
    // moved and 2 for ended.
    EXPECT_EQ("touch 0 210 205|touch 1 212 206|touch 2 214 207|click XButton", host.eval("table.concat(log, '|')"));
    EXPECT_TRUE(b->isCooling());
    // A second tap while cooling: the cooling line, no click.
    touchAt(CCTOUCHBEGAN, 210, 205);
    touchAt(CCTOUCHENDED, 210, 205);
    EXPECT_TRUE(LogCapture::contains("============cooling============="));
    EXPECT_FALSE(LogCapture::contains("============coolFinishd============="));
    // The first tap left 4 entries. Two more touch events make 6, and 6 - 2 = 4; a click let
    // through would give 5.
    EXPECT_EQ("4", host.eval("tostring(#log - 2)"));  // two touch events only
    host.step(40);  // past the cool time
    EXPECT_FALSE(b->isCooling());
    EXPECT_TRUE(LogCapture::contains("============coolFinishd============="));
    touchAt(CCTOUCHBEGAN, 210, 205);
    touchAt(CCTOUCHENDED, 210, 205);
    EXPECT_EQ("click XButton", host.eval("log[#log]"));
    // A release outside is a cancel-free end without a click.
    ASSERT_EQ("", host.run("log = {} b:removeOnClickScriptHandler()"));
    // The tap before started a new cool-down. It has to run out first, or the missing click could
    // be put down to cooling.
    host.step(40);
    touchAt(CCTOUCHBEGAN, 210, 205);
    touchAt(CCTOUCHENDED, 210, 205);
    EXPECT_EQ("touch 0 210 205|touch 2 210 205", host.eval("table.concat(log, '|')"));
    LogCapture::stop();
}

// No cool time is set here. A click still starts a cool-down, which lasts until the next step and
// not to the end of the tap itself.
TEST(XButtonScriptTest, DefaultCoolTimeEndsAtTheNextTick) {
    vorn_test::ScriptHost host({{"scripts/main.lua", std::string(vorn_test::runningSceneMain()) + kButtonScript}});
    XButton* b = globalObject<XButton>(host.L(), "b");
    ASSERT_NE(b, nullptr);
    touchAt(CCTOUCHBEGAN, 210, 205);
    touchAt(CCTOUCHENDED, 210, 205);
    EXPECT_TRUE(b->isCooling());
    host.step(1);
    EXPECT_FALSE(b->isCooling());
    // The expression yields 'XButton' only when the title renderer is a CCLabelTTF, so it is the
    // type of the title that is tested, not that of the button.
    EXPECT_EQ("XButton", host.eval("tolua.type(b:getTitleRenderer()) == 'CCLabelTTF' and 'XButton' or 'no'"));
}

TEST(XButtonScriptTest, HandlerThatClosesThePanelOnEndedLeavesTheButtonWhole) {
    vorn_test::ScriptHost host({{"scripts/main.lua", std::string(vorn_test::runningSceneMain()) + kButtonScript}});
    // Replaces the handler of the common script, so entries carry no coordinates. On ended it
    // takes the group off the scene, drops both script references and forces a collection, all
    // while the button is still handling that touch. The button must be kept alive until its click
    // has been delivered.
    ASSERT_EQ("", host.run(R"(
        b:registerTouchHandler(function(sender, kind)
            log[#log + 1] = 'touch ' .. kind
            if kind == 2 then group:removeFromParentAndCleanup(true) group = nil b = nil collectgarbage() end
        end)
    )"));
    touchAt(CCTOUCHBEGAN, 210, 205);
    touchAt(CCTOUCHENDED, 210, 205);
    // Lets releases put off to the end of a step happen inside the test.
    host.step(2);
    EXPECT_EQ("touch 0|touch 2|click XButton", host.eval("table.concat(log, '|')"));
}

TEST(EffectsScriptTest, ScriptsReachTheEffects) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    vorn_test::TempDir dir;
    std::string png = effects_test::solidPng(dir, "s.png", 8, 8, ccc4(10, 20, 30, 255));
    // The path is pasted between single quotes, so it must hold no quote or backslash. The
    // reversed fade is a change of -0.5 in L over half a second, starting from the 0.3 set just
    // before.
    ASSERT_EQ("", host.run("png = '" + png + "'\n" + R"(
        s = HSLSprite:create(png)
        scene:addChild(s)
        s:setHSL(0.1, 0.2, 0.3)
        s:runAction(HSLFade:create(0.5, 0, 0, 0.5):reverse())
        c = UIRectClippingNode:create()
        c:setClippingSize(CCSize(10, 10)) c:setClippingEnabled(true) c:setEnabled(false)
        p = AnimParticleSystem:create('/no/such.plist')
        a = AnimParticleSystem:createWithTotalParticles(5)
        a:setFrameRate(0.05)
        x = XButton:new()
        lit = LightSprite:create(png, png, 0.2, 2)
    )"));
    EXPECT_EQ("0.1 0.2 0.3", host.eval("string.format('%.1f %.1f %.1f', s:getH(), s:getS(), s:getL())"));
    EXPECT_EQ("false", host.eval("tostring(c:isEnabled())"));
    // A failed creation reaches the script as nil, not as an object around a null pointer.
    EXPECT_EQ("nil", host.eval("tostring(p)"));
    auto* a = globalObject<AnimParticleSystem>(host.L(), "a");
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->getFrameDuration(), 0.05f);  // 20 frames per second
    // Nothing has stepped this system, so its store for 5 particles is still empty and has room
    // for a record.
    EXPECT_EQ("true", host.eval("tostring(a:addTexturePoints())"));
    EXPECT_EQ("XButton", host.eval("tolua.type(x)"));
    EXPECT_EQ("LightSprite", host.eval("tolua.type(lit)"));
    host.step(40);
    // 0.3 - 0.5 = -0.2: the 40 steps outlast the fade, and L is not held at 0.
    EXPECT_EQ("-0.20", host.eval("string.format('%.2f', s:getL())"));
}

TEST(EffectsScriptTest, ScriptsShowAndHideTheTextureWatcher) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    ASSERT_EQ("", host.run("TextureManger:getInstance():showTextureWatcher(true)"));
    TextureWatcher* w = TextureManger::getInstance()->getTextureWatcher();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getParent(), CCDirector::sharedDirector()->getRunningScene());
    // One row for each texture in the cache at the time the overlay is shown.
    EXPECT_EQ(w->rowCount(), CCTextureCache::sharedTextureCache()->count());
    host.step(2);
    ASSERT_EQ("", host.run("TextureManger:getInstance():showTextureWatcher(false)"));
    // The pointer `w` is not to be used from here on; the manager is asked again each time.
    EXPECT_EQ(TextureManger::getInstance()->getTextureWatcher(), nullptr);
    host.step(2);
    // Its own Close button, tapped: the overlay goes while its handler runs.
    ASSERT_EQ("", host.run("TextureManger:getInstance():showTextureWatcher(true)"));
    ASSERT_NE(TextureManger::getInstance()->getTextureWatcher(), nullptr);
    host.step(1);
    // The point has to lie on the button as the overlay lays it out. If that layout moves, the tap
    // misses and the check for null below fails.
    touchAt(CCTOUCHBEGAN, 260, 510);
    touchAt(CCTOUCHENDED, 260, 510);
    EXPECT_EQ(TextureManger::getInstance()->getTextureWatcher(), nullptr);
    // Steps on after the overlay was removed from within its own handler, so that anything still
    // referring to it would be reached here.
    host.step(2);
}

}  // namespace
