#pragma once
// Screen-lock control for scripts: nothing to control on this platform.
// A managed service (created by the first getInstance(), destroyed by the
// registry); init, unInit and onEngineExit do nothing. Main thread.
#include "core/base/Singleton.h"

class IOSHelper : public Base::Singleton<IOSHelper> {
public:
    // Would let the device lock its screen when idle (on) or keep it awake.
    void autoLockScreen(bool on) {}

private:
    friend class Base::Singleton<IOSHelper>;
    IOSHelper() = default;
};
