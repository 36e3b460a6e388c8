/*
 * Runs per-frame updates, timed operations and script functions from a single update(dt) call.
 * Main lists hold what the tick walks; while m_ticking is set, new entries go to pending lists and
 * removed ones are only marked. sweep() then erases the marked entries and merges the pending
 * ones, at the end of a tick or directly when a change is made outside one. This keeps indices and
 * references into the main lists valid while callbacks change the schedule.
 */
#include "engine/director/CCScheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"

namespace engine {

CCScheduler::~CCScheduler() { unscheduleAll(); }

CCScheduler::UpdateEntry* CCScheduler::findUpdate(CCObject* target) {
    // Marked entries count as absent, so a target removed earlier in the tick can be scheduled
    // again as a new entry. The pending list is searched too, which prevents a second entry for
    // one added in this tick.
    for (UpdateEntry& e : m_updates)
        if (!e.removed && e.target == target) return &e;
    for (UpdateEntry& e : m_pendingUpdates)
        if (!e.removed && e.target == target) return &e;
    return nullptr;
}

CCScheduler::SelectorEntry* CCScheduler::findSelector(ScheduleFn fn, CCObject* target) {
    for (SelectorEntry& e : m_selectors)
        if (!e.removed && e.target == target && e.fn == fn) return &e;
    for (SelectorEntry& e : m_pendingSelectors)
        if (!e.removed && e.target == target && e.fn == fn) return &e;
    return nullptr;
}

const CCScheduler::SelectorEntry* CCScheduler::findSelector(ScheduleFn fn, CCObject* target) const {
    return const_cast<CCScheduler*>(this)->findSelector(fn, target);
}

void CCScheduler::insertUpdate(const UpdateEntry& entry) {
    // After every entry of the same priority: equal priorities keep
    // registration order.
    auto it = m_updates.begin();
    while (it != m_updates.end() && it->priority <= entry.priority) ++it;
    m_updates.insert(it, entry);
}

void CCScheduler::scheduleUpdateForTarget(CCObject* target, int priority, bool paused) {
    if (!target) return;
    if (UpdateEntry* e = findUpdate(target)) {
        if (e->priority == priority) {
            e->paused = paused;
            return;
        }
        // The list is sorted, so a new priority needs a new position. During a tick the
        // replacement waits in the pending list; if the target's turn had not come yet, it gets no
        // update in this tick.
        e->removed = true;  // moves to its new priority below
    }
    UpdateEntry entry{target, priority, paused, false};
    if (m_ticking) {
        m_pendingUpdates.push_back(entry);
    } else {
        sweep();
        insertUpdate(entry);
    }
}

void CCScheduler::unscheduleUpdateForTarget(CCObject* target) {
    if (UpdateEntry* e = findUpdate(target)) {
        e->removed = true;
        // During a tick the mark alone suffices: erasing now would shift entries under the running
        // loop. The other removal methods follow the same rule.
        if (!m_ticking) sweep();
    }
}

void CCScheduler::scheduleSystemUpdate(CCObject* target) {
    if (target && !hasSystemUpdate(target)) m_systemUpdates.push_back(target);
}

void CCScheduler::unscheduleSystemUpdate(CCObject* target) {
    auto it = std::find(m_systemUpdates.begin(), m_systemUpdates.end(), target);
    // The slot is emptied, not erased, because update() walks this list by index and would
    // otherwise pass over the next service.
    if (it != m_systemUpdates.end()) *it = nullptr;  // erased after a tick
    if (!m_ticking) sweep();
}

bool CCScheduler::hasSystemUpdate(CCObject* target) const {
    return target && std::find(m_systemUpdates.begin(), m_systemUpdates.end(), target) != m_systemUpdates.end();
}

void CCScheduler::scheduleSelector(ScheduleFn fn, CCObject* target, float interval, unsigned int repeat,
                                   float delay, bool paused) {
    if (!target || !fn) return;
    // Negative times are treated as 0: an interval of 0 fires on each tick, and a delay of 0 means
    // that the first fire waits for the interval.
    if (interval < 0) interval = 0;
    if (delay < 0) delay = 0;
    if (SelectorEntry* e = findSelector(fn, target)) {
        // Restart with the new timing: a re-schedule is a fresh start.
        e->interval = interval;
        e->repeat = repeat;
        e->delay = delay;
        // The entry keeps its place in the list. Clearing fired makes the delay apply again and
        // restarts the repeat count. This also holds when an operation reschedules itself from its
        // callback, since update() has finished its bookkeeping by then.
        e->elapsed = 0;
        e->fired = 0;
        e->paused = paused;
        return;
    }
    SelectorEntry entry{target, fn, interval, repeat, delay, 0.0f, 0u, paused, false};
    (m_ticking ? m_pendingSelectors : m_selectors).push_back(entry);
}

void CCScheduler::scheduleSelector(ScheduleFn fn, CCObject* target, float interval, bool paused) {
    scheduleSelector(fn, target, interval, kCCRepeatForever, 0.0f, paused);
}

void CCScheduler::unscheduleSelector(ScheduleFn fn, CCObject* target) {
    if (SelectorEntry* e = findSelector(fn, target)) {
        e->removed = true;
        if (!m_ticking) sweep();
    }
}

bool CCScheduler::isScheduled(ScheduleFn fn, CCObject* target) const { return findSelector(fn, target) != nullptr; }

void CCScheduler::unscheduleAllForTarget(CCObject* target) {
    if (!target) return;
    bool any = false;
    for (auto* list : {&m_updates, &m_pendingUpdates})
        for (UpdateEntry& e : *list)
            if (e.target == target && !e.removed) e.removed = any = true;
    // The lists are only marked here, pending ones included, so an entry added and cancelled
    // within one tick never runs.
    for (auto* list : {&m_selectors, &m_pendingSelectors})
        for (SelectorEntry& e : *list)
            if (e.target == target && !e.removed) e.removed = any = true;
    if (any && !m_ticking) sweep();
}

void CCScheduler::removeScript(ScriptEntry& entry) {
    // The entry is finished with before the engine call and not touched after it: script code run
    // by the release may schedule more and move the entry in memory. Zeroing the handler prevents
    // a second release.
    entry.removed = true;
    int handler = entry.handler;
    entry.handler = 0;
    if (handler)
        if (ScriptEngine* engine = currentScriptEngine()) engine->removeScriptHandler(handler);
}

void CCScheduler::unscheduleAll() {
    for (auto* list : {&m_updates, &m_pendingUpdates})
        for (UpdateEntry& e : *list) e.removed = true;
    for (auto* list : {&m_selectors, &m_pendingSelectors})
        for (SelectorEntry& e : *list) e.removed = true;
    // By index: releasing a handler may run script code that schedules more.
    for (auto* list : {&m_scripts, &m_pendingScripts})
        for (size_t i = 0; i < list->size(); ++i)
            if (!(*list)[i].removed) removeScript((*list)[i]);
    // System updates were not marked above, so they survive this sweep.
    if (!m_ticking) sweep();
}

// Sets the flag on existing entries only; an entry scheduled later takes the paused value it is
// given.
void CCScheduler::pauseTarget(CCObject* target) {
    for (auto* list : {&m_updates, &m_pendingUpdates})
        for (UpdateEntry& e : *list)
            if (e.target == target) e.paused = true;
    for (auto* list : {&m_selectors, &m_pendingSelectors})
        for (SelectorEntry& e : *list)
            if (e.target == target) e.paused = true;
}

void CCScheduler::resumeTarget(CCObject* target) {
    for (auto* list : {&m_updates, &m_pendingUpdates})
        for (UpdateEntry& e : *list)
            if (e.target == target) e.paused = false;
    for (auto* list : {&m_selectors, &m_pendingSelectors})
        for (SelectorEntry& e : *list)
            if (e.target == target) e.paused = false;
}

// The first live entry found decides, timed operations before updates. The entries of one target
// can differ, as each is scheduled with its own paused value.
bool CCScheduler::isTargetPaused(CCObject* target) const {
    for (auto* list : {&m_selectors, &m_pendingSelectors})
        for (const SelectorEntry& e : *list)
            if (e.target == target && !e.removed) return e.paused;
    for (auto* list : {&m_updates, &m_pendingUpdates})
        for (const UpdateEntry& e : *list)
            if (e.target == target && !e.removed) return e.paused;
    return false;
}

unsigned int CCScheduler::scheduleScriptFunc(int handler, float interval, bool paused) {
    if (handler == 0) return 0;
    if (interval < 0) interval = 0;
    // Ids start at 1, which leaves 0 free to report a refused handler.
    ScriptEntry entry{m_nextScriptId++, handler, interval, 0.0f, paused, false};
    (m_ticking ? m_pendingScripts : m_scripts).push_back(entry);
    return entry.id;
}

// An unknown or already removed id matches nothing and is ignored.
void CCScheduler::unscheduleScriptEntry(unsigned int id) {
    for (auto* list : {&m_scripts, &m_pendingScripts})
        for (ScriptEntry& e : *list)
            if (e.id == id && !e.removed) {
                removeScript(e);
                if (!m_ticking) sweep();
                return;
            }
}

bool CCScheduler::advance(float dt, float interval, float delay, bool useDelay, float& elapsed, float& elapsedOut) {
    // Example with interval 1 and 0.75 already accumulated: a tick of 2.5 gives 3.25, which fires
    // once and reports 3.25. The carry is 2.25, of which fmod keeps 0.25, so the next fire is due
    // after another 0.75.
    elapsed += dt;
    float threshold = useDelay ? delay : interval;
    if (elapsed < threshold) return false;
    // Taken before the phase is cut down, so the callback learns the full accumulated time,
    // dropped intervals included.
    elapsedOut = elapsed;
    float carry = elapsed - threshold;
    // One fire per tick: whole missed intervals are dropped, the phase kept.
    elapsed = interval > 0 ? std::fmod(carry, interval) : 0.0f;
    return true;
}

void CCScheduler::update(float dt) {
    // A nested tick would end by clearing m_ticking and sweeping, which would shift the lists
    // under the outer loops.
    if (m_ticking) {
        log("CCScheduler: update called during a tick, ignored");
        return;
    }
    // Scaled once for the whole tick, so system updates slow down or speed up with everything
    // else. At scale 0.5 a delta of 0.5 counts as 0.25.
    dt *= m_timeScale;
    m_ticking = true;

    // By index: a system update may add another (it runs in this tick).
    for (size_t i = 0; i < m_systemUpdates.size(); ++i)
        if (CCObject* target = m_systemUpdates[i]) target->update(dt);

    // The main lists do not grow during the tick (additions go to the pending
    // lists), so indices and element references stay valid across callbacks.
    for (size_t i = 0; i < m_updates.size(); ++i) {
        UpdateEntry& e = m_updates[i];
        // Checked when the entry's turn comes, so a pause or removal made by an earlier callback
        // takes effect within the same tick.
        if (e.removed || e.paused) continue;
        e.target->update(dt);
    }

    for (size_t i = 0; i < m_selectors.size(); ++i) {
        SelectorEntry& e = m_selectors[i];
        if (e.removed || e.paused) continue;
        float passed = 0;
        // The delay replaces the interval for the first fire only. With delay 2 and interval 1,
        // fires are due at 2, 3, 4 and so on.
        bool useDelay = e.fired == 0 && e.delay > 0;
        if (!advance(dt, e.interval, e.delay, useDelay, e.elapsed, passed)) continue;
        // The count stops at its maximum: wrapping to 0 would look like an entry that has never
        // fired and bring the delay back. With repeat 2, the third fire raises the count to 3,
        // which exceeds 2 and ends the entry.
        if (e.fired < UINT_MAX) ++e.fired;
        // Marked before the call, so the callback may schedule it afresh.
        if (e.repeat != kCCRepeatForever && e.fired > e.repeat) e.removed = true;
        CCObject* target = e.target;
        ScheduleFn fn = e.fn;
        (target->*fn)(passed);
    }

    // Script entries have no delay or repeat count; they run until they are unscheduled.
    for (size_t i = 0; i < m_scripts.size(); ++i) {
        ScriptEntry& e = m_scripts[i];
        if (e.removed || e.paused) continue;
        float passed = 0;
        if (!advance(dt, e.interval, 0.0f, false, e.elapsed, passed)) continue;
        int handler = e.handler;
        if (ScriptEngine* engine = currentScriptEngine())
            engine->invokeHandler(handler, {ScriptArg::Float(passed)});
    }

    // Cleared before the sweep, so entries scheduled from now on go straight to the main lists.
    m_ticking = false;
    sweep();
}

// Must not run while a tick is walking the lists. Marked entries go first, then pending ones are
// merged: updates by priority, timed operations and scripts at the end, which preserves scheduling
// order.
void CCScheduler::sweep() {
    m_systemUpdates.erase(std::remove(m_systemUpdates.begin(), m_systemUpdates.end(), nullptr),
                          m_systemUpdates.end());
    auto gone = [](const auto& e) { return e.removed; };
    m_updates.erase(std::remove_if(m_updates.begin(), m_updates.end(), gone), m_updates.end());
    m_selectors.erase(std::remove_if(m_selectors.begin(), m_selectors.end(), gone), m_selectors.end());
    m_scripts.erase(std::remove_if(m_scripts.begin(), m_scripts.end(), gone), m_scripts.end());
    for (const UpdateEntry& e : m_pendingUpdates)
        if (!e.removed) insertUpdate(e);
    for (const SelectorEntry& e : m_pendingSelectors)
        if (!e.removed) m_selectors.push_back(e);
    for (const ScriptEntry& e : m_pendingScripts)
        if (!e.removed) m_scripts.push_back(e);
    // Emptied after the merge, or the next sweep would add the same entries again.
    m_pendingUpdates.clear();
    m_pendingSelectors.clear();
    m_pendingScripts.clear();
}

// Like the two counts below, this includes pending entries and leaves out marked ones, so the
// result is already right in the middle of a tick.
size_t CCScheduler::updateCount() const {
    size_t n = 0;
    for (auto* list : {&m_updates, &m_pendingUpdates})
        for (const UpdateEntry& e : *list) n += e.removed ? 0 : 1;
    return n;
}

size_t CCScheduler::selectorCount() const {
    size_t n = 0;
    for (auto* list : {&m_selectors, &m_pendingSelectors})
        for (const SelectorEntry& e : *list) n += e.removed ? 0 : 1;
    return n;
}

size_t CCScheduler::scriptEntryCount() const {
    size_t n = 0;
    for (auto* list : {&m_scripts, &m_pendingScripts})
        for (const ScriptEntry& e : *list) n += e.removed ? 0 : 1;
    return n;
}

}  // namespace engine
