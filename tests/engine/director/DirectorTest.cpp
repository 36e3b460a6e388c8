/*
 * Drives the shared director frame by frame and compares a log of events with the exact order
 * expected. Scenes, a pooled object and a will-exit listener all append to the same vector, so
 * lifecycle calls, updates, draws, the pool drain and the purge can be placed relative to each
 * other. With no scene running, runWithScene() enters its scene at once, while replace, push, pop
 * and end are requests that the next frame carries out. Because the director is a singleton, the
 * fixture attaches a view before each test and purges the director afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/director/CCNotificationCenter.h"
#include "engine/director/CCScheduler.h"
#include "engine/director/GLStandIn.h"
#include "engine/scene/CCScene.h"

using namespace engine;

namespace {

typedef std::vector<std::string> Events;

// A scene that records its lifecycle, updates and draws.
class RecScene : public CCScene {
public:
    // The scene does not own the event list, which must outlive it: even the exit calls made by a
    // purge write to it.
    RecScene(const std::string& name, Events* ev) : m_name(name), m_events(ev) {}
    // The returned scene is autoreleased. A frame drains the pool, so a test that reads a scene
    // after the director has let go of it must retain it first.
    static RecScene* make(const std::string& name, Events* ev) {
        RecScene* s = new RecScene(name, ev);
        s->init();
        s->autorelease();
        return s;
    }
    // Each override records before calling the base class, so a scene's own entry comes ahead of
    // anything the base call sets off.
    void onEnter() override { rec("enter"); CCScene::onEnter(); }
    void onEnterTransitionDidFinish() override { rec("enterTF"); CCScene::onEnterTransitionDidFinish(); }
    void onExitTransitionDidStart() override { rec("exitTS"); CCScene::onExitTransitionDidStart(); }
    void onExit() override { rec("exit"); CCScene::onExit(); }
    void cleanup() override { rec("cleanup"); CCScene::cleanup(); }
    void draw() override { rec("draw"); }
    void update(float dt) override {
        rec("update");
        dts.push_back(dt);
    }
    std::vector<float> dts;

private:
    void rec(const char* what) { m_events->push_back(m_name + ":" + what); }
    std::string m_name;
    Events* m_events;
};

// Records its destruction (for the end-of-frame pool drain).
class Droplet : public CCObject {
public:
    explicit Droplet(Events* ev) : m_events(ev) {}
    ~Droplet() override { m_events->push_back("drained"); }

private:
    Events* m_events;
};

class ExitListener : public CCObject {
public:
    explicit ExitListener(Events* ev) : m_events(ev) {}
    void willExit(CCObject*) { m_events->push_back("willExit"); }

private:
    Events* m_events;
};

class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = CCDirector::sharedDirector();
        view = CCGLView::sharedOpenGLView();
        view->setFrameSize(960, 640);
        director->setOpenGLView(view);
        // The center is shared and the listener belongs to one test, so this registration has to
        // be undone in TearDown.
        CCNotificationCenter::sharedNotificationCenter()->addObserver(
            &listener, static_cast<CallObjectFn>(&ExitListener::willExit), kDirectorWillExitNotification, nullptr);
    }
    void TearDown() override {
        // Purges first, while the listener and the event list still exist, since the purge writes
        // to both. The pool is drained last but still before the fixture dies, because pooled
        // scenes and droplets point to its event list.
        director->purgeDirector();
        CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(&listener);
        CCGLView::purgeSharedView();
        PoolManager::drainBottom();
    }
    CCDirector* director = nullptr;
    CCGLView* view = nullptr;
    Events ev;
    // Declared after ev, so it is built later and destroyed earlier than the list it writes to.
    ExitListener listener{&ev};
};

}  // namespace

TEST_F(DirectorTest, DefaultsAndWindowSize) {
    EXPECT_EQ(0.016666666666666666, director->getAnimationInterval());
    EXPECT_EQ(kCCDirectorProjection2D, director->getProjection());
    EXPECT_EQ(view, director->getOpenGLView());
    EXPECT_EQ(CCSize(960, 640), director->getWinSize());
    // The window size follows the design resolution, not the frame: 960 / 480 gives the scale of
    // 2.
    view->setDesignResolutionSize(480, 320);
    EXPECT_EQ(CCSize(480, 320), director->getWinSize());
    EXPECT_EQ(CCSize(480, 320), director->getVisibleSize());
    EXPECT_FLOAT_EQ(2.0f, view->getScaleX());
    // Without a view the director has no size to report.
    director->setOpenGLView(nullptr);
    EXPECT_EQ(CCSize(), director->getWinSize());
}

TEST_F(DirectorTest, OneFrameRunsItsStepsInOrder) {
    RecScene* first = RecScene::make("first", &ev);
    director->runWithScene(first);
    EXPECT_EQ((Events{"first:enter", "first:enterTF"}), ev);  // at once
    EXPECT_TRUE(director->isAnimating());
    EXPECT_EQ(first, director->getRunningScene());

    RecScene* second = RecScene::make("second", &ev);
    second->retain();  // read after the purge
    second->scheduleUpdate();  // paused until it runs
    director->replaceScene(second);
    // The hook marks the start of the frame, and the object it leaves in the pool marks the drain
    // by being destroyed.
    director->addFrameStartHook("test", [&] {
        ev.push_back("hook");
        (new Droplet(&ev))->autorelease();
    });
    // Only a request: the purge comes at the end of the frame stepped below, after the second
    // scene has been entered, updated and drawn.
    director->end();
    ev.clear();
    director->stepFrame(0.25f);
    director->removeFrameStartHook("test");
    // The order fixed here is hook, scene change, update, draw, pool drain, purge. The drain has
    // to come before "willExit" and the scene's exit calls.
    EXPECT_EQ((Events{"hook", "first:exitTS", "first:exit", "first:cleanup", "second:enter", "second:enterTF",
                      "second:update", "second:draw", "drained", "willExit", "second:exitTS", "second:exit",
                      "second:cleanup"}),
              ev);
    EXPECT_EQ((std::vector<float>{0.25f}), second->dts);
    EXPECT_TRUE(director->isPurged());
    EXPECT_EQ(nullptr, director->getRunningScene());
    EXPECT_EQ(nullptr, director->getOpenGLView());
    EXPECT_TRUE(view->isEnded());
    // The pool gave up its reference in the drain and the director in the purge, which leaves the
    // one retained above.
    EXPECT_EQ(1u, second->retainCount());
    second->release();
}

TEST_F(DirectorTest, SceneStackPushPopReplace) {
    // Counts are compared with this baseline, as other objects such as the fixture's listener are
    // alive too.
    long live = CCObject::liveCount();
    RecScene* a = RecScene::make("a", &ev);
    director->runWithScene(a);
    PoolManager::drainBottom();  // only the director holds the scenes now
    ev.clear();

    RecScene* b = RecScene::make("b", &ev);
    director->pushScene(b);
    EXPECT_EQ(a, director->getRunningScene());  // not before the next frame
    director->stepFrame(0.1f);
    EXPECT_EQ((Events{"a:exitTS", "a:exit", "b:enter", "b:enterTF", "b:draw"}), ev);  // a is covered: no cleanup
    EXPECT_EQ(2u, director->sceneStackSize());

    ev.clear();
    director->popScene();
    director->stepFrame(0.1f);
    // A popped scene gets its cleanup, unlike the covered one above, and the scene below is
    // entered again without being rebuilt.
    EXPECT_EQ((Events{"b:exitTS", "b:exit", "b:cleanup", "a:enter", "a:enterTF", "a:draw"}), ev);
    EXPECT_EQ(live + 1, CCObject::liveCount());  // b is gone

    ev.clear();
    RecScene* c = RecScene::make("c", &ev);
    director->replaceScene(c);
    director->stepFrame(0.1f);
    EXPECT_EQ((Events{"a:exitTS", "a:exit", "a:cleanup", "c:enter", "c:enterTF", "c:draw"}), ev);
    EXPECT_EQ(1u, director->sceneStackSize());
    EXPECT_EQ(live + 1, CCObject::liveCount());  // a is gone, c runs

    // Popping the last scene ends the director on that frame.
    ev.clear();
    // No scene is left to change to, so c stays running, is drawn once more and gets its exit
    // calls from the purge.
    director->popScene();
    director->stepFrame(0.1f);
    EXPECT_EQ((Events{"c:draw", "willExit", "c:exitTS", "c:exit", "c:cleanup"}), ev);
    EXPECT_EQ(live, CCObject::liveCount());
}

TEST_F(DirectorTest, NotificationNodeIsIndependentOfSceneChanges) {
    RecScene* scene = RecScene::make("scene", &ev);
    // Not autoreleased: the test owns this reference and gives it back with release() below.
    RecScene* top = new RecScene("top", &ev);
    top->init();
    director->runWithScene(scene);
    director->setNotificationNode(top);
    // The node is entered as soon as it is set, and without the transition call that a scene gets.
    EXPECT_EQ((Events{"scene:enter", "scene:enterTF", "top:enter"}), ev);
    EXPECT_EQ(2u, top->retainCount());  // ours and the director's

    ev.clear();
    director->replaceScene(RecScene::make("next", &ev));
    director->stepFrame(0.1f);
    // The scene change sends no enter or exit to the node, which is drawn after the scene.
    EXPECT_EQ((Events{"scene:exitTS", "scene:exit", "scene:cleanup", "next:enter", "next:enterTF", "next:draw",
                      "top:draw"}),
              ev);
    EXPECT_TRUE(top->isRunning());

    ev.clear();
    RecScene* other = RecScene::make("other", &ev);
    director->setNotificationNode(other);
    // Swapping the node takes effect without a frame. The old one gets onExit() but no cleanup,
    // and the director drops its reference.
    EXPECT_EQ((Events{"top:exit", "other:enter"}), ev);
    EXPECT_EQ(1u, top->retainCount());
    EXPECT_FALSE(top->isRunning());
    top->release();
    EXPECT_EQ(other, director->getNotificationNode());
}

TEST_F(DirectorTest, EndPurgesOnTheNextFrameAndPostsWillExitOnce) {
    director->runWithScene(RecScene::make("s", &ev));
    director->end();
    // A second request before the purge must not lead to a second "willExit".
    director->end();
    EXPECT_TRUE(director->isEndRequested());
    EXPECT_FALSE(director->isPurged());
    ev.clear();

    // While the animation is stopped, mainLoop runs no frame but still purges.
    director->stopAnimation();
    unsigned int frames = director->getTotalFrames();
    // The director and its purge count carry over from earlier tests, so only the difference means
    // anything.
    unsigned int purges = director->purgeCount();
    director->mainLoop();
    EXPECT_EQ(frames, director->getTotalFrames());
    EXPECT_EQ((Events{"willExit", "s:exitTS", "s:exit", "s:cleanup"}), ev);
    EXPECT_EQ(purges + 1, director->purgeCount());
    EXPECT_TRUE(director->isPurged());
    EXPECT_FALSE(director->isAnimating());

    ev.clear();
    // After a purge, neither way of running a frame may log anything or purge again.
    director->stepFrame(0.1f);
    director->mainLoop();
    EXPECT_TRUE(ev.empty());

    // An end() asked for by a will-exit observer belongs to this purge.
    director->setOpenGLView(view);
    director->runWithScene(RecScene::make("t", &ev));
    // Calls end() from inside the purge that is already under way.
    struct Ender : CCObject {
        void willExit(CCObject*) { CCDirector::sharedDirector()->end(); }
    } ender;
    CCNotificationCenter::sharedNotificationCenter()->addObserver(
        &ender, static_cast<CallObjectFn>(&Ender::willExit), kDirectorWillExitNotification, nullptr);
    director->end();
    director->stepFrame(0.1f);
    // If the nested end() had left a request behind, this second frame would purge again and log
    // another "willExit".
    director->stepFrame(0.1f);
    CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(&ender);
    EXPECT_EQ(1, std::count(ev.begin(), ev.end(), "willExit"));
    EXPECT_FALSE(director->isEndRequested());
}

TEST_F(DirectorTest, ReusableAfterPurge) {
    // Each round must start from scratch: the purge drops the view and puts the interval back to
    // its default, so both are set again.
    for (int round = 0; round < 3; ++round) {
        director->setOpenGLView(view);
        director->setAnimationInterval(0.5);
        RecScene* s = RecScene::make("s", &ev);
        s->scheduleUpdate();
        director->runWithScene(s);
        EXPECT_FALSE(director->isPurged());
        EXPECT_EQ(s, director->getRunningScene());
        director->mainLoop();
        director->mainLoop();
        // The count is 2 in every round, so it starts afresh after a purge.
        EXPECT_EQ(2u, director->getTotalFrames());
        // mainLoop() takes no delta; it passes on the animation interval, 0.5 here.
        EXPECT_EQ((std::vector<float>{0.5f, 0.5f}), s->dts) << "round " << round;
        director->purgeDirector();
        EXPECT_EQ(0u, director->getScheduler()->updateCount());
        EXPECT_EQ(0.016666666666666666, director->getAnimationInterval());
    }
    // One for each round's purge; the purge in TearDown comes after this check.
    EXPECT_EQ(3, std::count(ev.begin(), ev.end(), "willExit"));
}

TEST_F(DirectorTest, PausedDirectorTicksWithZeroDelta) {
    RecScene* s = RecScene::make("s", &ev);
    director->runWithScene(s);
    s->scheduleUpdate();
    director->pause();
    EXPECT_TRUE(director->isPaused());
    director->stepFrame(0.25f);
    director->resume();
    director->stepFrame(0.25f);
    // A paused frame still calls update(), with a delta of 0 in place of 0.25.
    EXPECT_EQ((std::vector<float>{0.0f, 0.25f}), s->dts);
    EXPECT_EQ(2, std::count(ev.begin(), ev.end(), "s:draw"));  // paused frames still draw
}

TEST_F(DirectorTest, FrameStartHooksMayChangeTheHookList) {
    // In the first frame "a" runs, removes "b" before its turn, and adds "c" and its own
    // replacement, neither of which runs yet. In the second frame the replacement runs ahead of
    // "c", so it has kept the place of the old "a".
    director->addFrameStartHook("a", [&] {
        ev.push_back("a");
        director->removeFrameStartHook("b");
        director->addFrameStartHook("c", [&] { ev.push_back("c"); });
        director->addFrameStartHook("a", [&] { ev.push_back("a2"); });  // replaces itself
    });
    director->addFrameStartHook("b", [&] { ev.push_back("b"); });
    director->stepFrame(0.1f);
    director->stepFrame(0.1f);
    EXPECT_EQ((Events{"a", "a2", "c"}), ev);
    EXPECT_FALSE(director->hasFrameStartHook("b"));
    // The hooks refer to this fixture's members while the director lives on, so they are taken out
    // before the test ends.
    director->removeFrameStartHook("a");
    director->removeFrameStartHook("c");
    EXPECT_FALSE(director->hasFrameStartHook("a"));
}

TEST_F(DirectorTest, GLRecoveryCallsAreLoggedInOrder) {
    // The log is shared by the whole program, so entries from earlier calls are dropped first.
    GLStandIn::clearCallLog();
    int reloads = 0;
    GLStandIn::setTextureReloadHook([&] { ++reloads; });
    GLStandIn::initDrawingPrimitives();
    GLStandIn::invalidateStateCache();
    GLStandIn::reloadDefaultShaders();
    GLStandIn::reloadAllTextures();
    director->setGLDefaultValues();
    // The hook refers to the local counter and must not stay set after this test. The reload that
    // follows is still logged but no longer counted, which is why reloads ends at 1.
    GLStandIn::setTextureReloadHook(nullptr);
    GLStandIn::reloadAllTextures();
    EXPECT_EQ((std::vector<std::string>{"initDrawingPrimitives", "invalidateStateCache", "reloadDefaultShaders",
                                        "reloadAllTextures", "setGLDefaultValues", "reloadAllTextures"}),
              GLStandIn::callLog());
    EXPECT_EQ(1, reloads);
    GLStandIn::clearCallLog();
    EXPECT_TRUE(GLStandIn::callLog().empty());
}
