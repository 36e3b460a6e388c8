/*
 * Keeps an object's registration with the director's touch dispatcher in step with its touch
 * switch, mode and priority. The setters ignore a value that is already set. The dispatcher is
 * told the mode and priority only when the delegate is added, so changing either while touches are
 * on removes the delegate and adds it again.
 */
#include "core/script/CCInputDelegate.h"

#include "engine/director/CCDirector.h"
#include "engine/director/CCTouchDispatcher.h"

CCInputDelegate::~CCInputDelegate() {
    if (m_touchEnabled) unregisterFromDispatcher();
}

void CCInputDelegate::registerWithDispatcher() {
    engine::CCTouchDispatcher* dispatcher = engine::CCDirector::sharedDirector()->getTouchDispatcher();
    if (!dispatcher) return;
    if (m_touchMode == engine::kCCTouchesAllAtOnce) dispatcher->addStandardDelegate(this, m_touchPriority);
    else dispatcher->addTargetedDelegate(this, m_touchPriority, false);
}

void CCInputDelegate::unregisterFromDispatcher() {
    if (engine::CCTouchDispatcher* dispatcher = engine::CCDirector::sharedDirector()->getTouchDispatcher())
        dispatcher->removeDelegate(this);
}

void CCInputDelegate::setTouchEnabled(bool enabled) {
    if (enabled == m_touchEnabled) return;
    m_touchEnabled = enabled;
    if (enabled) registerWithDispatcher();
    else unregisterFromDispatcher();
}

void CCInputDelegate::setTouchMode(int mode) {
    if (mode != engine::kCCTouchesAllAtOnce && mode != engine::kCCTouchesOneByOne) return;
    if (mode == m_touchMode) return;
    m_touchMode = mode;
    if (m_touchEnabled) {
        // Removal comes first, so the entry made under the old mode does not stay beside the new
        // one.
        unregisterFromDispatcher();
        registerWithDispatcher();
    }
}

void CCInputDelegate::setTouchPriority(int priority) {
    if (priority == m_touchPriority) return;
    m_touchPriority = priority;
    if (m_touchEnabled) {
        unregisterFromDispatcher();
        registerWithDispatcher();
    }
}
