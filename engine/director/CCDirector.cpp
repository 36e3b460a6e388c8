/*
 * Runs the frame sequence and holds the scene stack, from which the running scene follows with a
 * delay. Scene calls change the stack at once but only record the target in m_nextScene;
 * stepFrame() later lets setNextScene() do the exit and enter calls. The stack, m_runningScene and
 * m_nextScene each hold their own reference, so a scene taken off the stack survives until it has
 * exited. end() likewise only sets a flag, and purgeDirector() tears everything down and resets
 * the settings for another start.
 */
#include "engine/director/CCDirector.h"

#include "engine/actions/CCActionManager.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCGLView.h"
#include "engine/director/CCKeypadDispatcher.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/director/CCNotificationCenter.h"
#include "engine/director/CCScheduler.h"
#include "engine/director/GLStandIn.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCScene.h"

namespace engine {

namespace {
const double kDefaultAnimationInterval = 1.0 / 60;
}

CCDirector* CCDirector::sharedDirector() {
    // Lives as long as the process: nodes reach the scheduler through it up to
    // the very end.
    static CCDirector* director = new CCDirector();
    return director;
}

CCDirector::CCDirector()
    : m_scheduler(new CCScheduler()),
      m_actionManager(new CCActionManager()),
      m_touchDispatcher(new CCTouchDispatcher()),
      m_keypadDispatcher(new CCKeypadDispatcher()) {
    // This registration makes the scheduler's tick step the actions; the destructor undoes it
    // before the manager is released.
    m_scheduler->scheduleSystemUpdate(m_actionManager);
}

CCDirector::~CCDirector() {
    delete m_keypadDispatcher;
    delete m_touchDispatcher;
    m_scheduler->unscheduleSystemUpdate(m_actionManager);
    safeRelease(m_actionManager);
    safeRelease(m_scheduler);
}

void CCDirector::setOpenGLView(CCGLView* view) {
    m_view = view;
    if (view) m_purged = false;
}

CCSize CCDirector::getWinSize() const { return m_view ? m_view->getDesignResolutionSize() : CCSize(); }

CCSize CCDirector::getVisibleSize() const { return m_view ? m_view->getVisibleSize() : CCSize(); }

CCPoint CCDirector::getVisibleOrigin() const { return m_view ? m_view->getVisibleOrigin() : CCPoint(); }

void CCDirector::setAnimationInterval(double interval) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(interval > 0)) {
        log("CCDirector: animation interval %f ignored", interval);
        return;
    }
    m_animationInterval = interval;
}

void CCDirector::setGLDefaultValues() { GLStandIn::record("setGLDefaultValues"); }

void CCDirector::runWithScene(CCScene* scene) {
    if (!scene) {
        log("CCDirector: runWithScene with a null scene");
        return;
    }
    if (m_runningScene || m_nextScene || !m_sceneStack.empty()) {
        log("CCDirector: runWithScene while a scene runs; replacing it");
        replaceScene(scene);
        return;
    }
    m_purged = false;
    scene->retain();
    m_sceneStack.push_back(scene);
    // Set before the enter calls, so a handler sees this scene as the running one and a
    // replaceScene() from it waits in m_nextScene for the next frame.
    setRetained(m_runningScene, scene);
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
    startAnimation();
}

void CCDirector::replaceScene(CCScene* scene) {
    if (!scene) {
        log("CCDirector: replaceScene with a null scene");
        return;
    }
    // Retained before the old top is released, because both may be the same scene.
    scene->retain();
    if (m_sceneStack.empty()) {
        m_sceneStack.push_back(scene);
    } else {
        CCScene* old = m_sceneStack.back();
        m_sceneStack.back() = scene;
        old->release();
    }
    m_sendCleanupToScene = true;
    setRetained(m_nextScene, scene);
}

void CCDirector::pushScene(CCScene* scene) {
    if (!scene) {
        log("CCDirector: pushScene with a null scene");
        return;
    }
    scene->retain();
    m_sceneStack.push_back(scene);
    m_sendCleanupToScene = false;  // the covered scene comes back later
    setRetained(m_nextScene, scene);
}

void CCDirector::popScene() {
    if (m_sceneStack.empty()) {
        log("CCDirector: popScene with no scene");
        return;
    }
    CCScene* top = m_sceneStack.back();
    m_sceneStack.pop_back();
    top->release();
    // The popped last scene stays in m_runningScene, still entered, until the requested purge
    // exits it.
    if (m_sceneStack.empty()) {
        end();
        return;
    }
    m_sendCleanupToScene = true;
    setRetained(m_nextScene, m_sceneStack.back());
}

void CCDirector::setNextScene() {
    CCScene* next = m_nextScene;  // its reference moves to m_runningScene
    // Cleared before any handler runs, so a scene change requested by an exit or enter handler
    // stays pending for the next frame.
    m_nextScene = nullptr;
    // Happens when a push is popped again before the frame: the target is the scene already
    // running. It gets no exit or enter, and only the extra reference is dropped.
    if (next == m_runningScene) {
        next->release();
        return;
    }
    CCScene* old = m_runningScene;
    if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        if (m_sendCleanupToScene) old->cleanup();
    }
    m_runningScene = next;
    // Released after m_runningScene has moved on, since this may destroy the old scene.
    if (old) old->release();
    next->onEnter();
    next->onEnterTransitionDidFinish();
}

void CCDirector::setNotificationNode(CCNode* node) {
    if (node == m_notificationNode) return;
    if (node) node->retain();
    CCNode* old = m_notificationNode;
    m_notificationNode = node;
    if (old) {
        // The running checks keep enter and exit paired for a node that was entered or exited
        // elsewhere.
        if (old->isRunning()) old->onExit();
        old->release();
    }
    if (node && !node->isRunning()) node->onEnter();
}

void CCDirector::addFrameStartHook(const std::string& id, std::function<void()> fn) {
    for (auto& h : m_hooks)
        if (h->id == id) {
            h->fn = std::move(fn);
            return;
        }
    m_hooks.push_back(std::make_shared<Hook>(Hook{id, std::move(fn), false}));
}

// The flag is seen through the copy that stepFrame() walks, as both vectors share the Hook
// objects. Erasing alone would let a removed hook still run in the current frame.
void CCDirector::removeFrameStartHook(const std::string& id) {
    for (auto it = m_hooks.begin(); it != m_hooks.end(); ++it)
        if ((*it)->id == id) {
            (*it)->removed = true;
            m_hooks.erase(it);
            return;
        }
}

bool CCDirector::hasFrameStartHook(const std::string& id) const {
    for (const auto& h : m_hooks)
        if (h->id == id) return true;
    return false;
}

void CCDirector::stepFrame(float dt) {
    ++m_totalFrames;
    m_deltaTime = dt;

    // 1. Hooks, from a copy: a hook may add or remove hooks.
    std::vector<std::shared_ptr<Hook>> hooks = m_hooks;
    for (const auto& h : hooks) {
        if (h->removed || !h->fn) continue;
        // Replacing a hook assigns to h->fn, which would destroy the callable and its captures in
        // the middle of the call.
        std::function<void()> fn = h->fn;  // the hook may replace itself
        fn();
    }

    // 2. Scene switch.
    if (m_nextScene) setNextScene();

    // 3. Timers.
    m_scheduler->update(m_paused ? 0.0f : dt);

    // 4. Drawing.
    drawScene();

    // 5. Objects autoreleased this frame.
    PoolManager::drainBottom();

    // 6. Shutdown.
    if (m_purgeRequested) purgeDirector();
}

void CCDirector::mainLoop() {
    // The step is the set interval, not measured time, so a late call does not lengthen dt.
    if (m_animating)
        stepFrame(static_cast<float>(m_animationInterval));
    else if (m_purgeRequested)
        purgeDirector();
}

void CCDirector::drawScene() {
    // A new draw log; each root kept alive through its visit.
    CCDrawLog::beginFrame();
    for (CCNode* root : {static_cast<CCNode*>(m_runningScene), m_notificationNode}) {
        if (!root) continue;
        root->retain();
        root->visit();
        root->release();
    }
}

void CCDirector::purgeDirector() {
    // An exit handler or purge hook that calls back here returns at once.
    if (m_purging) return;
    m_purging = true;
    m_purgeRequested = false;

    CCNotificationCenter::sharedNotificationCenter()->postNotification(kDirectorWillExitNotification);

    stopAnimation();
    // Done while the scenes are still entered, so cancel handlers run before their nodes exit.
    m_touchDispatcher->cancelAllTouches();

    // Exit handlers may ask for scene changes; repeat until nothing is left
    // (bounded: a handler that keeps adding scenes cannot hold the purge).
    for (int round = 0; round < 8 && (m_runningScene || m_nextScene || !m_sceneStack.empty()); ++round) {
        // The local takes over the member's reference. With the member empty, a scene started by a
        // handler is not overwritten here and is found by the loop condition for another round.
        CCScene* running = m_runningScene;
        m_runningScene = nullptr;
        if (running) {
            running->onExitTransitionDidStart();
            running->onExit();
            running->cleanup();
        }
        std::vector<CCScene*> stack;
        // Scenes pushed by the cleanups below land in the emptied member and wait for the next
        // round. The running scene is usually in this list too: its cleanup is skipped as already
        // done, but its stack reference is still released.
        stack.swap(m_sceneStack);
        // Covered scenes exited when they were covered; they only need cleanup.
        for (CCScene* s : stack)
            if (s != running) s->cleanup();
        // A separate loop, so a scene's cleanup can still reach the others on the stack.
        for (CCScene* s : stack) s->release();
        safeRelease(m_nextScene);
        if (running) running->release();
    }

    if (CCNode* node = m_notificationNode) {
        m_notificationNode = nullptr;
        if (node->isRunning()) node->onExit();
        node->cleanup();
        node->release();
    }

    m_actionManager->removeAllActions();
    m_scheduler->unscheduleAll();
    m_scheduler->setTimeScale(1.0f);
    // Pooled objects drop their references before the hooks make the caches let go; the second
    // drain takes what the hooks themselves autoreleased.
    PoolManager::drainBottom();
    runPurgeHooks();
    PoolManager::drainBottom();

    if (m_view) m_view->end();
    m_view = nullptr;

    // A fresh start for the next run.
    m_paused = false;
    m_totalFrames = 0;
    m_deltaTime = 0;
    m_projection = kCCDirectorProjection2D;
    m_animationInterval = kDefaultAnimationInterval;
    m_sendCleanupToScene = false;
    m_purgeRequested = false;  // an end() during the purge is part of this one
    m_purged = true;
    ++m_purgeCount;
    m_purging = false;
}

void CCDirector::addPurgeHook(const std::string& id, int order, std::function<void()> fn) {
    removePurgeHook(id);
    auto hook = std::make_shared<PurgeHook>(PurgeHook{id, order, std::move(fn), false});
    // Passing equal orders keeps the order of adding. With hooks at 100, 300 and 300, a new 200
    // goes in second place and a new 300 goes last.
    auto at = m_purgeHooks.begin();
    while (at != m_purgeHooks.end() && (*at)->order <= order) ++at;
    m_purgeHooks.insert(at, hook);
}

void CCDirector::removePurgeHook(const std::string& id) {
    for (auto it = m_purgeHooks.begin(); it != m_purgeHooks.end(); ++it)
        if ((*it)->id == id) {
            (*it)->removed = true;
            m_purgeHooks.erase(it);
            return;
        }
}

bool CCDirector::hasPurgeHook(const std::string& id) const {
    for (const auto& h : m_purgeHooks)
        if (h->id == id) return true;
    return false;
}

void CCDirector::runPurgeHooks() {
    // Unlike stepFrame(), this can call fn in place: addPurgeHook() replaces a hook by making a
    // new object, and this copy keeps the old one alive while it runs.
    std::vector<std::shared_ptr<PurgeHook>> hooks(m_purgeHooks);
    for (const auto& h : hooks)
        if (!h->removed && h->fn) h->fn();
}

}  // namespace engine
