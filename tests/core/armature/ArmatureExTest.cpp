// The game armature created synchronously: creation forms, play controls
// with their boolean results, movement / frame / touch / click events in
// scripts (handlers that remove the armature included), skins, intervals
// without double advance, clones, and teardown.
#include <gtest/gtest.h>

#include <string>

#include "core/anim/CCArmatureEx.h"
#include "core/anim/CCArmatureManager.h"
#include "engine/armature/CCArmatureAnimation.h"
#include "engine/armature/CCBone.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouch.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/scene/CCScene.h"
#include "engine/script/ScriptHandlerRef.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/core/armature/ArmatureExFixture.h"

using engine::CCBone;
using engine::CCDirector;
using engine::CCNode;
using engine::CCPoint;
using engine::PoolManager;

namespace {

// Gives the synchronous tests one shared start: the hero armature in the running scene, held by
// the script global `a`. Each test gets its own fixture object and so its own host, which means
// globals, the `got` list and handlers never carry over from one test to the next.
class ArmatureExSyncTest : public vorn_test::ArmatureExFixture {
protected:
    // `a`: the hero from its JSON config, in the scene.
    void makeHero() {
        // The armature is made by script, so both the global and the scene refer to it. A fatal
        // assertion in this helper ends only the helper: after a failed creation the calling test
        // still runs on.
        lua("a = CCArmatureEx:createFromJson('hero', 'arm/hero.json')\n"
            "scene:addChild(a)");
        ASSERT_NE(nullptr, armature());
    }
    // Looked up afresh through the global `a` at each call, so it follows a reassigned `a`. It
    // must not be called once a script has set `a` to nil, because armature() then gives null.
    engine::CCArmatureAnimation* animation() { return armature()->getAnimation(); }
};

}  // namespace

TEST_F(ArmatureExSyncTest, CreationFormsGiveArmaturesOrNil) {
    // The data goes in first because create('hero') names no config to read it from. The
    // parentheses around h:getBone('arm') cut its results to one value, so create receives exactly
    // two arguments.
    lua("CCArmatureDataManager:sharedArmatureDataManager():addArmatureFileInfo('arm/hero.json')\n"
        "e = CCArmatureEx:create()\n"
        "h = CCArmatureEx:create('hero')\n"
        "n = CCArmatureEx:create('nobody')\n"
        "c = CCArmatureEx:create('hero', (h:getBone('arm')))\n"
        "x = CCArmatureEx:createFromXML('hero', 'arm/hero.xml', 'arm/hero0.plist')\n"
        "j = CCArmatureEx:createFromJson('nobody', 'arm/hero.json')\n");
    EXPECT_EQ("CCArmatureEx CCArmatureEx CCArmatureEx CCArmatureEx", eval("tolua.type(e) .. ' ' .. tolua.type(h) .. ' ' .. "
                                                                          "tolua.type(c) .. ' ' .. tolua.type(x)"));
    // Both failures come from an armature name the data does not hold, once without a config and
    // once with a valid one. tostring is needed because Lua raises an error when nil is
    // concatenated.
    EXPECT_EQ("nil nil", eval("tostring(n) .. ' ' .. tostring(j)"));
    EXPECT_EQ("hero hero", eval("h:getName() .. ' ' .. x:getName()"));
    EXPECT_EQ("arm", eval("c:getParentBone():getName()"));
    // Synchronous creation from the config adds the atlases' frames at once.
    lua("a = CCArmatureEx:createFromJson('hero', 'arm/hero.json')");
    // No frame is stepped between the creation and these checks, so whatever they see was finished
    // inside the call. The body skin comes from the first atlas and the leg skin from the second,
    // so the two sizes together show that both are in.
    CCArmatureEx* a = armature();
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->isLoaded());
    EXPECT_FALSE(a->isAsyncMode());
    EXPECT_EQ(10.0f, a->getBone("body")->getDisplayNode()->getContentSize().width);
    EXPECT_EQ(9.0f, a->getBone("leg")->getDisplayNode()->getContentSize().height);
}

TEST_F(ArmatureExSyncTest, PlayControlsReportWhetherTheyActed) {
    makeHero();
    // Table: script call → result.
    const std::pair<const char*, const char*> steps[] = {
        {"a:playAnimation('nope', true)", "false"},
        {"a:getIsPlaying()", "false"},
        {"a:stopAnimation()", "false"},  // nothing played yet: complete
        {"a:playAnimation('walk', true)", "true"},
        {"a:getCurrentMovementID()", "walk"},
        {"a:getIsPlaying()", "true"},
        {"a:resumeAnimation()", "false"},
        {"a:pauseAnimation()", "true"},
        {"a:pauseAnimation()", "false"},
        {"a:getIsPausing()", "true"},
        {"a:resumeAnimation()", "true"},
        {"a:stopAnimation()", "true"},
        {"a:stopAnimation()", "false"},
        {"a:getCurrentMovementID()", ""},
        {"a:gotoAndPlay('nope', 2)", "false"},
        {"a:gotoAndPause('walk', 4, true)", "true"},
        {"a:getIsPausing()", "true"},
    };
    // The rows run in order on one armature, and each starts from the state the row before left:
    // resume is refused while "walk" plays and accepted after the pause. Results are compared as
    // text, so a stopped armature's movement ID is the empty string. The last row leaves "walk"
    // paused at frame 4.
    for (const auto& s : steps) EXPECT_EQ(s.second, eval(s.first)) << s.first;
    EXPECT_EQ(4, animation()->getCurrentFrameIndex());
    // The movement already playing is not restarted.
    EXPECT_EQ("true", eval("a:resumeAnimation()"));
    host.step(2);
    // Resumed at frame 4, two host frames later it stands at 6. The value is kept because the next
    // play call must leave it alone: it returns true although it changes nothing.
    int frame = animation()->getCurrentFrameIndex();
    EXPECT_EQ(6, frame);
    EXPECT_EQ("true", eval("a:playAnimation('walk', true)"));
    EXPECT_EQ(frame, animation()->getCurrentFrameIndex());
    // The first play made "walk" the default, which the manager's play-all uses.
    EXPECT_EQ("walk", armature()->getDefaultPlayAnimation());
    // An empty ID is ignored, so the second call does not wipe out "die".
    lua("a:setDefaultPlayAnimation('die')\na:setDefaultPlayAnimation('')");
    EXPECT_EQ("die", armature()->getDefaultPlayAnimation());
    // Stopping clears the current movement, so the ID read below can only come from the manager's
    // play-all.
    armature()->stopAnimation();
    CCArmatureManager::getInstance()->playAnimation();
    EXPECT_EQ("die", armature()->getCurrentMovementID());
}

TEST_F(ArmatureExSyncTest, MovementAndFrameEventsReachTheirScriptHandlers) {
    makeHero();
    lua("local function m(arm, kind, id) got[#got + 1] = tolua.type(arm) .. ' ' .. kind .. ' ' .. id end\n"
        "local function f(bone, name, defined, current)\n"
        "  got[#got + 1] = tolua.type(bone) .. ':' .. bone:getName() .. ' ' .. name .. ' ' .. defined .. '/' .. current\n"
        "end\n"
        "a:registerMovementEvent('die', m)\n"
        "a:registerFrameEvent('fall', f)\n"
        "a:registerFrameEvent('land', f)\n"
        "a:registerFrameEvent('', f)\n"
        "a:playAnimation('die', false)");
    // Eight frames carry "die" past its end. The handler registered under the empty name adds no
    // entry, so an empty name does not act as a catch-all; if it did, "fall" and "land" would each
    // be listed twice.
    host.step(8);
    EXPECT_EQ("CCArmatureEx " + std::to_string(engine::START) + " die | CCBone:body fall 0/0 | CCBone:body land 3/3 | "
              "CCArmatureEx " + std::to_string(engine::COMPLETE) + " die",
              got());
    // Unregistered names and other movements are not delivered.
    clearGot();
    // "walk" has its own frame event, "step", but neither that name nor the movement has a handler
    // here, so twelve frames must leave the list empty.
    lua("a:unregisterFrameEvent('land')\na:stopAnimation()\na:playAnimation('walk', true)");
    host.step(12);
    EXPECT_EQ("", got());
    // The stop is needed: "walk" is still playing, and playing the current movement again does not
    // restart it, so no START would be sent to the new handler.
    lua("a:registerMovementEvent('walk', function(arm, kind) got[#got + 1] = kind end)\na:stopAnimation()\n"
        "a:playAnimation('walk', true)");
    host.step(11);
    EXPECT_EQ(std::to_string(engine::START) + " | " + std::to_string(engine::LOOP_COMPLETE), got());
}

TEST_F(ArmatureExSyncTest, HandlersThatRemoveTheArmatureDuringItsOwnUpdate) {
    // Play once, remove on COMPLETE; remove in a frame event; both in the
    // engine's update: the armature goes at the end of the frame.
    lua("a = CCArmatureEx:createFromJson('hero', 'arm/hero.json')\nscene:addChild(a)\n"
        "b = CCArmatureEx:createFromJson('hero', 'arm/hero.json')\nscene:addChild(b)\n"
        "a:registerMovementEvent('die', function(arm, kind)\n"
        "  if kind == 1 then arm:removeFromParentAndCleanup(true); got[#got + 1] = 'a removed' end end)\n"
        "b:registerFrameEvent('step', function(bone) bone:getArmature():removeFromParentAndCleanup(true)\n"
        "  got[#got + 1] = 'b removed' end)\n"
        "a:playAnimation('die', false)\nb:playAnimation('walk', true)\n"
        "a = nil\nb = nil\ncollectgarbage()");
    // The script has dropped its globals and collected them, yet both armatures are still counted:
    // the scene alone keeps them alive. The removal inside a handler therefore takes away the
    // reference they live by.
    EXPECT_EQ(2u, CCArmatureManager::getInstance()->armatureSize());
    host.step(10);
    // "walk" reaches its "step" event before "die" completes, so b goes first. The handler of a
    // tests for kind 1, which is COMPLETE, and so ignores the START event.
    EXPECT_EQ("b removed | a removed", got());
    host.step(1);
    EXPECT_EQ(0u, CCArmatureManager::getInstance()->armatureSize());
}

TEST_F(ArmatureExSyncTest, ScriptEventsKeepTheArmatureToTheEndOfTheFrame) {
    // The handlers are called directly, with a holder node keeping the last
    // reference, and drop the armature through the holder (no call on the
    // armature itself): it must live until the caller is done with it, and
    // go at the end of the frame.
    struct Case {
        // Selects the direct call made further down; any text other than "movement" or "frame"
        // takes the touch branch.
        const char* what;
        // Script run while `a` is still set. Its handler reaches the armature only through the
        // global `holder`.
        const char* registration;
    };
    const Case cases[] = {
        {"movement", "a:registerMovementEvent('walk', function(arm) holder:removeAllChildrenWithCleanup(true) end)"},
        {"frame", "a:registerFrameEvent('step', function(bone) holder:removeAllChildrenWithCleanup(true) end)"},
        {"click", "a:registerClickEvent(function(arm) holder:removeAllChildrenWithCleanup(true)\n"
                  "  got[#got + 1] = 'click' end)\n"
                  "a:registerTouchEvent(function(phase) got[#got + 1] = phase end)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearGot();
        lua("holder = CCNode:create()\nscene:addChild(holder)\n"
            "a = CCArmatureEx:createFromJson('hero', 'arm/hero.json')\nholder:addChild(a)\n" +
            std::string(c.registration) + "\na = nil\ncollectgarbage()");
        host.step(1);  // the creation's autoreleases are drained
        CCArmatureEx* a = armature();
        // The global is nil by now, so the armature has to be fetched through the holder's
        // children. That raw pointer is good only until the host step at the end of the round.
        ASSERT_EQ(nullptr, a);
        a = static_cast<CCArmatureEx*>(global<CCNode>("holder")->getChildren().at(0));
        // Precondition of the whole case: the holder has the one reference left. With a second
        // owner, the handler's removal could not endanger the armature and the test would pass
        // without proving anything.
        ASSERT_EQ(1u, a->retainCount());
        if (std::string(c.what) == "movement") {
            // Called outside a host frame, so nothing drains the pool between the handler's
            // removal and the count check below. The armature must survive on whatever reference
            // the event delivery itself keeps.
            a->getAnimationCallback()->onMovementEvent(a, engine::START, "walk");
        } else if (std::string(c.what) == "frame") {
            a->getAnimationCallback()->onFrameEvent(a->getBone("arm"), "step", 3, 3);
        } else {
            // The touch is made by hand and never passes through the dispatcher, so the test owns
            // it and releases it after the last call that uses it.
            engine::CCTouch* touch = new engine::CCTouch();
            touch->setTouchInfo(1, 100, 100);
            a->setTouchEnabled(true);
            ASSERT_TRUE(a->ccTouchBegan(touch, nullptr));
            a->ccTouchEnded(touch, nullptr);  // the click drops it; "end" follows on a live armature
            touch->release();
            EXPECT_EQ("begin | click | end", got());
        }
        // Still counted after the handler emptied the holder, and gone one frame later: the pair
        // pins the end of life to the end of the frame, neither earlier nor later.
        EXPECT_EQ(1u, CCArmatureManager::getInstance()->armatureSize());
        host.step(1);
        EXPECT_EQ(0u, CCArmatureManager::getInstance()->armatureSize());
        lua("holder:removeFromParentAndCleanup(true)\nholder = nil");
    }
}

TEST_F(ArmatureExSyncTest, ALateEventOnTheCallbackFindsNoArmature) {
    makeHero();
    CCArmatureEx::AnimationCallback* callback = armature()->getAnimationCallback();
    ASSERT_NE(nullptr, callback);
    EXPECT_EQ(armature(), callback->getArmature());
    // The callback is used after its armature has gone, so the test needs a reference of its own.
    // It is paired with the release after the last event.
    callback->retain();  // another holder outlives the armature
    lua("a:registerMovementEvent('walk', function() got[#got + 1] = 'late' end)\n"
        "a:removeFromParentAndCleanup(true)\na = nil\ncollectgarbage()");
    host.step(2);
    EXPECT_EQ(0u, CCArmatureManager::getInstance()->armatureSize());
    // The armature's end clears the callback's pointer back to it. The two events that follow use
    // a movement that had a handler and a null sender, and must neither crash nor record anything.
    EXPECT_EQ(nullptr, callback->getArmature());
    callback->onMovementEvent(nullptr, engine::COMPLETE, "walk");
    callback->onFrameEvent(nullptr, "step", 3, 3);
    callback->release();
    EXPECT_EQ("", got());
}

TEST_F(ArmatureExSyncTest, SkinsByIndexImageAndFrameName) {
    makeHero();
    CCBone* arm = armature()->getBone("arm");
    // The starting count fixes the indices used below: displays 0 and 1 come from the data, the
    // shield image becomes 2 and the leg frame becomes 3.
    ASSERT_EQ(2, arm->getDisplayCount());
    // An image skin after the last display, not shown.
    host.dir().write("res/arm/shield.png", vorn_test::rgbaPng(5, 7));
    lua("a:changeSkinWithSprite('arm', 'arm/shield.png', -1)");
    EXPECT_EQ(3, arm->getDisplayCount());
    EXPECT_EQ(0, arm->getDisplayIndex());
    EXPECT_EQ(5.0f, arm->getDisplayNodeAt(2)->getContentSize().width);
    // Past the end appends; a skin that cannot be made adds nothing.
    lua("a:changeSkinWithSpriteFrameName('arm', 'leg.png', 9)\n"
        "a:changeSkinWithSprite('arm', 'arm/missing.png', 1)\n"
        "a:changeSkinWithSprite('nobone', 'arm/shield.png', 0)");
    // Of the three calls only the first adds a display, taking the count from 3 to 4; its index 9
    // lands at 3. The missing image and the unknown bone are no script errors either, since lua()
    // requires the chunk to succeed.
    EXPECT_EQ(4, arm->getDisplayCount());
    EXPECT_EQ(9.0f, arm->getDisplayNodeAt(3)->getContentSize().height);
    EXPECT_TRUE(logged("arm/missing.png"));
    // Change by index: out-of-range indices are ignored, -1 shows nothing,
    // force keeps the skin whatever the key frames say.
    const std::pair<int, int> changes[] = {{4, 0}, {-2, 0}, {3, 3}, {-1, -1}, {1, 1}};
    // Each pair is the requested index and the index expected afterwards. With four displays, 0 to
    // 3 are valid, so 4 and -2 leave the starting 0 in place. The order matters: a refused request
    // is recognised by the previous index staying.
    for (const auto& c : changes) {
        lua("a:changeSkinWithIndex('arm', " + std::to_string(c.first) + ", true)");
        EXPECT_EQ(c.second, arm->getDisplayIndex()) << c.first;
    }
    lua("a:playAnimation('walk', true)");
    host.step(7);  // past the key frame that shows display 1... and index 1 is forced anyway
    EXPECT_EQ(1, arm->getDisplayIndex());
    lua("a:changeSkinWithIndex('arm', 2, true)");
    host.step(10);
    EXPECT_EQ(2, arm->getDisplayIndex());
}

TEST_F(ArmatureExSyncTest, TouchesDragAndClickWithTheTenUnitRule) {
    // The positions a handler receives are the armature's own position in its parent, shifted by
    // the finger's travel since the touch began. They are not the touch point: a touch from
    // 100,100 to 110,90 turns 200,150 into 210,140. The values after "<" are those of the event
    // before.
    lua("p = CCNode:create()\np:setPosition(ccp(50, 50))\nscene:addChild(p)\n"
        "a = CCArmatureEx:createFromJson('hero', 'arm/hero.json')\na:setPosition(ccp(200, 150))\np:addChild(a)\n"
        "a:registerTouchEvent(function(phase, arm, name, x, y, px, py)\n"
        "  got[#got + 1] = string.format('%s %s %s %d,%d<%d,%d', phase, tolua.type(arm), name, x, y, px, py) end)\n"
        "a:registerClickEvent(function(arm, name) got[#got + 1] = 'click ' .. name end)\n"
        "");
    armature()->setTouchEnabled(true);
    engine::CCTouchDispatcher* touches = CCDirector::sharedDirector()->getTouchDispatcher();
    // Moves of 10 units in both axes still click.
    touches->injectTouch(engine::CCTOUCHBEGAN, 1, 100, 100);
    touches->injectTouch(engine::CCTOUCHMOVED, 1, 110, 90);
    touches->injectTouch(engine::CCTOUCHENDED, 1, 110, 90);
    EXPECT_EQ("begin CCArmatureEx hero 200,150<200,150 | move CCArmatureEx hero 210,140<200,150 | "
              "click hero | end CCArmatureEx hero 210,140<210,140",
              got());
    // 11 units in one axis: no click.
    clearGot();
    // The finger ends exactly where it began, yet no click comes: one move beyond 10 units rules
    // the click out for the rest of the touch, whatever the final distance.
    touches->injectTouch(engine::CCTOUCHBEGAN, 1, 100, 100);
    touches->injectTouch(engine::CCTOUCHMOVED, 1, 100, 111);
    touches->injectTouch(engine::CCTOUCHENDED, 1, 100, 100);
    EXPECT_EQ("begin CCArmatureEx hero 200,150<200,150 | move CCArmatureEx hero 200,161<200,150 | "
              "end CCArmatureEx hero 200,150<200,161",
              got());
    // Cancel; an invisible armature claims nothing.
    clearGot();
    // Beginning at 1,1 gives the same 200,150 as beginning at 100,100, since only travel counts.
    // The cancel at 2,2 therefore reports 201,151.
    touches->injectTouch(engine::CCTOUCHBEGAN, 1, 1, 1);
    touches->injectTouch(engine::CCTOUCHCANCELLED, 1, 2, 2);
    EXPECT_EQ("begin CCArmatureEx hero 200,150<200,150 | cancel CCArmatureEx hero 201,151<200,150", got());
    clearGot();
    lua("a:setVisible(false)");
    touches->injectTouch(engine::CCTOUCHBEGAN, 1, 100, 100);
    touches->injectTouch(engine::CCTOUCHENDED, 1, 100, 100);
    EXPECT_EQ("", got());
    // Registered at priority 0 without swallowing.
    EXPECT_EQ(0, armature()->getTouchPriority());
    EXPECT_FALSE(armature()->isSwallowsTouches());
}

TEST_F(ArmatureExSyncTest, TheFirstIntervalChangeTakesTheAdvanceOver) {
    makeHero();
    lua("a:playAnimation('walk', true)");
    host.step(3);
    EXPECT_EQ(3, animation()->getCurrentFrameIndex());
    EXPECT_FALSE(armature()->isIntervalDriven());
    // Every other frame, one fixed step of the interval: half speed, never
    // the engine's own update on top.
    lua("a:changeAnimationInterval(1 / 30)");
    // Exactly one of the two drives the animation at a time. If auto-update stayed on beside the
    // interval, each frame could advance the movement twice.
    EXPECT_TRUE(armature()->isIntervalDriven());
    EXPECT_FALSE(armature()->isAutoUpdate());
    EXPECT_NEAR(1.0 / 30, animation()->getAnimationInterval(), 1e-6);
    EXPECT_NEAR(1.0 / 30, std::stod(eval("a:getInterval()")), 1e-6);
    // Six frames of 1/60 s hold three ticks of 1/30 s, so the index goes from 3 to 6.
    host.step(6);
    EXPECT_EQ(6, animation()->getCurrentFrameIndex());
    // Back to the manager's interval (the frame interval): one tick a frame.
    lua("a:resetToDefaultInterval()");
    host.step(3);
    EXPECT_EQ(9, animation()->getCurrentFrameIndex());
    // A global change reaches armatures of the default list, once.
    lua("b = CCArmatureEx:createFromJson('hero', 'arm/hero.json')\nscene:addChild(b)\nb:playAnimation('walk', true)");
    CCArmatureEx* b = armature("b");
    host.step(2);
    EXPECT_EQ(2, b->getAnimation()->getCurrentFrameIndex());
    lua("CCArmatureManager:getInstance():changeArmatureInterval(1 / 20)");
    EXPECT_TRUE(b->isIntervalDriven());
    // Until the global change, b ran on the engine's update and stood at 2. Six frames at 1/20 s
    // hold two ticks, which gives 4; a change applied twice or an extra engine update would go
    // further.
    host.step(6);
    EXPECT_EQ(4, b->getAnimation()->getCurrentFrameIndex());
}

TEST_F(ArmatureExSyncTest, PlayByFrameFalseAdvancesByTheTimeThatPassed) {
    makeHero();
    lua("a:setPlayByFrame(false)\na:playAnimation('walk', true)\na:changeAnimationInterval(1 / 120)");
    EXPECT_FALSE(armature()->playByFrame());
    // The time that passed is 4/120 s, so four ticks fall into two frames: in this mode a single
    // frame may advance the movement by more than one.
    host.step(2);  // 2/60 s at 1/120 s a tick
    EXPECT_EQ(4, animation()->getCurrentFrameIndex());
}

TEST_F(ArmatureExSyncTest, CloneLooksAsTheOriginalDoesOnScreen) {
    // The scale and rotation belong to the parent p, while the clone is added straight to the
    // scene. To look the same it must carry them itself: scale 1 times 2 and rotation 0 plus 30.
    // Pausing before the clone is made lets the test see that the playing state is taken over too.
    lua("p = CCNode:create()\np:setScale(2)\np:setRotation(30)\nscene:addChild(p)\n"
        "a = CCArmatureEx:createFromJson('hero', 'arm/hero.json')\np:addChild(a)\n"
        "a:changeAnimationInterval(1 / 30)\na:setPlayByFrame(false)\na:gotoAndPause('walk', 2, true)\n"
        "c = a:cloneArmature()\nscene:addChild(c)");
    CCArmatureEx* c = armature("c");
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("CCArmatureEx", eval("tolua.type(c)"));
    EXPECT_EQ(2.0f, c->getScaleX());
    EXPECT_EQ(2.0f, c->getScaleY());
    EXPECT_EQ(30.0f, c->getRotation());
    EXPECT_NEAR(1.0 / 30, c->getInterval(), 1e-6);
    EXPECT_FALSE(c->playByFrame());
    EXPECT_EQ("walk", c->getCurrentMovementID());
    EXPECT_TRUE(c->getIsPausing());
    // The clone stays outside the manager's list, so calls that go through the manager, such as
    // play-all, are not expected to reach it. Its owner has to control it directly.
    EXPECT_FALSE(c->isManaged());
    EXPECT_EQ(1u, CCArmatureManager::getInstance()->armatureSize());  // only the original
}

TEST_F(ArmatureExSyncTest, TeardownReleasesHandlersAndUnusedAtlases) {
    makeHero();
    lua("a:registerTouchEvent(function() end)\na:registerClickEvent(function() end)\n"
        "a:registerMovementEvent('walk', function() end)\na:registerFrameEvent('step', function() end)");
    // Textures are cached under their full path, so the relative name has to be resolved first.
    // The check that the atlas is present now gives the null result at the end its meaning.
    std::string atlas = engine::CCFileUtils::sharedFileUtils()->fullPathForFilename("arm/hero0.png");
    EXPECT_NE(nullptr, engine::CCTextureCache::sharedTextureCache()->textureForKey(atlas));
    // The count covers the whole Lua state, so only the difference can be tested: one handler each
    // for touch, click, movement and frame makes four.
    int before = engine::ScriptHandlerRef::count(host.L());
    lua("a:removeFromParentAndCleanup(true)\na = nil\ncollectgarbage()");
    host.step(3);
    EXPECT_EQ(0u, CCArmatureManager::getInstance()->armatureSize());
    EXPECT_EQ(before - 4, engine::ScriptHandlerRef::count(host.L()));
    // The deferred release pass dropped the atlas nothing uses any more.
    EXPECT_EQ(nullptr, engine::CCTextureCache::sharedTextureCache()->textureForKey(atlas));
}

TEST_F(ArmatureExSyncTest, NodeOverridesBoxAndVisit) {
    makeHero();
    CCArmatureEx* a = armature();
    a->setContentSize(engine::CCSize(40, 20));
    a->setAnchorPoint(CCPoint(0.5f, 0.25f));
    a->setPosition(CCPoint(100, 50));
    // The origin is the position less the anchor's share of the size: 100 - 0.5 * 40 = 80 and 50 -
    // 0.25 * 20 = 45. The world box has the same x and width, as the scene above adds no shift or
    // scale.
    engine::CCRect local = a->getCascadeBoundingBox(false);
    EXPECT_EQ(80.0f, local.origin.x);
    EXPECT_EQ(45.0f, local.origin.y);
    engine::CCRect world = a->getCascadeBoundingBox(true);
    EXPECT_EQ(80.0f, world.origin.x);
    EXPECT_EQ(40.0f, world.size.width);
    uint64_t before = a->getVisitStamp();
    host.step(1);
    EXPECT_GT(a->getVisitStamp(), before);
    a->setVisible(false);
    // The draw count is shared by all nodes, so it is read directly before the visit, with no host
    // frame in between that would draw other nodes.
    unsigned long drawn = CCNode::drawCount();
    a->visit();
    EXPECT_EQ(drawn, CCNode::drawCount());
}

TEST_F(ArmatureExSyncTest, EveryScriptFunctionIsRegistered) {
    const char* names[] = {"create", "createFromJson", "createFromXML", "playAnimation", "gotoAndPlay",
                           "gotoAndPause", "pauseAnimation", "stopAnimation", "resumeAnimation", "getIsPlaying",
                           "getIsPausing", "setAsyncLoadHandler", "setDefaultPlayAnimation", "changeSkinWithIndex",
                           "changeSkinWithSprite", "changeSkinWithSpriteFrameName", "registerMovementEvent",
                           "registerFrameEvent", "unregisterFrameEvent", "registerTouchEvent", "registerClickEvent",
                           "getCurrentMovementID", "setPlayByFrame", "getInterval", "changeAnimationInterval",
                           "resetToDefaultInterval", "cloneArmature", "createFromJsonAsync"};
    // Looked up on the class table, so no armature or data is needed. The name is printed on
    // failure because the compared text is the same for every entry.
    for (const char* n : names) EXPECT_EQ("function", eval(std::string("type(CCArmatureEx.") + n + ")")) << n;
    // The script base is the engine armature.
    lua("a = CCArmatureEx:create()");
    // Asked of an instance, and not among the names above, because the function is found through
    // the base class.
    EXPECT_EQ("function", eval("type(a.getAnimation)"));
    // Fixes the numbers scripts see for the movement events, which handlers may compare with
    // directly, as the `kind == 1` test in this suite does.
    EXPECT_EQ("0 1 2", eval("START .. ' ' .. COMPLETE .. ' ' .. LOOP_COMPLETE"));
}
