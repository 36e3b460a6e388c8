#pragma once
// One armature interval for all skeletal animations, and single armatures
// with an interval of their own.
//
// The manager keeps two lists of the armatures' interval delegates (it owns
// none of them): the default list (armatures that follow the armature
// interval, in registration order) and the own-interval list (in the order
// they got their own interval). A managed, living armature is in exactly one
// of them.
//
// Loops that call into armatures (interval changes, the global play, pause,
// stop and resume) walk a snapshot taken at the start and call an entry only
// while it is still in its list: a callback may create or destroy armatures
// (armatures created during a loop are not reached by it). Each armature
// node is retained during its call and autoreleased after it, so it lives at
// least until the end of the frame.
//
// Intervals that are not finite or are negative are ignored. Main thread
// only; no locks.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/Singleton.h"

class ArmatureIntervalDelegate;

class CCArmatureManager : public Base::Singleton<CCArmatureManager> {
public:
    ~CCArmatureManager() override;
    // The armature and system intervals become the director's animation
    // interval.
    void init() override;
    void unInit() override {}
    // Empties both lists; the armatures are not touched.
    void onEngineExit() override;

    float getArmatureInterval() const { return m_armatureInterval; }
    // The director's frame interval, taken by init().
    float getSystemInterval() const { return m_systemInterval; }

    // Nothing when seconds is within 0.0001 of the armature interval;
    // otherwise the armature interval becomes seconds and every armature of
    // the default list gets it (onArmatureIntervalChanged).
    void changeArmatureInterval(float seconds);
    // changeArmatureInterval(seconds), then every armature of the
    // own-interval list goes back to the default (each entry once).
    void resetArmatureInterval(float seconds);
    // Null is ignored. A managed delegate moves to the end of the
    // own-interval list; every delegate gets the interval.
    void diyArmatureInterval(ArmatureIntervalDelegate* delegate, float seconds);
    // Null is ignored. A managed delegate moves to the end of the default
    // list; every delegate gets the armature interval.
    void resetDiyArmatureInterval(ArmatureIntervalDelegate* delegate);

    // A managed delegate goes to the end of the default list (out of both
    // lists first); an unmanaged one is ignored.
    void addArmature(ArmatureIntervalDelegate* delegate);
    void removeArmature(ArmatureIntervalDelegate* delegate);
    // Entries of both lists.
    unsigned int armatureSize() const;

    // For every armature of the default list, then of the own-interval list:
    // playAnimation(its default animation, not looped); pause, stop and
    // resume the same way.
    void playAnimation();
    void pauseAnimation();
    void stopAnimation();
    void resumeAnimation();

    const std::vector<ArmatureIntervalDelegate*>& defaultList() const { return m_defaultList; }
    const std::vector<ArmatureIntervalDelegate*>& ownIntervalList() const { return m_ownList; }

private:
    friend class Base::Singleton<CCArmatureManager>;
    CCArmatureManager() = default;

    typedef std::vector<ArmatureIntervalDelegate*> List;
    typedef std::vector<std::pair<ArmatureIntervalDelegate*, uint64_t>> Snapshot;
    static Snapshot snapshotOf(const List& list);
    // The snapshot entry, when it is still in the list (same delegate, not a
    // later one at the same address); else null.
    static ArmatureIntervalDelegate* stillIn(const List& list, const Snapshot::value_type& entry);
    static void eraseFrom(List& list, ArmatureIntervalDelegate* delegate);
    static void setInterval(ArmatureIntervalDelegate* delegate, float seconds);
    // Calls fn on every armature of both lists (see above).
    template <class Fn>
    void forEachArmature(Fn fn);

    float m_armatureInterval = 0.1f;
    float m_systemInterval = 0.1f;
    List m_defaultList;
    List m_ownList;
};
