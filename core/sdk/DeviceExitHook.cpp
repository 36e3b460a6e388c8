#include "core/sdk/DeviceExitHook.h"

#include "engine/director/CCNotificationCenter.h"

DeviceExitHook::~DeviceExitHook() {
    engine::CCNotificationCenter::sharedNotificationCenter()->removeAllObservers(this);
}

void DeviceExitHook::subscribe() {
    // addObserver ignores a second subscription of the same target and name.
    engine::CCNotificationCenter::sharedNotificationCenter()->addObserver(
        this, VORN_CALL_OBJECT(DeviceExitHook::willExit), engine::kDirectorWillExitNotification, nullptr);
}

void DeviceExitHook::willExit(engine::CCObject*) {
    if (m_onExit) m_onExit();
}
