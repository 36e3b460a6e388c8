/*
 * Returns one shared object through a static pointer that is initialised once.
 */
#include "core/sdk/CCNotificationManager.h"

CCNotificationManager* CCNotificationManager::getNotificationManager() {
    static CCNotificationManager* instance = new CCNotificationManager();
    return instance;
}
