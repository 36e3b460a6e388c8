#pragma once
// CCArmatureEx: the game's skeletal-animation node. An engine armature
// (engine/armature/CCArmature.h) with what the scripts need: creation from a
// JSON config, from an XML/plist pair or asynchronously; a default movement;
// play, go-to, pause, stop and resume with boolean results; skins on bones;
// an update interval managed by CCArmatureManager; script events for
// movements, frame events, touches, clicks and load completion.
//
// Config files: a JSON document whose "config_file_path" array lists the
// armature's texture atlases (plists) relative to the config's folder; the
// atlas image of an entry is the entry with everything from its last "."
// replaced by ".png". A config that cannot be parsed, has no such array, or
// entries that are not text gives no atlases (the armature is still built).
//
// Asynchronous creation (createFromJsonAsync), in order:
//   1. main thread: the armature takes one reference on itself for the load;
//   2. the armature data manager reads and parses the armature data on its
//      worker and calls back on the main thread;
//   3. main thread: the config's bytes are read and handed, as a shared
//      block, to a worker of the class-wide pool "thread_pool" (two
//      threads); the task holds the armature by a plain pointer (kept alive
//      by the load's reference) and touches nothing of it;
//   4. worker: the bytes are parsed into a shared JSON document, which goes
//      back through work::MainThreadQueue (bytes the data manager's data
//      was read from, by size and content hash, are not parsed again: that
//      data's atlas list is the answer);
//   5. main thread: every atlas whose image is not in the texture cache is
//      loaded through AsyncLoaderHelper. The armature counts the loads it
//      registered (a refused request counts as done) and runs the completion
//      step once, when the count reaches 0: the bones are built, the default
//      movement starts and the script hears ("success", 0) or ("failed", 1);
//      then the load's reference goes. Only one registration carries the
//      armature as its node (the loader hides it until its atlas is in);
//      the others carry a token node of their own.
// The engine objects are retained and released on the main thread only.
// An armature that everybody else dropped while it was loading (the load's
// reference is the last one) ends its load quietly at the next main-thread
// step: no bones, no script event, and it is destroyed there.
//
// Intervals: until the first interval change the engine armature advances
// itself once per frame. The first change (onArmatureIntervalChanged)
// stops that for good and schedules updateArmature at the new period; from
// then on only updateArmature advances it, so it never advances twice.
//
// Script events run between a retain() and an autorelease() of the
// armature: a handler that removes it (a movement's COMPLETE, a frame event,
// a click) defers its destruction to the end of the frame.
//
// Touches: one-by-one, priority 0, never swallowed; any touch is claimed
// while the armature is visible and touch-enabled (no hit test). A touch
// that moves at most 10 units in both axes before it ends is a click: the
// click event comes before the "end" touch event.
//
// Teardown: the script handlers go, the animation callback's back pointer
// is cleared before it is released (late events find no armature), the
// armature leaves the manager's lists, and TextureManger is asked for a
// deferred release of unused textures.
//
// Class-wide: every constructor calls initThread(), which starts the
// main-thread queue and the pool on first use; stopAsyncThread() (called by
// the host's teardown after the armature data is purged) stops the pool
// (joining its workers, dropping pending tasks) and then the queue. m_lock
// guards the thread count and the start and stop of the two runners. Loads
// still under way when the runners stop can never complete: they end there
// without an event, and their armatures go.
//
// Main thread only, apart from the pool's parsing task.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/anim/ArmatureIntervalDelegate.h"
#include "core/work/CLock.h"
#include "engine/armature/CCArmature.h"
#include "engine/armature/CCArmatureAnimation.h"

namespace engine {
class CCBone;
class CCEvent;
class CCTouch;
}  // namespace engine

namespace work {
class ThreadPool;
}  // namespace work

class CCArmatureExAtlasToken;

class CCArmatureEx : public engine::CCArmature, public ArmatureIntervalDelegate {
public:
    // The target of the engine animation's movement and frame events; it
    // forwards them to its armature, and does nothing once the armature
    // cleared its back pointer (teardown).
    class AnimationCallback : public engine::CCObject {
    public:
        static AnimationCallback* create(CCArmatureEx* armature);
        ~AnimationCallback() override;
        void onMovementEvent(engine::CCArmature* armature, engine::MovementEventType type, const char* movementID);
        void onFrameEvent(engine::CCBone* bone, const char* eventName, int definedFrame, int currentFrame);
        CCArmatureEx* getArmature() const { return m_armature; }
        void clearArmature() { m_armature = nullptr; }

    private:
        CCArmatureEx* m_armature = nullptr;
    };

    // ---- creation: autoreleased, or null when initialisation fails.
    static CCArmatureEx* create();
    static CCArmatureEx* create(const char* armatureName);
    static CCArmatureEx* create(const char* armatureName, engine::CCBone* parentBone);
    static CCArmatureEx* createFromJson(const char* armatureName, const char* configFile, bool async = false);
    static CCArmatureEx* createFromXML(const char* armatureName, const char* xmlFile, const char* plistFile,
                                       bool async = false);
    // Null when configFile is missing or empty.
    static CCArmatureEx* createFromJsonAsync(const char* armatureName, const char* configFile);
    // An unmanaged armature of the same data that looks on screen as this
    // one does; null on failure.
    CCArmatureEx* cloneArmature();

    ~CCArmatureEx() override;

    bool initFromJson(const char* armatureName, const char* configFile, bool async);
    bool initFromXml(const char* armatureName, const char* xmlFile, const char* plistFile, bool async);
    bool initFromJsonAsync(const char* armatureName, const char* configFile);

    // ---- animation control (false / nothing without an animation)
    bool playAnimation(const char* name, bool loop) override;
    bool gotoAndPlay(const char* name, int frameIndex, bool loop);
    bool gotoAndPause(const char* name, int frameIndex, bool loop);
    bool pauseAnimation() override;
    bool stopAnimation() override;
    bool resumeAnimation() override;
    bool getIsPlaying() override;
    bool getIsPausing() override;
    std::string getCurrentMovementID();
    void setDefaultPlayAnimation(const char* name) override;
    std::string getDefaultPlayAnimation() override { return m_defaultPlayAnimation; }
    void setPlayByFrame(bool playByFrame) override { m_playByFrame = playByFrame; }
    bool playByFrame() override { return m_playByFrame; }

    // ---- skins (nothing for an unknown bone)
    // Ignores indices outside [-1, display count - 1].
    void changeSkinWithIndex(const char* boneName, int index, bool force);
    // Adds the skin at index (negative or past the end: after the last
    // display) without showing it; nothing when the skin cannot be made.
    void changeSkinWithSprite(const char* boneName, const char* imageFile, int index);
    void changeSkinWithSpriteFrameName(const char* boneName, const char* frameName, int index);

    // ---- script events (the armature owns the handlers it stores)
    void registerFrameEvent(const char* eventName, int handler);
    void registerMovementEvent(const char* movementID, int handler);
    void unregisterFrameEvent(const char* eventName);
    void registerTouchEvent(int handler);
    void registerClickEvent(int handler);
    void setAsyncLoadHandler(int handler);

    // ---- intervals
    void onArmatureIntervalChanged(float seconds) override;
    void updateArmature(float dt);
    // True once an interval change took the advance over from the engine's
    // own per-frame update.
    bool isIntervalDriven() const { return m_intervalDriven; }

    // ---- state
    const std::string& getArmatureName() const { return m_armatureName; }
    const std::string& getConfigFile() const { return m_configFile; }
    bool isAsyncMode() const { return m_asyncMode; }
    bool isLoaded() const { return m_loaded; }
    int getLoadResult() const { return m_loadResult; }
    float getSystemInterval() const { return m_systemInterval; }
    AnimationCallback* getAnimationCallback() const { return m_animationCallback; }
    // Atlas loads registered and not in yet.
    size_t pendingAtlasLoads() const { return m_pendingAtlas.size(); }
    // The draw-order stamp the last visit took.
    uint64_t getVisitStamp() const { return m_visitStamp; }

    // ---- node behaviour
    void setVisible(bool visible) override;
    engine::CCRect getCascadeBoundingBox(bool world = true) override;
    void visit() override;
    bool ccTouchBegan(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchMoved(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchEnded(engine::CCTouch* touch, engine::CCEvent* event) override;
    void ccTouchCancelled(engine::CCTouch* touch, engine::CCEvent* event) override;

    // ---- class-wide task runners
    static void initThread();
    static void stopAsyncThread();
    // The pool (null before the first armature). For tests and tools.
    static work::ThreadPool* threadPool();
    // Armatures whose load holds a reference on them.
    static size_t loadsUnderWay();
    // Waits (bounded) until no config parse is in a worker's hands: every
    // parsed config is then queued for the next frame. For tests and tools.
    static bool waitForParsesIdle(double seconds);

    // Load steps, called by the engine and the task runners.
    void onArmatureDataLoaded(const char* configFile, bool success);
    void onAtlasLoaded(engine::CCNode* token);
    // A config parsed by a worker (its "config_file_path" entries).
    struct ParsedConfig;
    void doParseJson(const std::shared_ptr<ParsedConfig>& parsed);
    // The completion step as the main-thread queue runs it.
    void onPlistLoadCompleteStep();
    // Ends a load whose task was dropped unrun (main thread).
    void abandonLoad();

protected:
    explicit CCArmatureEx(bool managed = true);

private:
    friend class CCArmatureExAtlasToken;

    // Reads the config; true when no asynchronous atlas load was started.
    bool initJsonConfigFile(const char* configFile, bool async);
    // The atlas loop over a parsed config; true when no load was started.
    bool loadAtlases(const std::vector<std::string>& entries, const std::string& configFile, bool async);
    // Registers one atlas load; true when the loader took it.
    bool startAtlasLoad(const std::string& plist);
    void takeLoadReference();
    void dropLoadReference();
    void onPlistLoadComplete();
    // True when nobody but the load (and otherHolders known to the caller)
    // holds the armature.
    bool isAbandoned(unsigned int otherHolders) const;
    // Ends the load without building or telling anyone.
    void endQuietly();
    void failLoad();
    void onMovementEvent(engine::MovementEventType type, const char* movementID);
    void onFrameEvent(engine::CCBone* bone, const char* eventName, int definedFrame, int currentFrame);
    void registerCallbacks();
    void sendLoadEvent(const char* result, int code);
    void sendTouchEvent(const char* phase, const engine::CCPoint& p, const engine::CCPoint& previous);
    void sendClickEvent();
    engine::CCPoint dragPosition(const engine::CCPoint& location) const;
    engine::CCBone* boneNamed(const char* name) const;
    void dropAtlasTokens();

    std::string m_armatureName;
    std::string m_configFile;
    std::string m_defaultPlayAnimation;
    bool m_playByFrame = true;
    float m_systemInterval = 0;
    bool m_asyncMode = false;
    bool m_loaded = false;
    int m_loadResult = 0;
    int m_loadHandler = 0;
    int m_touchHandler = 0;
    int m_clickHandler = 0;
    std::map<std::string, int> m_frameEventHandlers;
    std::map<std::string, int> m_movementEventHandlers;
    engine::CCPoint m_touchBeginLocation;
    engine::CCPoint m_touchOffset;
    engine::CCPoint m_lastDragPosition;
    bool m_clickCandidate = false;
    AnimationCallback* m_animationCallback = nullptr;  // retained
    bool m_intervalDriven = false;
    uint64_t m_visitStamp = 0;

    // The asynchronous load.
    bool m_holdingSelf = false;   // the load's reference is taken
    bool m_loadCompleted = false; // the completion step ran
    bool m_registering = false;   // inside the atlas loop
    bool m_completionQueued = false;
    std::vector<engine::CCNode*> m_pendingAtlas;  // tokens of registered loads (not retained)
    std::vector<CCArmatureExAtlasToken*> m_tokens; // retained; back pointers cleared when done

    static work::ThreadPool* m_threadPool;
    static work::CLock m_lock;
    static int m_refThreadCount;
};
