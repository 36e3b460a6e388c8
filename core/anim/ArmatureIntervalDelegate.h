#pragma once
// The part of every armature that the armature manager drives: its update
// interval and the animation controls the manager's global play, pause, stop
// and resume use.
//
// A managed delegate registers with the manager on construction (the default
// list) and leaves it on destruction; an unmanaged one (a clone) never
// appears in a list but still starts with the manager's armature interval.
// The animation controls do nothing here (results false or empty); the
// armature overrides them. Main thread only.
#include <cstdint>
#include <string>

namespace engine {
class CCNode;
}

class ArmatureIntervalDelegate {
public:
    explicit ArmatureIntervalDelegate(bool managed = true);
    virtual ~ArmatureIntervalDelegate();

    virtual void setPlayByFrame(bool playByFrame) { (void)playByFrame; }
    virtual bool playByFrame() = 0;
    virtual bool playAnimation(const char* name, bool loop) {
        (void)name;
        (void)loop;
        return false;
    }
    virtual bool pauseAnimation() { return false; }
    virtual bool stopAnimation() { return false; }
    virtual bool resumeAnimation() { return false; }
    virtual bool getIsPlaying() { return false; }
    virtual bool getIsPausing() { return false; }
    virtual void setDefaultPlayAnimation(const char* name) { (void)name; }
    virtual std::string getDefaultPlayAnimation() { return std::string(); }
    // The manager has just set `interval` to seconds.
    virtual void onArmatureIntervalChanged(float seconds) = 0;

    // An interval of its own (moves it to the manager's own-interval list).
    void changeAnimationInterval(float seconds);
    // Back to the manager's armature interval (and its default list).
    void resetToDefaultInterval();
    // The armature node that contains this delegate (null when the delegate
    // is not part of a node, as in tests).
    engine::CCNode* getCCArmature();

    float getInterval() const { return m_interval; }
    bool isManaged() const { return m_managed; }

    ArmatureIntervalDelegate(const ArmatureIntervalDelegate&) = delete;
    ArmatureIntervalDelegate& operator=(const ArmatureIntervalDelegate&) = delete;

private:
    friend class CCArmatureManager;
    float m_interval = 0.1f;
    bool m_managed;
    // Process-wide, never reused: tells a delegate from a later one that
    // happens to get the same address.
    uint64_t m_serial;
};
