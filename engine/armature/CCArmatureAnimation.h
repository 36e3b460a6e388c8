#pragma once
// The animation of an armature: plays its movements (CCArmatureData.h) and
// raises movement and frame events.
//
// Time: the animation advances in whole ticks of its animation interval
// (default: the director's animation interval when the armature is made).
// update(dt) adds dt × speed scale to the time it holds and runs one tick
// per whole interval held (at most kMaxTicksPerUpdate; a longer dt drops the
// rest). Changing the interval or the speed scale keeps the time held, so a
// change never advances twice. One pass of a movement takes `duration`
// ticks; tick k shows timeline position k × frameCount / duration, tweened
// linearly (or with the movement's easing) between the bone's key frames;
// frame index = the whole part of the position.
//
// Playing: play() shows frame 0 at once (or starts a transition of
// durationTo ticks from the current pose to frame 0). START, and the frame
// events of frame 0, are raised by the next update (the first one after a
// resume when paused meanwhile). Each tick that enters a
// frame raises the frame events defined there (those of frames a fast
// movement skips too, in frame order, with the frame reached as the current
// frame; at the end of a pass, those of the last frames not reached). The
// tick after the last frame ends the pass: a looping movement
// raises LOOP_COMPLETE and enters frame 0 again (its frame events follow);
// any other raises COMPLETE once and stays on its last frame, complete.
// gotoAndPlay / gotoAndPause jump to a frame without raising the events of
// the frames jumped to or over.
//
// Flags: isPlaying() while a movement runs unpaused and incomplete;
// isPause() while paused; isComplete() before the first play, after the
// COMPLETE of a non-looping movement and after stop(). The current movement
// ID is empty while complete.
//
// Events go to targets (retained) through member operations, on the main
// thread, in the order they happen. A handler may do anything: the
// armature is kept alive until the end of the frame (retain + autorelease)
// while events are delivered, and delivery of the rest of the step stops
// when a handler plays, stops or jumps (the events left are stale), or when
// the armature is gone (removed from its running tree, or held by nobody but
// the delivery).
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/armature/CCArmatureData.h"
#include "engine/base/CCObject.h"

namespace engine {

class CCArmature;
class CCBone;

enum MovementEventType { START = 0, COMPLETE = 1, LOOP_COMPLETE = 2 };

typedef void (CCObject::*SEL_MovementEventCallFunc)(CCArmature* armature, MovementEventType type,
                                                    const char* movementID);
typedef void (CCObject::*SEL_FrameEventCallFunc)(CCBone* bone, const char* eventName, int definedFrame,
                                                 int currentFrame);
#define VORN_MOVEMENT_EVENT(fn) static_cast<engine::SEL_MovementEventCallFunc>(&fn)
#define VORN_FRAME_EVENT(fn) static_cast<engine::SEL_FrameEventCallFunc>(&fn)

class CCArmatureAnimation : public CCObject {
public:
    static const int kMaxTicksPerUpdate = 1000;

    // Autoreleased; made by the armature (which it does not retain).
    static CCArmatureAnimation* create(CCArmature* armature);
    ~CCArmatureAnimation() override;

    // durationTo: transition ticks (-1: the movement's own "duration_to");
    // durationTween: ticks of one pass (-1 or 0: the movement's "duration");
    // loop: -1 the movement's own flag, 0 once, > 0 looping; tweenEasing:
    // 0..3 (CCTweenEasing), anything else (-1, kCCTweenEasingOwn) the
    // movement's own. False (logged) for an unknown movement.
    bool play(const char* movementName, int durationTo = -1, int durationTween = -1, int loop = -1,
              int tweenEasing = kCCTweenEasingOwn);
    // The movement at an index in file order.
    bool playByIndex(int index, int durationTo = -1, int durationTween = -1, int loop = -1,
                     int tweenEasing = kCCTweenEasingOwn);
    // Frame clamped to the movement's frames; nothing without a movement.
    void gotoAndPlay(int frameIndex);
    void gotoAndPause(int frameIndex);
    void pause();
    void resume();
    void stop();

    bool isPlaying() const { return m_movement && m_playing && !m_paused; }
    bool isPause() const { return m_paused; }
    bool isComplete() const { return m_complete; }
    std::string getCurrentMovementID() const { return m_complete || !m_movement ? std::string() : m_movementID; }
    int getCurrentFrameIndex() const { return m_frameIndex; }
    // Timeline position of the last tick (frames, fractional when a pass
    // takes more or fewer ticks than the movement has frames).
    float getCurrentPosition() const;
    int getMovementCount() const;
    std::vector<std::string> getMovementNames() const;
    bool hasMovement(const char* name) const;

    // Negative values are ignored (logged); 0 holds the animation.
    void setSpeedScale(float scale);
    float getSpeedScale() const { return m_speedScale; }
    // Seconds per tick; values <= 0 are ignored (logged).
    void setAnimationInterval(float seconds);
    float getAnimationInterval() const { return m_interval; }

    // Targets are retained until replaced (null clears).
    void setMovementEventCallFunc(CCObject* target, SEL_MovementEventCallFunc fn);
    void setFrameEventCallFunc(CCObject* target, SEL_FrameEventCallFunc fn);

    void update(float dt) override;

    CCArmature* getArmature() const { return m_armature; }

private:
    friend class CCArmature;
    CCArmatureAnimation() = default;

    struct Event {
        bool movement;          // a movement event, else a frame event
        MovementEventType type;
        const CCFrameEventData* frame;
        int currentFrame;
    };
    struct Pose {
        float x, y, scaleX, scaleY, rotation;
        float r, g, b, opacity;
    };

    void start(const CCMovementData* movement, int durationTo, int durationTween, int loop, int tweenEasing);
    void jump(int frameIndex, bool paused);
    // One tick; events go to `out`.
    void tick(std::vector<Event>& out);
    void framesEntered(int from, int to, std::vector<Event>& out);
    void applyPose();
    Pose poseAt(size_t boneIndex, double position, int* displayIndex) const;
    // Delivers; false when the rest of the step must not run.
    bool deliver(std::vector<Event>& events);

    CCArmature* m_armature = nullptr;
    const CCMovementData* m_movement = nullptr;  // inside the armature's data
    std::string m_movementID;
    std::vector<const CCMovementBoneData*> m_tracks;  // by armature bone index
    int m_durationTo = 0, m_duration = 1, m_easing = kCCTweenLinear;
    bool m_loop = false;
    bool m_inTransition = false;
    int m_transitionTick = 0;
    std::vector<Pose> m_fromPose;
    long m_tick = 0;
    int m_frameIndex = 0;
    bool m_playing = false, m_paused = false, m_complete = true;
    bool m_poseDirty = false;
    std::vector<Event> m_pending;
    unsigned int m_generation = 0;
    double m_elapsed = 0;
    float m_speedScale = 1;
    float m_interval = 1.0f / 60;

    CCObject* m_movementTarget = nullptr;
    SEL_MovementEventCallFunc m_movementFn = nullptr;
    CCObject* m_frameTarget = nullptr;
    SEL_FrameEventCallFunc m_frameFn = nullptr;
};

}  // namespace engine
