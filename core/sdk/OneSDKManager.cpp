/*
 * Answers the version, login, server list and logout requests by raising their result events
 * directly, with no SDK call in between. A script therefore receives the event while its own
 * request is still running.
 */
#include "core/sdk/OneSDKManager.h"

#include "core/sdk/VornNative.h"

OneSDKManager* OneSDKManager::getOneSDKManager() {
    static OneSDKManager* instance = new OneSDKManager();
    return instance;
}

void OneSDKManager::report(const char* event, int code, const std::string& data) {
    VornNative::Table table;
    table.emplace("ret", VornNative::Value(code));
    table.emplace("data", VornNative::Value(data));
    VornNative::getInstance()->executeFunctionByName(event, table);
}

void OneSDKManager::checkVersion() { report("onCheckVersionCallBack", 0, ""); }
void OneSDKManager::onInitLogin() { checkVersion(); }
void OneSDKManager::showLogin() { report("onLoginPlatformCallBack", 0, ""); }
void OneSDKManager::getGameServers() { report("onGetGameServerCallBack", 0, ""); }
void OneSDKManager::logout() { report("onLogoutCallBack", 0, ""); }

std::string OneSDKManager::getConfigParam(const char* name, const char* defaultValue) const {
    (void)name;
    // A null default becomes empty text, because building a std::string from a null pointer is
    // undefined.
    return defaultValue ? defaultValue : "";
}
