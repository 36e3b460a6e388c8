#pragma once
// The native side of local notifications (native code only; scripts use
// CCNotificationManager). Nothing to notify on this platform: both
// operations accept their arguments and do nothing. Created by the first
// sharedInstance() and kept for the life of the process; no state.
class CCNotificationHelper {
public:
    static CCNotificationHelper* sharedInstance();

    // Would post `message` after delaySeconds under `key`.
    void pushMessage(const char* message, int delaySeconds, const char* key) {}
    // Would cancel the pending message with that key.
    void removeNotification(const char* key) {}

private:
    CCNotificationHelper() = default;
};
