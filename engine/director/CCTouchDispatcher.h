#pragma once
// Hands touches to the delegates registered for them. The director owns the
// one dispatcher (CCDirector::getTouchDispatcher()).
//
// Order: targeted delegates first, lower priority numbers first; among equal
// priorities the most recently registered first (it is drawn on top when
// layers are added later). Standard delegates after them, in the same order.
// A priority change (setPriority, or adding a registered delegate again)
// takes effect at once and keeps the delegate's claimed touches.
//
// One phase for one touch: in began, each targeted delegate in order gets
// ccTouchBegan until a swallowing one claims the touch; in moved, ended and
// cancelled only the delegates that claimed the touch get it, and a
// swallowing claimer hides it from those after it. Touches that no
// swallowing delegate took go to the standard delegates as one set.
//
// Re-entrancy: registration and removal during a dispatch are safe. The
// dispatch walks a snapshot of the lists and retains each delegate (when it
// is an engine object) while calling it; a removed delegate gets no later
// call, not even for the touch being dispatched; a delegate added during a
// dispatch takes part from the next touch on.
//
// Injection (the platform's entry, used by the host and tests): inject a
// phase for a touch id at a world position. began starts a touch object for
// the id (a began for an id that is still down cancels the stale touch
// first); moved, ended and cancelled of an unknown id are ignored (logged).
// Touches are dispatched at once; the dispatcher keeps no queue.
#include <memory>
#include <vector>

#include "engine/base/CCGeometry.h"

namespace engine {

class CCEvent;
class CCObject;
class CCSet;
class CCTouch;
class CCTouchDelegate;

enum CCTouchPhase { CCTOUCHBEGAN = 0, CCTOUCHMOVED = 1, CCTOUCHENDED = 2, CCTOUCHCANCELLED = 3 };

class CCTouchDispatcher {
public:
    CCTouchDispatcher() = default;
    ~CCTouchDispatcher();

    void addTargetedDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches);
    void addStandardDelegate(CCTouchDelegate* delegate, int priority);
    // From both lists; the delegate's claims are dropped.
    void removeDelegate(CCTouchDelegate* delegate);
    void removeAllDelegates();
    void setPriority(int priority, CCTouchDelegate* delegate);
    // The delegate's priority, or 0 when it is not registered.
    int getPriority(CCTouchDelegate* delegate) const;
    bool isTargetedDelegate(CCTouchDelegate* delegate) const;
    bool isStandardDelegate(CCTouchDelegate* delegate) const;
    bool isRegistered(CCTouchDelegate* delegate) const;
    size_t delegateCount() const;

    // Off: touches are dropped (active touches are still tracked).
    void setDispatchEvents(bool dispatch) { m_dispatchEvents = dispatch; }
    bool isDispatchEvents() const { return m_dispatchEvents; }

    // ---- injection
    struct TouchPoint {
        int id;
        float x, y;
    };
    void injectTouch(CCTouchPhase phase, int id, float x, float y);
    void injectTouches(CCTouchPhase phase, const std::vector<TouchPoint>& points);
    // Cancels every touch that is down (the host does so when it goes to the
    // background).
    void cancelAllTouches();
    // Ids of the touches that are down.
    std::vector<int> activeTouchIds() const;

    // Dispatches one phase of the given touches.
    void touches(CCSet* touches, CCEvent* event, CCTouchPhase phase);

private:
    struct Handler {
        CCTouchDelegate* delegate;
        CCObject* object;  // the delegate as an engine object, or null
        int priority;
        bool swallows;
        bool targeted;
        unsigned long long order;  // registration order
        bool removed;
        std::vector<CCTouch*> claimed;  // not retained: the dispatcher owns touches
    };
    typedef std::shared_ptr<Handler> HandlerPtr;

    void add(CCTouchDelegate* delegate, int priority, bool swallows, bool targeted);
    Handler* find(CCTouchDelegate* delegate, bool targeted) const;
    void sort(std::vector<HandlerPtr>& list);
    CCTouch* touchFor(int id) const;
    void forgetTouch(CCTouch* touch);
    void dispatchTargeted(CCTouch* touch, CCEvent* event, CCTouchPhase phase, CCSet* unswallowed);
    void dispatchStandard(CCSet* touches, CCEvent* event, CCTouchPhase phase);

    // Removes the handler from its list; kept alive to the end of the
    // outermost dispatch when one runs (dispatches walk raw pointers).
    void drop(std::vector<HandlerPtr>& list, std::vector<HandlerPtr>::iterator it);

    std::vector<HandlerPtr> m_targeted, m_standard;
    std::vector<HandlerPtr> m_removedDuringDispatch;
    int m_dispatching = 0;  // nesting depth of touches()
    std::vector<CCTouch*> m_active;  // retained, one per id that is down
    unsigned long long m_nextOrder = 1;
    bool m_dispatchEvents = true;
};

}  // namespace engine
