/*
 * Stores member-operation and script observers in one list and calls those whose name and filter
 * match a post. A non-zero handler is what tells a script observer from a member-operation one.
 * The removal methods go through removeWhere, which unlinks entries and then marks them and gives
 * their handlers back to the script engine. Posts walk a copy of the list that shares its entries,
 * so the mark also stops calls from a post in progress.
 */
#include "engine/director/CCNotificationCenter.h"

#include "engine/base/ScriptEngine.h"

namespace engine {

const char* const kDirectorWillExitNotification = "director_will_exit";

namespace {
CCNotificationCenter* g_center = nullptr;
}

CCNotificationCenter* CCNotificationCenter::sharedNotificationCenter() {
    if (!g_center) g_center = new CCNotificationCenter();
    return g_center;
}

void CCNotificationCenter::purgeNotificationCenter() {
    // The global is cleared before the release, so a targetDestroyed() call made while the centre
    // is being torn down finds no centre and returns.
    CCNotificationCenter* c = g_center;
    g_center = nullptr;
    if (c) c->release();
}

CCNotificationCenter::~CCNotificationCenter() {
    removeWhere([](const Observer&) { return true; });
}

void CCNotificationCenter::releaseObserver(Observer& observer) {
    // The mark and the zeroed handler come before the engine call: a post in progress skips the
    // entry, and the same handler cannot be released twice.
    observer.removed = true;
    int handler = observer.handler;
    observer.handler = 0;
    if (handler)
        if (ScriptEngine* engine = currentScriptEngine()) engine->removeScriptHandler(handler);
}

template <class Pred>
int CCNotificationCenter::removeWhere(Pred pred) {
    // Unlink first, release afterwards: releasing a handler must not see a
    // half-edited list.
    std::vector<ObserverPtr> gone;
    std::vector<ObserverPtr> kept;
    kept.reserve(m_observers.size());
    for (ObserverPtr& o : m_observers) (pred(*o) ? gone : kept).push_back(o);
    // From here the list is complete again and in its old order, so code reached by releasing a
    // handler may use it.
    m_observers.swap(kept);
    for (ObserverPtr& o : gone) releaseObserver(*o);
    return static_cast<int>(gone.size());
}

void CCNotificationCenter::addObserver(CCObject* target, CallObjectFn callback, const char* name, CCObject* object) {
    if (!target || !callback || !name) return;
    // The filter object is not compared: a second registration for the same target and name is
    // dropped even if its filter differs. Script observers do not count as duplicates here.
    for (const ObserverPtr& o : m_observers)
        if (!o->handler && o->target == target && o->name == name) return;
    m_observers.push_back(std::make_shared<Observer>(Observer{target, callback, name, object, 0, false}));
}

void CCNotificationCenter::removeObserver(CCObject* target, const char* name) {
    if (!name) return;
    std::string n(name);
    removeWhere([&](const Observer& o) { return !o.handler && o.target == target && o.name == n; });
}

int CCNotificationCenter::removeAllObservers(CCObject* target) {
    return removeWhere([&](const Observer& o) { return o.target == target; });
}

void CCNotificationCenter::registerScriptObserver(CCObject* target, int handler, const char* name) {
    if (!handler) return;
    // A missing name takes the duplicate path, so that the handler is released there too.
    bool duplicate = !name;
    if (name)
        for (const ObserverPtr& o : m_observers)
            if (o->handler && o->target == target && o->name == name) duplicate = true;
    if (duplicate) {
        // The handler was handed over to us; do not leak it.
        if (ScriptEngine* engine = currentScriptEngine()) engine->removeScriptHandler(handler);
        return;
    }
    // Its destruction must reach targetDestroyed() (the script layer's destroy hook).
    if (target) target->markScriptVisible();
    m_observers.push_back(std::make_shared<Observer>(Observer{target, nullptr, name, nullptr, handler, false}));
}

void CCNotificationCenter::targetDestroyed(CCObject* target) {
    // The centre is itself a CCObject, so its own destruction may be reported here; it must not
    // edit its list then.
    if (!g_center || !target || g_center == target) return;
    g_center->removeAllObservers(target);
}

void CCNotificationCenter::unregisterScriptObserver(CCObject* target, const char* name) {
    if (!name) return;
    std::string n(name);
    removeWhere([&](const Observer& o) { return o.handler && o.target == target && o.name == n; });
}

int CCNotificationCenter::getObserverHandlerByName(const char* name) const {
    if (!name) return 0;
    for (const ObserverPtr& o : m_observers)
        if (o->handler && o->name == name) return o->handler;
    return 0;
}

void CCNotificationCenter::postNotification(const char* name) { postNotification(name, nullptr); }

void CCNotificationCenter::postNotification(const char* name, CCObject* object) {
    if (!name) return;
    // A copy, since a callback may free the buffer that name points to while later observers are
    // still to be compared.
    std::string n(name);
    // Keep the centre alive through the post: an observer may purge it.
    retain();
    std::vector<ObserverPtr> snapshot = m_observers;
    for (const ObserverPtr& o : snapshot) {
        if (o->removed || o->name != n) continue;
        // With filter A, a post carrying B or null is skipped; with a null filter this test never
        // skips.
        if (o->object && o->object != object) continue;
        if (o->handler) {
            if (ScriptEngine* engine = currentScriptEngine()) engine->invokeHandler(o->handler, {ScriptArg::String(n)});
        } else {
            CCObject* target = o->target;
            CallObjectFn fn = o->callback;
            (target->*fn)(object);
        }
    }
    // May destroy the centre if an observer purged it, so no member may be used after this.
    release();
}

}  // namespace engine
