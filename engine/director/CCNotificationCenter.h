#pragma once
// The notification centre: named broadcasts to member-operation observers
// and to script observers, on the main thread.
//
// Observers are called in registration order. An observer registered with a
// filter object only hears posts carrying that object; one without a filter
// hears every post of its name. Posting walks a copy of the list, so an
// observer may add or remove observers (itself included) during a post:
// removed ones are not called any more, added ones hear the next post.
// Targets are not retained. A target removes its member-operation observers
// before it dies; script observers go by themselves: registering one marks
// the target script-visible, and when it is destroyed the script layer calls
// targetDestroyed(), which removes all its observers and releases their
// handlers (on the main thread; a target that dies elsewhere is handled on
// the Lua state's next call).
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CCObject.h"

namespace engine {

// Posted by the director first thing while it is purged.
extern const char* const kDirectorWillExitNotification;

class CCNotificationCenter : public CCObject {
public:
    static CCNotificationCenter* sharedNotificationCenter();
    static void purgeNotificationCenter();

    CCNotificationCenter() = default;
    ~CCNotificationCenter() override;

    // Ignored when the same target already observes the name (or when target,
    // callback or name is missing).
    void addObserver(CCObject* target, CallObjectFn callback, const char* name, CCObject* object);
    // Removes the target's member-operation observer of the name.
    void removeObserver(CCObject* target, const char* name);
    // Removes every observer of the target (script ones included); returns
    // how many went.
    int removeAllObservers(CCObject* target);

    // Script observer: the handler is called with the notification name. The
    // centre owns the handler and releases it through the script engine when
    // the observer is removed. A second registration for the same target and
    // name is ignored and its handler released.
    void registerScriptObserver(CCObject* target, int handler, const char* name);
    void unregisterScriptObserver(CCObject* target, const char* name);
    // Handler of the first script observer of the name; 0 when none.
    int getObserverHandlerByName(const char* name) const;

    // A destroyed target's observers go (see above); no-op without a centre.
    static void targetDestroyed(CCObject* target);

    void postNotification(const char* name);
    void postNotification(const char* name, CCObject* object);

    size_t observerCount() const { return m_observers.size(); }

private:
    struct Observer {
        CCObject* target;
        CallObjectFn callback;
        std::string name;
        CCObject* object;
        int handler;  // non-zero for script observers
        bool removed;
    };
    typedef std::shared_ptr<Observer> ObserverPtr;

    // Removes the observers picked by the predicate; returns the count.
    template <class Pred>
    int removeWhere(Pred pred);
    void releaseObserver(Observer& observer);

    std::vector<ObserverPtr> m_observers;
};

}  // namespace engine
