// Armature animation stepped frame by frame with the director: tweened key
// frames, loops and their events, a movement that completes once, frame
// events in order, go-to, speed and interval changes, and handlers that
// remove or destroy the armature in the middle of a step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/armature/CCArmature.h"
#include "engine/armature/CCArmatureAnimation.h"
#include "engine/armature/CCArmatureDataManager.h"
#include "engine/armature/CCBone.h"
#include "engine/base/CCLog.h"
#include "tests/engine/armature/ArmatureFixtures.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/TestSupport.h"

using namespace engine;
using Events = std::vector<std::string>;

namespace {

class ArmatureAnimationTest : public vorn_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_TRUE(CCArmatureDataManager::sharedArmatureDataManager()->addArmatureFileInfo(
            dir.write("hero.json", vorn_test::heroJson())));
        recorder = vorn_test::EventRecorder::create();
        recorder->retain();
        hero = CCArmature::create("hero");
        ASSERT_NE(nullptr, hero);
        scene->addChild(hero);
        recorder->attach(hero);
        step(1);  // enters; nothing plays yet
    }
    void TearDown() override {
        recorder->release();
        SceneFixture::TearDown();
        CCArmatureDataManager::purge();
    }
    CCArmatureAnimation* anim() { return hero->getAnimation(); }
    CCBone* arm() { return hero->getBone("arm"); }

    vorn_test::TempDir dir;
    vorn_test::EventRecorder* recorder = nullptr;
    CCArmature* hero = nullptr;
};

TEST_F(ArmatureAnimationTest, KeyFramesAreTweenedLinearly) {
    ASSERT_TRUE(anim()->play("walk"));
    EXPECT_FLOAT_EQ(0, arm()->getPositionX());  // frame 0 at once
    step(2);
    EXPECT_EQ(2, anim()->getCurrentFrameIndex());
    EXPECT_FLOAT_EQ(4, arm()->getPositionX());
    EXPECT_FLOAT_EQ(20, arm()->getRotation());
    EXPECT_EQ(215, arm()->getOpacity());
    EXPECT_EQ(0, arm()->getDisplayIndex());
    step(3);  // frame 5: the key frame itself, and its display
    EXPECT_FLOAT_EQ(10, arm()->getPositionX());
    EXPECT_FLOAT_EQ(50, arm()->getRotation());
    EXPECT_EQ(155, arm()->getOpacity());
    EXPECT_EQ(1, arm()->getDisplayIndex());
    step(2);  // frame 7: halfway to frame 9
    EXPECT_FLOAT_EQ(5, arm()->getPositionX());
    EXPECT_FLOAT_EQ(25, arm()->getRotation());
    EXPECT_EQ(205, arm()->getOpacity());
    EXPECT_EQ(128, arm()->getColor().r);
    EXPECT_EQ(192, arm()->getColor().g);
    EXPECT_EQ(255, arm()->getColor().b);
    // The colour and opacity cascade to the display shown.
    CCRGBAProtocol* display = CCRGBAProtocol::of(arm()->getDisplayNode());
    ASSERT_NE(nullptr, display);
    EXPECT_EQ(205, display->getDisplayedOpacity());
    // Bones without key frames are left alone.
    EXPECT_FLOAT_EQ(0, hero->getBone("body")->getPositionX());
}

TEST_F(ArmatureAnimationTest, LoopingMovementRaisesLoopCompleteBeforeTheNextPass) {
    ASSERT_TRUE(anim()->play("walk"));
    EXPECT_TRUE(recorder->events.empty());  // play itself calls nobody
    step(13);
    EXPECT_EQ((Events{"START walk", "step@3/3", "dust@3/3", "lift@7/7", "LOOP_COMPLETE walk", "step@3/3", "dust@3/3"}),
              recorder->take());
    EXPECT_TRUE(anim()->isPlaying());
    EXPECT_FALSE(anim()->isComplete());
    EXPECT_EQ("walk", anim()->getCurrentMovementID());
    EXPECT_EQ(3, anim()->getCurrentFrameIndex());
}

TEST_F(ArmatureAnimationTest, MovementThatDoesNotLoopCompletesOnce) {
    ASSERT_TRUE(anim()->play("die"));
    step(3);
    EXPECT_EQ((Events{"START die", "fall@0/0", "land@3/3"}), recorder->take());
    EXPECT_TRUE(anim()->isPlaying());
    step(20);
    EXPECT_EQ((Events{"COMPLETE die"}), recorder->take());
    EXPECT_FALSE(anim()->isPlaying());
    EXPECT_TRUE(anim()->isComplete());
    EXPECT_EQ("", anim()->getCurrentMovementID());
    EXPECT_EQ(3, anim()->getCurrentFrameIndex());  // stays on its last frame
}

TEST_F(ArmatureAnimationTest, FastMovementRaisesSkippedFrameEventsInOrder) {
    ASSERT_TRUE(anim()->play("fast"));  // 10 frames in 5 ticks
    step(1);
    EXPECT_EQ((Events{"START fast", "a@1/2", "b@2/2"}), recorder->take());
    step(3);
    EXPECT_TRUE(recorder->take().empty());
    step(1);  // the pass ends: frame 9 was never shown, its event still comes, then COMPLETE
    EXPECT_EQ((Events{"c@9/9", "COMPLETE fast"}), recorder->take());
}

TEST_F(ArmatureAnimationTest, PlayConventionsForMinusOne) {
    // loop 1 makes "die" loop; -1 is its own "once".
    ASSERT_TRUE(anim()->play("die", -1, -1, 1));
    step(5);
    EXPECT_EQ((Events{"START die", "fall@0/0", "land@3/3", "LOOP_COMPLETE die", "fall@0/0"}), recorder->take());
    // durationTween 8 plays the 4 frames over 8 ticks; loop 0 plays once.
    ASSERT_TRUE(anim()->play("die", -1, 8, 0));
    step(6);
    EXPECT_EQ(3, anim()->getCurrentFrameIndex());
    step(2);
    EXPECT_EQ((Events{"START die", "fall@0/0", "land@3/3", "COMPLETE die"}), recorder->take());
    // Unknown movements are refused.
    LogCapture::start();
    LogCapture::setEcho(false);
    EXPECT_FALSE(anim()->play("fly"));
    EXPECT_TRUE(LogCapture::contains("armature 'hero' has no movement 'fly'"));
    LogCapture::setEcho(true);
    LogCapture::stop();
    EXPECT_TRUE(anim()->playByIndex(1));
    EXPECT_EQ("die", anim()->getCurrentMovementID());
    EXPECT_FALSE(anim()->playByIndex(9));
}

TEST_F(ArmatureAnimationTest, TransitionAndEasing) {
    CCBone* body = hero->getBone("body");
    body->setPosition(50, 0);
    ASSERT_TRUE(anim()->play("ease"));  // duration_to 2 from the pose shown
    EXPECT_FLOAT_EQ(50, body->getPositionX());
    step(1);
    EXPECT_FLOAT_EQ(25, body->getPositionX());
    EXPECT_FLOAT_EQ(1.5f, body->getScaleY());
    step(1);
    EXPECT_FLOAT_EQ(0, body->getPositionX());
    EXPECT_FLOAT_EQ(2, body->getScaleY());
    step(1);  // frame 1 of 2, eased in: 0.25 of the way
    EXPECT_FLOAT_EQ(25, body->getPositionX());
    EXPECT_FLOAT_EQ(1.5f, body->getScaleX());
    // Easing given to play overrides the movement's.
    ASSERT_TRUE(anim()->play("ease", 0, -1, -1, kCCTweenLinear));
    step(1);
    EXPECT_FLOAT_EQ(50, body->getPositionX());
}

TEST_F(ArmatureAnimationTest, GoToFrameAndPlayOrPause) {
    ASSERT_TRUE(anim()->play("walk"));
    step(1);
    recorder->take();
    anim()->gotoAndPlay(6);
    EXPECT_FLOAT_EQ(7.5f, arm()->getPositionX());
    step(1);
    EXPECT_EQ((Events{"lift@7/7"}), recorder->take());  // no events for the frames jumped over
    anim()->gotoAndPause(2);
    EXPECT_TRUE(anim()->isPause());
    EXPECT_FALSE(anim()->isPlaying());
    EXPECT_FLOAT_EQ(4, arm()->getPositionX());
    step(5);
    EXPECT_EQ(2, anim()->getCurrentFrameIndex());
    anim()->resume();
    step(1);
    EXPECT_EQ((Events{"step@3/3", "dust@3/3"}), recorder->take());
    anim()->gotoAndPlay(99);  // clamped to the last frame
    EXPECT_EQ(9, anim()->getCurrentFrameIndex());
    anim()->pause();
    EXPECT_TRUE(anim()->isPause());
    anim()->stop();
    EXPECT_TRUE(anim()->isComplete());
    EXPECT_FALSE(anim()->isPlaying());
    EXPECT_EQ("", anim()->getCurrentMovementID());
    step(5);
    EXPECT_TRUE(recorder->take().empty());
}

TEST_F(ArmatureAnimationTest, SpeedAndIntervalChangesNeverAdvanceTwice) {
    ASSERT_TRUE(anim()->play("walk"));
    anim()->setSpeedScale(2);
    step(2);
    EXPECT_EQ(4, anim()->getCurrentFrameIndex());
    anim()->setSpeedScale(1);
    anim()->setAnimationInterval(2 * kDt);  // one frame every two director frames
    step(4);
    EXPECT_EQ(6, anim()->getCurrentFrameIndex());
    anim()->setAnimationInterval(kDt);
    step(1);
    EXPECT_EQ(7, anim()->getCurrentFrameIndex());

    // An owner that drives the armature itself turns its own update off:
    // one advance per frame, not two.
    struct Driver : CCNode {
        CCArmature* armature = nullptr;
        void update(float dt) override { armature->update(dt); }
    };
    Driver* driver = new Driver();
    driver->armature = hero;
    scene->addChild(driver);
    driver->release();
    driver->scheduleUpdate();
    hero->setAutoUpdate(false);
    step(2);
    EXPECT_EQ(9, anim()->getCurrentFrameIndex());
    // Leaving and entering the tree again does not bring the own update back.
    hero->retain();
    hero->removeFromParent();
    scene->addChild(hero);
    hero->release();
    step(1);
    EXPECT_EQ(0, anim()->getCurrentFrameIndex());
    hero->setAutoUpdate(true);
    driver->unscheduleUpdate();
    step(2);
    EXPECT_EQ(2, anim()->getCurrentFrameIndex());
}

// The armature's only holder is the scene; each handler removes it.
class RemovalTest : public ArmatureAnimationTest {
protected:
    void removeOn(const std::string& event) {
        recorder->onEvent = [event](const std::string& e, CCArmature* a) {
            if (e == event && a) a->removeFromParent();
        };
    }
};

TEST_F(RemovalTest, HandlerRemovesTheArmatureOnAMovementEvent) {
    long live = CCObject::liveCount();
    removeOn("START die");
    ASSERT_TRUE(anim()->play("die"));
    anim()->setSpeedScale(4);  // the whole movement would run in this step
    step(1);
    EXPECT_EQ((Events{"START die"}), recorder->take());  // nothing after the removal
    EXPECT_EQ(0u, scene->getChildrenCount());
    EXPECT_LT(CCObject::liveCount(), live);  // destroyed at the end of the frame
    step(3);
    EXPECT_TRUE(recorder->take().empty());
}

TEST_F(RemovalTest, HandlerRemovesTheArmatureOnAFrameEvent) {
    removeOn("step@3/3");
    ASSERT_TRUE(anim()->play("walk"));
    anim()->setSpeedScale(20);
    step(1);
    EXPECT_EQ((Events{"START walk", "step@3/3"}), recorder->take());  // "dust" of the same frame is not raised
    EXPECT_EQ(0u, scene->getChildrenCount());
}

TEST_F(RemovalTest, HandlerRemovesTheArmatureOnComplete) {
    removeOn("COMPLETE die");
    ASSERT_TRUE(anim()->play("die"));
    step(10);
    EXPECT_EQ((Events{"START die", "fall@0/0", "land@3/3", "COMPLETE die"}), recorder->take());
    EXPECT_EQ(0u, scene->getChildrenCount());
}

TEST_F(RemovalTest, HandlerDropsTheLastReferenceOfAnArmatureOutsideTheTree) {
    CCArmature* loose = CCArmature::create("hero");
    loose->retain();
    step(1);  // only the test holds it now
    recorder->attach(loose);
    recorder->onEvent = [&loose](const std::string& e, CCArmature* a) {
        if (e == "fall@0/0" && a == loose) {
            loose->release();  // the last reference: destruction waits for the frame's end
            loose = nullptr;
        }
    };
    ASSERT_TRUE(loose->getAnimation()->play("die"));
    loose->getAnimation()->setSpeedScale(4);
    loose->update(kDt);
    EXPECT_EQ((Events{"START die", "fall@0/0"}), recorder->take());
    step(1);  // the pool drains; ASan sees any late use
    EXPECT_EQ(nullptr, loose);
}

TEST_F(RemovalTest, HandlerThatPlaysAnotherMovementDropsTheStaleEvents) {
    recorder->onEvent = [](const std::string& e, CCArmature* a) {
        if (e == "step@3/3") a->getAnimation()->play("die");
    };
    ASSERT_TRUE(anim()->play("walk"));
    anim()->setSpeedScale(20);
    step(1);
    EXPECT_EQ((Events{"START walk", "step@3/3"}), recorder->take());
    anim()->setSpeedScale(1);
    step(1);
    EXPECT_EQ((Events{"START die", "fall@0/0"}), recorder->take());
}

}  // namespace
