#pragma once
// Local notifications for scripts. There are none on this platform: every
// operation accepts its arguments and does nothing, so scripts written for a
// device build run unchanged. Created by the first getNotificationManager()
// and kept for the life of the process; no state. Main thread.
class CCNotificationManager {
public:
    static CCNotificationManager* getNotificationManager();

    // Would schedule `message` after delaySeconds, repeating every
    // repeatSeconds (0: once), replacing a pending one with the same key.
    void notification(const char* message, int delaySeconds, int repeatSeconds, const char* key) {}
    // Would cancel the pending notification with that key.
    void removeNotification(const char* key) {}

private:
    CCNotificationManager() = default;
};
