/*
 * Completes account operations on the spot by calling a stored script handler, so the script's
 * callback has run before its own call returns. The setters fill six handler slots, the operations
 * pass one of them to complete(), and both engine exit and destruction empty them all.
 */
#include "core/sdk/ComSDKManager.h"

#include "core/script/ScriptBridge.h"
#include "engine/base/CCLog.h"
#include "engine/script/LuaStack.h"

ComSDKManager::~ComSDKManager() { releaseHandlers(); }

void ComSDKManager::onEngineExit() { releaseHandlers(); }

void ComSDKManager::releaseHandlers() {
    // Zeroing each slot matters because this can run twice, at engine exit and again in the
    // destructor: the second pass then hands over 0, not an id already given up.
    for (int* slot : {&m_fastLogin, &m_checkVersion, &m_logout, &m_loginPlatform, &m_exitGame, &m_gameServer}) {
        removeScriptHandler(*slot);
        *slot = 0;
    }
}

void ComSDKManager::complete(int handler, const char* errorLine) {
    // 0 marks an empty slot, so an operation without a handler ends here with its log line.
    if (handler <= 0) {
        engine::log("%s", errorLine);
        return;
    }
    // Runs inside the calling binding: the guard puts the stack back to the
    // caller's height, keeping its frame.
    LuaStackGuard guard;
    if (!guard) return;
    guard.stack()->pushInt(0);
    guard.stack()->pushString("");
    // The 2 counts the arguments pushed above: the code 0, then the empty text.
    guard.stack()->executeFunctionByHandler(handler, 2);
}

void ComSDKManager::checkVersion() {
    complete(m_checkVersion, "***** >>>>>>       lua_onCheckVersionCallBackHdr error");
}

void ComSDKManager::onInitLogin() { checkVersion(); }

void ComSDKManager::showLogin() {
    complete(m_loginPlatform, "***** >>>>>>       lua_onLoginPlatformCallBackHdr error");
}

void ComSDKManager::getGameServers() {
    complete(m_gameServer, "***** >>>>>>       lua_onGetGameServerCallBackHdr error");
}

std::string ComSDKManager::getConfigParam(const char* name, const char* defaultValue) const {
    (void)name;
    return defaultValue ? defaultValue : "";
}

void ComSDKManager::lua_setOnFastLoginCallBack(int handler) { replaceScriptHandler(m_fastLogin, handler); }
void ComSDKManager::lua_setOnCheckVersionCallBack(int handler) { replaceScriptHandler(m_checkVersion, handler); }
void ComSDKManager::lua_setOnLogoutCallBack(int handler) { replaceScriptHandler(m_logout, handler); }
void ComSDKManager::lua_setOnLoginPlatformCallBack(int handler) { replaceScriptHandler(m_loginPlatform, handler); }
void ComSDKManager::lua_setOnExitGameCallBack(int handler) { replaceScriptHandler(m_exitGame, handler); }
void ComSDKManager::lua_setOnGetGameServerCallBack(int handler) { replaceScriptHandler(m_gameServer, handler); }

void ComSDKManager::lua_setOnInitCallBack(int handler) { removeScriptHandler(handler); }
