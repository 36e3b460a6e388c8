#pragma once
// The director: owns the scene stack and the scheduler and runs frames.
//
// Time is explicit: stepFrame(dt) runs exactly one frame, in this order:
//   1. frame-start hooks (subsystems deliver their due asynchronous results)
//   2. the pending scene switch: the old scene gets onExitTransitionDidStart
//      and onExit (and cleanup unless it was covered by pushScene), then the
//      new one gets onEnter and onEnterTransitionDidFinish
//   3. the scheduler's tick (time-scaled, dt 0 while the director is
//      paused): first its system update, the action manager, which steps
//      every running action; then the per-frame updates by priority, the
//      timed operations and the script entries
//   4. visit of the running scene, then of the notification node (the draw
//      log of the GL stand-in collects this frame's draws)
//   5. drain of the main thread's autorelease pool
//   6. the purge, when end() was requested
// Touches injected between frames (CCTouchDispatcher) are dispatched at
// once, outside this sequence, as the platform would between two frames;
// a played touch script (TouchScript, vorn-host --touch) injects its steps
// from a frame-start hook, in step 1. Actions started during a frame first
// step in the next frame's tick.
// mainLoop() is the host's per-frame call: one stepFrame of the animation
// interval while animating; while the animation is stopped only a requested
// purge runs.
//
// Purge: posts kDirectorWillExitNotification first, then stops the
// animation, exits, cleans up and releases the scenes and the notification
// node, unschedules everything, drains the pool, runs the purge hooks (the
// caches let go of what they hold: readers, armature data, sprite frames,
// then textures), drains again and detaches (ends) the GL view. The director
// stays usable afterwards: setOpenGLView and runWithScene
// start it again. The scheduler object lives as long as the process.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"

namespace engine {

class CCGLView;
class CCNode;
class CCScene;
class CCScheduler;
class CCActionManager;
class CCKeypadDispatcher;
class CCTouchDispatcher;

enum { kCCDirectorProjection2D = 0, kCCDirectorProjection3D = 1 };

// The fixed order of the purge hooks (lower first): what holds frames and
// textures lets go before the caches that own them.
enum {
    kCCPurgeOrderReaders = 100,       // layout and scene readers
    kCCPurgeOrderArmatureData = 200,  // armature data manager
    kCCPurgeOrderFonts = 250,         // bitmap-font configurations, font faces
    kCCPurgeOrderSpriteFrames = 300,  // sprite-frame cache
    kCCPurgeOrderTextures = 400,      // texture cache
};

class CCDirector : public CCObject {
public:
    static CCDirector* sharedDirector();

    // The GL view is not owned.
    void setOpenGLView(CCGLView* view);
    CCGLView* getOpenGLView() const { return m_view; }
    // Design size of the GL view (its frame size without a design
    // resolution); zero without a view.
    CCSize getWinSize() const;
    CCSize getVisibleSize() const;
    CCPoint getVisibleOrigin() const;

    void setProjection(int projection) { m_projection = projection; }
    int getProjection() const { return m_projection; }
    void setAnimationInterval(double interval);
    double getAnimationInterval() const { return m_animationInterval; }
    void startAnimation() { m_animating = true; }
    void stopAnimation() { m_animating = false; }
    bool isAnimating() const { return m_animating; }
    void pause() { m_paused = true; }
    void resume() { m_paused = false; }
    bool isPaused() const { return m_paused; }
    // Records "setGLDefaultValues" in the GL stand-in's call log.
    void setGLDefaultValues();

    // Scenes. runWithScene when nothing runs makes the scene run at once (it
    // enters) and starts the animation; when a scene runs already it acts as
    // replaceScene. Every other change takes effect at the start of the next
    // frame. replaceScene cleans the old scene up; pushScene covers it (it
    // exits without cleanup and comes back on popScene). popScene of the last
    // scene ends the director.
    void runWithScene(CCScene* scene);
    void replaceScene(CCScene* scene);
    void pushScene(CCScene* scene);
    void popScene();
    CCScene* getRunningScene() const { return m_runningScene; }
    size_t sceneStackSize() const { return m_sceneStack.size(); }

    // Drawn after the running scene, whatever scene runs. Retained; the new
    // node gets onEnter (unless it already runs), the one it replaces onExit.
    void setNotificationNode(CCNode* node);
    CCNode* getNotificationNode() const { return m_notificationNode; }

    CCScheduler* getScheduler() const { return m_scheduler; }
    // Lives as long as the director; the purge removes all actions.
    CCActionManager* getActionManager() const { return m_actionManager; }
    // Live as long as the director; the purge cancels the touches that are
    // down before the scenes exit.
    CCTouchDispatcher* getTouchDispatcher() const { return m_touchDispatcher; }
    CCKeypadDispatcher* getKeypadDispatcher() const { return m_keypadDispatcher; }

    // Frames run since the director started (a purge resets it).
    unsigned int getTotalFrames() const { return m_totalFrames; }
    // Delta of the last frame.
    float getDeltaTime() const { return m_deltaTime; }

    void stepFrame(float dt);
    // The frame's draw pass alone: a new draw log filled by visiting the
    // running scene and the notification node.
    void drawScene();
    void mainLoop();

    // Frame-start hooks run in the order added; adding an id again replaces
    // its function (keeping its place). A hook may add and remove hooks: a
    // removed hook does not run, an added one runs from the next frame.
    // Hooks belong to their subsystems and survive purges.
    void addFrameStartHook(const std::string& id, std::function<void()> fn);
    void removeFrameStartHook(const std::string& id);
    bool hasFrameStartHook(const std::string& id) const;

    // Purge hooks: run by every purge (see the header comment) in ascending
    // order, hooks of one order in the order added. Adding an id again
    // replaces its function and order. A hook may add and remove hooks: the
    // run goes over a copy, and a hook removed meanwhile does not run.
    // Hooks belong to their subsystems and survive purges.
    void addPurgeHook(const std::string& id, int order, std::function<void()> fn);
    void removePurgeHook(const std::string& id);
    bool hasPurgeHook(const std::string& id) const;
    // Runs the purge hooks now (the purge does; test helpers that reset the
    // engine without a purge do too).
    void runPurgeHooks();

    // Requests the purge; the next frame runs it.
    void end() { m_purgeRequested = true; }
    bool isEndRequested() const { return m_purgeRequested; }
    // Purges now (ignored while a purge runs). Besides the above it resets
    // the per-run settings: not paused, projection 2D, default animation
    // interval, scheduler time scale 1, frame count 0.
    void purgeDirector();
    // True from a purge until the director is started again (setOpenGLView or
    // runWithScene).
    bool isPurged() const { return m_purged; }
    // Number of purges so far.
    unsigned int purgeCount() const { return m_purgeCount; }

private:
    CCDirector();
    ~CCDirector() override;
    void setNextScene();

    struct Hook {
        std::string id;
        std::function<void()> fn;
        bool removed;
    };

    CCGLView* m_view = nullptr;
    CCScheduler* m_scheduler = nullptr;
    CCActionManager* m_actionManager = nullptr;
    CCTouchDispatcher* m_touchDispatcher = nullptr;
    CCKeypadDispatcher* m_keypadDispatcher = nullptr;
    CCScene* m_runningScene = nullptr;   // retained
    CCScene* m_nextScene = nullptr;      // retained
    std::vector<CCScene*> m_sceneStack;  // each retained
    bool m_sendCleanupToScene = false;
    CCNode* m_notificationNode = nullptr;  // retained
    std::vector<std::shared_ptr<Hook>> m_hooks;
    struct PurgeHook {
        std::string id;
        int order;
        std::function<void()> fn;
        bool removed;
    };
    std::vector<std::shared_ptr<PurgeHook>> m_purgeHooks;  // sorted by order

    int m_projection = kCCDirectorProjection2D;
    double m_animationInterval = 1.0 / 60;
    bool m_animating = false;
    bool m_paused = false;
    unsigned int m_totalFrames = 0;
    float m_deltaTime = 0;
    bool m_purgeRequested = false;
    bool m_purging = false;
    bool m_purged = false;
    unsigned int m_purgeCount = 0;
};

}  // namespace engine
