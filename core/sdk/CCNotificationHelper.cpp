/*
 * Hands out one heap object, built once even when threads race.
 */
#include "core/sdk/CCNotificationHelper.h"

CCNotificationHelper* CCNotificationHelper::sharedInstance() {
    static CCNotificationHelper* instance = new CCNotificationHelper();
    return instance;
}
