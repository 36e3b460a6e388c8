#pragma once
// The scheduler: per-frame updates and timed member operations for any
// engine object, and timed script functions.
//
// One tick (update(dt)) runs, in this order: the system updates (the
// engine's own per-frame services, such as the director's action manager),
// the per-frame updates in ascending priority (equal priorities in
// registration order), then the timed operations in scheduling order, then
// the script entries in scheduling order.
//
// Timing: each timed entry accumulates the (time-scaled) tick delta and
// fires when the accumulated time reaches its delay (first fire only, when a
// delay is set) or its interval. It fires at most once per tick: when a tick
// is longer than several intervals the missed periods are dropped (no
// catch-up loop), only the phase within one interval is kept. The callback
// receives the time accumulated since its previous fire (for interval 0 that
// is the tick delta). Interval 0 fires on every tick.
//
// Re-entrancy: callbacks may schedule and unschedule anything during a tick.
// Removed entries are skipped at once and swept after the tick; entries
// added during a tick start with the next tick.
//
// Targets are not retained: every target unschedules itself before it dies
// (CCNode does so in its destructor).
#include <climits>
#include <cstddef>
#include <vector>

#include "engine/base/CCObject.h"

namespace engine {

// Repeat count meaning "until unscheduled".
const unsigned int kCCRepeatForever = UINT_MAX - 1;

class CCScheduler : public CCObject {
public:
    CCScheduler() = default;
    ~CCScheduler() override;

    float getTimeScale() const { return m_timeScale; }
    void setTimeScale(float scale) { m_timeScale = scale; }

    // Calls target->update(dt) every tick. Scheduling an already scheduled
    // target changes its priority and paused state instead of adding a
    // second entry.
    void scheduleUpdateForTarget(CCObject* target, int priority, bool paused);
    void unscheduleUpdateForTarget(CCObject* target);

    // System updates: target->update(dt) first in every tick, in the order
    // added. They belong to the engine, not to a run: unscheduleAll and
    // unscheduleAllForTarget leave them, pauseTarget does not pause them,
    // and updateCount does not count them. Not retained.
    void scheduleSystemUpdate(CCObject* target);
    void unscheduleSystemUpdate(CCObject* target);
    bool hasSystemUpdate(CCObject* target) const;

    // Calls (target->*fn)(elapsed) every `interval` seconds after `delay`;
    // repeat n fires n+1 times, kCCRepeatForever until unscheduled.
    // Scheduling the same target and operation again restarts it with the new
    // interval, repeat and delay instead of adding a second entry.
    void scheduleSelector(ScheduleFn fn, CCObject* target, float interval, unsigned int repeat, float delay,
                          bool paused);
    void scheduleSelector(ScheduleFn fn, CCObject* target, float interval, bool paused);
    void unscheduleSelector(ScheduleFn fn, CCObject* target);
    bool isScheduled(ScheduleFn fn, CCObject* target) const;

    // Removes the target's update and all its timed operations.
    void unscheduleAllForTarget(CCObject* target);
    // Removes everything, script entries included.
    void unscheduleAll();

    // Pauses or resumes every entry of the target. isTargetPaused answers for
    // the target's timed operations, else its update; false when it has none.
    void pauseTarget(CCObject* target);
    void resumeTarget(CCObject* target);
    bool isTargetPaused(CCObject* target) const;

    // Calls a script handler with (elapsed) every `interval` seconds. The
    // entry owns the handler and releases it through the script engine when
    // it is unscheduled. Returns the entry id (> 0; ids are not reused), or 0
    // when the handler is 0.
    unsigned int scheduleScriptFunc(int handler, float interval, bool paused);
    void unscheduleScriptEntry(unsigned int id);

    // One tick.
    void update(float dt);

    // Live entries (diagnostics and tests).
    size_t updateCount() const;
    size_t selectorCount() const;
    size_t scriptEntryCount() const;

private:
    struct UpdateEntry {
        CCObject* target;
        int priority;
        bool paused;
        bool removed;
    };
    struct SelectorEntry {
        CCObject* target;
        ScheduleFn fn;
        float interval;
        unsigned int repeat;
        float delay;
        float elapsed;
        unsigned int fired;
        bool paused;
        bool removed;
    };
    struct ScriptEntry {
        unsigned int id;
        int handler;
        float interval;
        float elapsed;
        bool paused;
        bool removed;
    };

    UpdateEntry* findUpdate(CCObject* target);
    SelectorEntry* findSelector(ScheduleFn fn, CCObject* target);
    const SelectorEntry* findSelector(ScheduleFn fn, CCObject* target) const;
    void insertUpdate(const UpdateEntry& entry);
    void removeScript(ScriptEntry& entry);
    void sweep();
    // Advances a timed entry; true when it fires now (elapsedOut receives the
    // time since its previous fire).
    static bool advance(float dt, float interval, float delay, bool useDelay, float& elapsed, float& elapsedOut);

    std::vector<CCObject*> m_systemUpdates;
    std::vector<UpdateEntry> m_updates, m_pendingUpdates;
    std::vector<SelectorEntry> m_selectors, m_pendingSelectors;
    std::vector<ScriptEntry> m_scripts, m_pendingScripts;
    float m_timeScale = 1.0f;
    bool m_ticking = false;
    unsigned int m_nextScriptId = 1;
};

}  // namespace engine
