// The action manager: running state, tags, pause, and changes made from
// inside a step (removals, stops, additions, destroyed targets).
#include <string>
#include <vector>

#include "engine/actions/CCCallFunc.h"
#include "engine/actions/CCCallFuncN.h"
#include "engine/actions/CCDelayTime.h"
#include "engine/actions/CCMoveTo.h"
#include "engine/actions/CCRemoveSelf.h"
#include "engine/actions/CCSequence.h"
#include "engine/base/CCLog.h"
#include "tests/engine/actions/ActionFixture.h"

using namespace engine;

namespace {

class ActionManagerTest : public vorn_test::ActionFixture {};

// Counts destructions through a flag owned by the test.
class Watched : public CCNodeRGBA {
public:
    explicit Watched(bool* gone) : m_gone(gone) {}
    ~Watched() override { *m_gone = true; }
    static Watched* make(bool* gone) {
        Watched* w = new Watched(gone);
        w->init();
        w->autorelease();
        return w;
    }

private:
    bool* m_gone;
};

// Stops and records when stopped.
class StopProbe : public CCDelayTime {
public:
    static StopProbe* make(float d, int* stops) {
        StopProbe* p = new StopProbe();
        p->initWithDuration(d);
        p->m_stops = stops;
        p->autorelease();
        return p;
    }
    void stop() override {
        ++*m_stops;
        CCDelayTime::stop();
    }

private:
    int* m_stops = nullptr;
};

TEST_F(ActionManagerTest, ActionsWaitWhileTheTargetDoesNotRun) {
    CCNodeRGBA* loose = CCNodeRGBA::create();
    loose->retain();
    loose->runAction(CCMoveBy::create(0.5f, ccp(30, 0)));
    EXPECT_TRUE(manager()->isTargetPaused(loose));
    step(60);
    EXPECT_EQ(0, loose->getPositionX());
    scene->addChild(loose);
    loose->release();
    EXPECT_FALSE(manager()->isTargetPaused(loose));
    step(30);
    EXPECT_EQ(30, loose->getPositionX());

    // Leaving the tree without clean-up pauses; coming back resumes.
    loose->runAction(CCMoveBy::create(0.5f, ccp(30, 0)));
    step(15);
    loose->retain();
    loose->removeFromParentAndCleanup(false);
    step(30);
    EXPECT_EQ(45, loose->getPositionX());
    scene->addChild(loose);
    loose->release();
    step(15);
    EXPECT_EQ(60, loose->getPositionX());

    // Explicit pause and resume.
    node->runAction(CCMoveBy::create(0.5f, ccp(10, 0)));
    node->pauseSchedulerAndActions();
    step(40);
    EXPECT_EQ(0, node->getPositionX());
    node->resumeSchedulerAndActions();
    step(30);
    EXPECT_EQ(10, node->getPositionX());
}

TEST_F(ActionManagerTest, TagsCountsAndStops) {
    int stops = 0;
    CCAction* a = StopProbe::make(1, &stops);
    CCAction* b = StopProbe::make(1, &stops);
    CCAction* c = StopProbe::make(1, &stops);
    a->setTag(7);
    b->setTag(7);
    c->setTag(8);
    for (CCAction* x : {a, b, c}) node->runAction(x);
    EXPECT_EQ(3u, node->numberOfRunningActions());
    EXPECT_EQ(a, node->getActionByTag(7));
    EXPECT_EQ(node, a->getTarget());
    node->stopActionByTag(7);  // the first with the tag
    EXPECT_EQ(b, node->getActionByTag(7));
    EXPECT_EQ(1, stops);
    EXPECT_EQ(nullptr, a->getTarget());
    EXPECT_EQ(node, a->getOriginalTarget());
    node->stopAction(c);
    EXPECT_EQ(nullptr, node->getActionByTag(8));
    EXPECT_EQ(2u, stops + 0u);
    node->stopAllActions();
    EXPECT_EQ(0u, node->numberOfRunningActions());
    EXPECT_EQ(3, stops);

    // A running action cannot run a second time; a finished one can.
    LogCapture::start();
    LogCapture::setEcho(false);
    CCAction* move = CCMoveBy::create(0.1f, ccp(1, 0));
    node->runAction(move);
    node->runAction(move);
    EXPECT_TRUE(LogCapture::contains("CCActionManager: action already running"));
    EXPECT_EQ(1u, node->numberOfRunningActions());
    EXPECT_EQ(nullptr, node->runAction(nullptr));
    LogCapture::stop();
    move->retain();
    step(10);
    node->runAction(move);
    EXPECT_EQ(1u, node->numberOfRunningActions());
    move->release();
}

TEST_F(ActionManagerTest, CallbackThatRemovesItsTargetFinishesTheStep) {
    bool gone = false;
    Watched* w = Watched::make(&gone);
    scene->addChild(w);
    std::vector<std::string> seen;
    // The call removes its target (the last reference) and then reads it.
    w->runAction(CCSequence::create({CCDelayTime::create(0.1f), CCCallFuncN::create([&](CCNode* target) {
                                         target->removeFromParent();
                                         seen.push_back(gone ? "gone" : "alive");
                                         target->setPosition(1, 1);
                                     }),
                                     CCCallFunc::create([&] { seen.push_back("after"); })}));
    step(6);
    EXPECT_TRUE(gone);
    // Clean-up stopped the sequence, but its step ran to the end of the
    // frame's time (the following call was due in the same step).
    EXPECT_EQ((std::vector<std::string>{"alive", "after"}), seen);
    EXPECT_EQ(0u, manager()->numberOfRunningActions());
    step(10);

    // Remove-self ends the node's actions the same way.
    gone = false;
    Watched* w2 = Watched::make(&gone);
    scene->addChild(w2);
    w2->runAction(CCSequence::create({CCDelayTime::create(0.05f), CCRemoveSelf::create(),
                                      CCDelayTime::create(1), CCCallFunc::create([&] { seen.push_back("late"); })}));
    w2->runAction(CCMoveBy::create(2, ccp(5, 5)));
    step(3);
    EXPECT_TRUE(gone);
    step(120);
    EXPECT_EQ(2u, seen.size());
}

TEST_F(ActionManagerTest, CallbackThatStopsOtherActionsAndTargets) {
    CCNodeRGBA* other = CCNodeRGBA::create();
    scene->addChild(other);
    CCAction* otherMove = other->runAction(CCMoveBy::create(1, ccp(60, 0)));
    CCAction* ownMove = node->runAction(CCMoveBy::create(1, ccp(60, 0)));
    int stops = 0;
    CCAction* probe = StopProbe::make(1, &stops);
    node->runAction(probe);
    // Added after the others: its step may stop them (node's are earlier in
    // this target, other's target comes later in the tick).
    CCNodeRGBA* third = CCNodeRGBA::create();
    scene->addChild(third);
    CCSequence* stopper = CCSequence::create({CCDelayTime::create(0.25f), CCCallFunc::create([&] {
                                                  node->stopAllActions();
                                                  other->removeFromParent();  // its actions end with it
                                                  third->stopAllActions();    // stops this very sequence
                                              }),
                                              CCCallFunc::create([&] { ++stops; })});
    third->runAction(stopper);
    stopper->retain();
    ownMove->retain();
    step(15);
    EXPECT_EQ(0u, manager()->numberOfRunningActions());
    EXPECT_EQ(1 + 1, stops);  // the probe's stop, then the call after the stopper's call in the same step
    EXPECT_EQ(nullptr, stopper->getTarget());
    EXPECT_EQ(nullptr, ownMove->getTarget());
    stopper->release();
    ownMove->release();
    EXPECT_NEAR(15, node->getPositionX(), 1e-3);
    (void)otherMove;
    step(60);
    EXPECT_NEAR(15, node->getPositionX(), 1e-3);
}

TEST_F(ActionManagerTest, ActionsAddedDuringATickStepFromTheNextTick) {
    std::vector<int> frames;
    int frame = 0;
    node->runAction(CCCallFunc::create([&] {
        node->runAction(CCCallFunc::create([&] { frames.push_back(frame); }));
        CCNodeRGBA* fresh = CCNodeRGBA::create();
        scene->addChild(fresh);
        fresh->runAction(CCCallFunc::create([&] { frames.push_back(100 + frame); }));
    }));
    for (frame = 1; frame <= 3; ++frame) step();
    EXPECT_EQ((std::vector<int>{2, 102}), frames);
}

TEST_F(ActionManagerTest, DestroyedTargetsAndThePurgeDropActions) {
    bool gone = false;
    Watched* loose = Watched::make(&gone);
    loose->runAction(CCMoveBy::create(1, ccp(1, 1)));
    EXPECT_EQ(1u, manager()->numberOfRunningActions());
    engine::PoolManager::drainBottom();  // its only reference: the autorelease
    EXPECT_TRUE(gone);
    EXPECT_EQ(0u, manager()->numberOfRunningActions());

    node->runAction(CCMoveBy::create(1, ccp(1, 1)));
    CCNode* kept = CCNode::create();
    kept->retain();
    kept->runAction(CCMoveBy::create(1, ccp(1, 1)));
    director->purgeDirector();
    EXPECT_EQ(0u, manager()->numberOfRunningActions());
    kept->release();
    // The manager keeps stepping after the purge.
    director->setOpenGLView(view);
    scene = CCScene::create();
    director->runWithScene(scene);
    CCNodeRGBA* again = CCNodeRGBA::create();
    scene->addChild(again);
    again->runAction(CCMoveBy::create(0.5f, ccp(30, 0)));
    step(30);
    EXPECT_EQ(30, again->getPositionX());
}

}  // namespace
