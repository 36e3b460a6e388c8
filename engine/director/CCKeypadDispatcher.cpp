/*
 * Registers key-pad delegates and passes them the back and menu keys. The flag in each delegate
 * mirrors its place in the list: it stops double registration and tells the destructor whether it
 * must unregister.
 */
#include "engine/director/CCKeypadDispatcher.h"

#include <algorithm>

#include "engine/base/CCObject.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCKeypadDelegate.h"

namespace engine {

CCKeypadDelegate::~CCKeypadDelegate() {
    if (m_keypadRegistered) CCDirector::sharedDirector()->getKeypadDispatcher()->removeDelegate(this);
}

void CCKeypadDispatcher::addDelegate(CCKeypadDelegate* delegate) {
    if (!delegate || delegate->m_keypadRegistered) return;
    delegate->m_keypadRegistered = true;
    m_delegates.push_back(delegate);
}

void CCKeypadDispatcher::removeDelegate(CCKeypadDelegate* delegate) {
    // Only the pointer is compared here, so null or an unregistered delegate returns before being
    // dereferenced.
    auto it = std::find(m_delegates.begin(), m_delegates.end(), delegate);
    if (it == m_delegates.end()) return;
    m_delegates.erase(it);
    delegate->m_keypadRegistered = false;
}

bool CCKeypadDispatcher::isRegistered(CCKeypadDelegate* delegate) const {
    return std::find(m_delegates.begin(), m_delegates.end(), delegate) != m_delegates.end();
}

bool CCKeypadDispatcher::dispatchKeypadMSG(CCKeypadMSGType type) {
    if (type != kTypeBackClicked && type != kTypeMenuClicked) return false;
    std::vector<CCKeypadDelegate*> snapshot = m_delegates;
    for (CCKeypadDelegate* d : snapshot) {
        // Looked up by address in the live list, because the snapshot may hold a delegate that an
        // earlier callback destroyed.
        if (!isRegistered(d)) continue;
        // The reference keeps such a delegate alive until its callback has returned, even if the
        // callback drops the last other one.
        CCObject* object = dynamic_cast<CCObject*>(d);
        if (object) object->retain();
        if (type == kTypeBackClicked)
            d->keyBackClicked();
        else
            d->keyMenuClicked();
        if (object) object->release();
    }
    return true;
}

}  // namespace engine
