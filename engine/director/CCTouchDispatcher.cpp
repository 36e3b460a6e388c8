/*
 * Turns injected touch points into CCTouch objects and delivers them to registered delegates.
 * injectTouches() gathers the touches of one phase in a set, touches() offers each one to the
 * targeted handlers and passes what is left to the standard handlers, and ended or cancelled
 * touches are then forgotten. Each handler's claimed list carries the result of began over to the
 * later phases. Callbacks may register, remove or inject again, so the code relies on snapshots,
 * removed flags and a nesting count.
 */
#include "engine/director/CCTouchDispatcher.h"

#include <algorithm>

#include "engine/base/CCLog.h"
#include "engine/base/CCSet.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCEvent.h"
#include "engine/director/CCTouch.h"
#include "engine/director/CCTouchDelegate.h"

namespace engine {

// The derived parts are already gone here, so removal may use only the pointer and
// m_registrations, and must make no virtual delegate calls.
CCTouchDelegate::~CCTouchDelegate() {
    if (m_registrations > 0) CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
}

namespace {

bool contains(const std::vector<CCTouch*>& list, const CCTouch* touch) {
    return std::find(list.begin(), list.end(), touch) != list.end();
}

void erase(std::vector<CCTouch*>& list, const CCTouch* touch) {
    list.erase(std::remove(list.begin(), list.end(), touch), list.end());
}
}  // namespace

CCTouchDispatcher::~CCTouchDispatcher() {
    // Brings each delegate's m_registrations back to zero, so a delegate that outlives the
    // dispatcher does not call into it from its destructor.
    removeAllDelegates();
    for (CCTouch* t : m_active) t->release();
}

CCTouchDispatcher::Handler* CCTouchDispatcher::find(CCTouchDelegate* delegate, bool targeted) const {
    for (const HandlerPtr& h : targeted ? m_targeted : m_standard)
        if (h->delegate == delegate) return h.get();
    return nullptr;
}

// Orders 1 and 2 at priority 0 and order 3 at priority -1 end up as 3, 2, 1.
void CCTouchDispatcher::sort(std::vector<HandlerPtr>& list) {
    std::stable_sort(list.begin(), list.end(), [](const HandlerPtr& l, const HandlerPtr& r) {
        if (l->priority != r->priority) return l->priority < r->priority;
        return l->order > r->order;  // most recently registered first
    });
}

void CCTouchDispatcher::add(CCTouchDelegate* delegate, int priority, bool swallows, bool targeted) {
    if (!delegate) {
        log("CCTouchDispatcher: null delegate");
        return;
    }
    std::vector<HandlerPtr>& list = targeted ? m_targeted : m_standard;
    if (Handler* h = find(delegate, targeted)) {
        // Registered already: new settings in place, claims kept.
        h->priority = priority;
        // The order field stays as it was, so adding a delegate again does not move it ahead of
        // equals registered later.
        h->swallows = swallows;
    } else {
        // Null when the delegate is not a CCObject; there is then nothing to retain during its
        // callbacks.
        CCObject* object = dynamic_cast<CCObject*>(delegate);
        list.push_back(std::make_shared<Handler>(
            Handler{delegate, object, priority, swallows, targeted, m_nextOrder++, false, {}}));
        // Counts once per list, so a delegate in both lists has 2.
        ++delegate->m_registrations;
    }
    sort(list);
}

void CCTouchDispatcher::addTargetedDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches) {
    add(delegate, priority, swallowsTouches, true);
}

void CCTouchDispatcher::addStandardDelegate(CCTouchDelegate* delegate, int priority) {
    add(delegate, priority, false, false);
}

void CCTouchDispatcher::drop(std::vector<HandlerPtr>& list, std::vector<HandlerPtr>::iterator it) {
    Handler* h = it->get();
    // Snapshots that are still being walked check this flag and skip the handler.
    h->removed = true;
    h->claimed.clear();
    --h->delegate->m_registrations;
    // Must come before the erase, which could otherwise free a handler that a running snapshot
    // still points to.
    if (m_dispatching > 0) m_removedDuringDispatch.push_back(*it);
    list.erase(it);
}

void CCTouchDispatcher::removeDelegate(CCTouchDelegate* delegate) {
    if (!delegate) return;
    for (auto* list : {&m_targeted, &m_standard})
        for (auto it = list->begin(); it != list->end(); ++it)
            if ((*it)->delegate == delegate) {
                drop(*list, it);
                // The erase has invalidated the iterator, and add() allows a delegate only one
                // entry per list.
                break;
            }
}

void CCTouchDispatcher::removeAllDelegates() {
    for (auto* list : {&m_targeted, &m_standard})
        while (!list->empty()) drop(*list, list->end() - 1);
}

// Changes the delegate's entry in each list it is in. Sorting moves the shared pointers, not the
// handlers, and a running dispatch keeps the order of its snapshot.
void CCTouchDispatcher::setPriority(int priority, CCTouchDelegate* delegate) {
    for (bool targeted : {true, false})
        if (Handler* h = find(delegate, targeted)) {
            h->priority = priority;
            sort(targeted ? m_targeted : m_standard);
        }
}

// The targeted entry wins when the delegate is in both lists. As 0 is also a valid priority, use
// isRegistered() to tell the cases apart.
int CCTouchDispatcher::getPriority(CCTouchDelegate* delegate) const {
    if (Handler* h = find(delegate, true)) return h->priority;
    if (Handler* h = find(delegate, false)) return h->priority;
    return 0;
}

bool CCTouchDispatcher::isTargetedDelegate(CCTouchDelegate* delegate) const { return find(delegate, true); }
bool CCTouchDispatcher::isStandardDelegate(CCTouchDelegate* delegate) const { return find(delegate, false); }
bool CCTouchDispatcher::isRegistered(CCTouchDelegate* delegate) const {
    return isTargetedDelegate(delegate) || isStandardDelegate(delegate);
}
// A delegate in both lists counts twice.
size_t CCTouchDispatcher::delegateCount() const { return m_targeted.size() + m_standard.size(); }

void CCTouchDispatcher::dispatchTargeted(CCTouch* touch, CCEvent* event, CCTouchPhase phase, CCSet* unswallowed) {
    // Raw pointers: a handler removed meanwhile lives to the end of the
    // dispatch. Later phases only walk the touch's claimers.
    std::vector<Handler*> snapshot;
    snapshot.reserve(phase == CCTOUCHBEGAN ? m_targeted.size() : 4);
    for (const HandlerPtr& h : m_targeted)
        if (phase == CCTOUCHBEGAN || contains(h->claimed, touch)) snapshot.push_back(h.get());
    for (Handler* h : snapshot) {
        if (h->removed) continue;
        bool claimed = false;
        {
            // Keeps the delegate alive if its own callback drops the last other reference to it.
            CCObjectHold hold(h->object);
            if (phase == CCTOUCHBEGAN) {
                claimed = h->delegate->ccTouchBegan(touch, event);
                // A delegate removed during its own began gets no claim, but claimed stays true,
                // so a swallowing one still takes the touch.
                if (claimed && !h->removed) h->claimed.push_back(touch);
            } else if (contains(h->claimed, touch)) {
                // Checked again although the snapshot was filtered, because an earlier callback
                // may have ended the claim.
                claimed = true;
                if (phase == CCTOUCHMOVED) {
                    h->delegate->ccTouchMoved(touch, event);
                } else {
                    // Unclaimed before the call: a nested dispatch of the
                    // same phase must not deliver it twice.
                    erase(h->claimed, touch);
                    if (phase == CCTOUCHENDED)
                        h->delegate->ccTouchEnded(touch, event);
                    else
                        h->delegate->ccTouchCancelled(touch, event);
                }
            }
        }  // the release may destroy the delegate: only the handler is used below
        // Say A claims without swallowing, B claims and swallows, and C comes last. A and B get
        // the touch, C does not, and it leaves the set meant for the standard delegates. Had B not
        // claimed it, C would be asked and the standard delegates would still get the touch.
        if (claimed && h->swallows) {
            unswallowed->removeObject(touch);
            break;
        }
    }
}

void CCTouchDispatcher::dispatchStandard(CCSet* touches, CCEvent* event, CCTouchPhase phase) {
    std::vector<Handler*> snapshot;
    for (const HandlerPtr& h : m_standard) snapshot.push_back(h.get());
    for (Handler* h : snapshot) {
        if (h->removed) continue;
        CCObjectHold hold(h->object);
        switch (phase) {
        case CCTOUCHBEGAN: h->delegate->ccTouchesBegan(touches, event); break;
        case CCTOUCHMOVED: h->delegate->ccTouchesMoved(touches, event); break;
        case CCTOUCHENDED: h->delegate->ccTouchesEnded(touches, event); break;
        case CCTOUCHCANCELLED: h->delegate->ccTouchesCancelled(touches, event); break;
        }
    }
}

void CCTouchDispatcher::touches(CCSet* set, CCEvent* event, CCTouchPhase phase) {
    if (!m_dispatchEvents || !set || set->count() == 0) return;
    // The set may change while delegates run: walk a copy, hand out a copy.
    std::vector<CCObject*> touchList = set->objects();
    // Shared by all touches of this call: each swallowed one is taken out, and the rest go to the
    // standard delegates together.
    CCSet* unswallowed = static_cast<CCSet*>(set->copy());
    ++m_dispatching;
    for (CCObject* o : touchList)
        if (CCTouch* touch = dynamic_cast<CCTouch*>(o)) dispatchTargeted(touch, event, phase, unswallowed);
    if (unswallowed->count() > 0) dispatchStandard(unswallowed, event, phase);
    // Only the outermost call may free removed handlers, since an outer snapshot can still point
    // to them.
    if (--m_dispatching == 0) m_removedDuringDispatch.clear();
    unswallowed->release();
}

CCTouch* CCTouchDispatcher::touchFor(int id) const {
    for (CCTouch* t : m_active)
        if (t->getID() == id) return t;
    return nullptr;
}

void CCTouchDispatcher::forgetTouch(CCTouch* touch) {
    auto it = std::find(m_active.begin(), m_active.end(), touch);
    // Already forgotten, so a second release is avoided.
    if (it == m_active.end()) return;
    m_active.erase(it);
    // Claims are raw pointers. With dispatching switched off, no handler has dropped its claim on
    // an ended touch, and a later touch at the same address would look claimed.
    for (auto* list : {&m_targeted, &m_standard})
        for (const HandlerPtr& h : *list) erase(h->claimed, touch);
    touch->release();
}

void CCTouchDispatcher::injectTouch(CCTouchPhase phase, int id, float x, float y) {
    injectTouches(phase, {TouchPoint{id, x, y}});
}

void CCTouchDispatcher::injectTouches(CCTouchPhase phase, const std::vector<TouchPoint>& points) {
    CCSet* set = new CCSet();
    for (const TouchPoint& p : points) {
        CCTouch* touch = touchFor(p.id);
        if (phase == CCTOUCHBEGAN) {
            if (touch) {
                log("CCTouchDispatcher: touch %d began again; cancelling the old one", p.id);
                CCPoint at = touch->getLocation();
                // A full nested dispatch that also forgets the old touch. It has to finish before
                // the new touch joins m_active, or the id would be there twice.
                injectTouch(CCTOUCHCANCELLED, p.id, at.x, at.y);
            }
            touch = new CCTouch();
            // m_active takes over the reference from new; forgetTouch() releases it.
            m_active.push_back(touch);
        } else if (!touch) {
            log("CCTouchDispatcher: no touch %d is down", p.id);
            continue;
        }
        touch->setTouchInfo(p.id, p.x, p.y);
        set->addObject(touch);
    }
    CCEvent* event = new CCEvent();
    touches(set, event, phase);
    // Done after the dispatch so that delegates can still read the touches. Swallowed ones are
    // included, because touches() removes them only from its copy of the set.
    if (phase == CCTOUCHENDED || phase == CCTOUCHCANCELLED)
        for (CCObject* o : set->objects()) forgetTouch(static_cast<CCTouch*>(o));
    event->release();
    set->release();
}

void CCTouchDispatcher::cancelAllTouches() {
    std::vector<TouchPoint> points;
    // Copied out first, because cancelling empties m_active. One call for all of them lets
    // standard delegates receive a single set.
    for (CCTouch* t : m_active) points.push_back(TouchPoint{t->getID(), t->getLocation().x, t->getLocation().y});
    if (!points.empty()) injectTouches(CCTOUCHCANCELLED, points);
}

std::vector<int> CCTouchDispatcher::activeTouchIds() const {
    std::vector<int> ids;
    // Ids come out in the order the touches began.
    for (CCTouch* t : m_active) ids.push_back(t->getID());
    return ids;
}

}  // namespace engine
