/*
 * Keeps the list of input-method delegates and delivers keyboard notifications to it. Delegates
 * enter and leave the list through their base-class constructor and destructor. openKeyboard and
 * closeKeyboard build a record from the stored frame and hand it to dispatch, which walks a copy
 * of the list. The copy shares its entries with the list, so a removal made inside a callback is
 * seen by a dispatch already under way.
 */
#include "engine/director/CCIMEDispatcher.h"

#include <algorithm>

namespace engine {

CCIMEDelegate::CCIMEDelegate() { CCIMEDispatcher::sharedDispatcher()->addDelegate(this); }

CCIMEDelegate::~CCIMEDelegate() { CCIMEDispatcher::sharedDispatcher()->removeDelegate(this); }

CCIMEDispatcher* CCIMEDispatcher::sharedDispatcher() {
    // Deliberately never freed: delegates with static lifetimes unregister
    // from their destructors at process exit, in any order.
    static CCIMEDispatcher* dispatcher = new CCIMEDispatcher();
    return dispatcher;
}

void CCIMEDispatcher::addDelegate(CCIMEDelegate* delegate) {
    if (!delegate || hasDelegate(delegate)) return;
    m_delegates.push_back(std::make_shared<Entry>(Entry{delegate, false}));
}

void CCIMEDispatcher::removeDelegate(CCIMEDelegate* delegate) {
    if (!delegate) return;
    auto it = std::find_if(m_delegates.begin(), m_delegates.end(),
                           [delegate](const std::shared_ptr<Entry>& e) { return e->delegate == delegate; });
    if (it == m_delegates.end()) return;
    // A dispatch in progress holds the entry in its snapshot: the mark keeps
    // it from calling a delegate that may be gone.
    (*it)->removed = true;
    m_delegates.erase(it);
}

bool CCIMEDispatcher::hasDelegate(const CCIMEDelegate* delegate) const {
    return std::any_of(m_delegates.begin(), m_delegates.end(),
                       [delegate](const std::shared_ptr<Entry>& e) { return e->delegate == delegate; });
}

void CCIMEDispatcher::dispatch(Notification which, const CCIMEKeyboardNotificationInfo& info) {
    // A copy of the record too: a delegate may pass in something it frees.
    const CCIMEKeyboardNotificationInfo record = info;
    // Copies the pointers, not the entries: callbacks may grow or shrink m_delegates without
    // disturbing this loop, while the removed marks stay visible. A delegate removed and added
    // again meanwhile gets a new entry, so this dispatch still skips it.
    const std::vector<std::shared_ptr<Entry>> snapshot = m_delegates;
    for (const std::shared_ptr<Entry>& e : snapshot) {
        if (e->removed) continue;
        CCIMEDelegate* d = e->delegate;
        switch (which) {
            case Notification::WillShow: d->keyboardWillShow(record); break;
            case Notification::DidShow: d->keyboardDidShow(record); break;
            case Notification::WillHide: d->keyboardWillHide(record); break;
            case Notification::DidHide: d->keyboardDidHide(record); break;
        }
    }
}

namespace {
// The frame moved down by its own height: y 0 with height 200 becomes y -200, size unchanged.
CCRect belowScreen(const CCRect& frame) {
    return CCRect(frame.origin.x, frame.origin.y - frame.size.height, frame.size.width, frame.size.height);
}
}  // namespace

void CCIMEDispatcher::openKeyboard() {
    if (m_keyboardOpen) return;
    // Set before dispatching, so a delegate that calls openKeyboard again returns at once and one
    // that calls closeKeyboard is not ignored.
    m_keyboardOpen = true;
    CCIMEKeyboardNotificationInfo info;
    info.begin = belowScreen(m_keyboardFrame);
    info.end = m_keyboardFrame;
    info.duration = kAnimationDuration;
    dispatch(Notification::WillShow, info);
    if (m_keyboardOpen) dispatch(Notification::DidShow, info);
}

void CCIMEDispatcher::closeKeyboard() {
    if (!m_keyboardOpen) return;
    // Cleared first for the same reason: a nested closeKeyboard does nothing, a nested
    // openKeyboard takes effect.
    m_keyboardOpen = false;
    CCIMEKeyboardNotificationInfo info;
    info.begin = m_keyboardFrame;
    info.end = belowScreen(m_keyboardFrame);
    info.duration = kAnimationDuration;
    dispatch(Notification::WillHide, info);
    if (!m_keyboardOpen) dispatch(Notification::DidHide, info);
}

}  // namespace engine
