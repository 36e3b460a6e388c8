/*
 * Keeps one process-wide table from callback key to handler and runs the handler a key names.
 * Registering, looking up and removing lock the table only for their own step. The three run
 * functions share one path: copy the handler out through getCallbackHandler, then call the copy
 * with the lock released. Their false therefore covers both an unknown key and a handler call that
 * itself returned false.
 */
#include "core/sdk/JavaToCPlusPlusHandler.h"

#include <map>
#include <mutex>

namespace SdkKit {

namespace CallbackKey {
const char* const Init = "__Init__";
const char* const CheckVersion = "__CheckVersion__";
const char* const Login = "__Login__";
const char* const FastLogin = "__FastLogin__";
const char* const Logout = "__Logout__";
const char* const Bind = "__Bind__";
const char* const LoginPlatform = "__LoginPlatform__";
const char* const ExitGame = "__ExitGame__";
const char* const GetGameData = "__GetGameData__";
const char* const GetConfigParam = "__GetConfigParam__";
const char* const CallStringMethod = "__CallStringJavaMethod__";
const char* const CallVoidMethod = "__CallVoidJavaMethod__";
}  // namespace CallbackKey

namespace {
std::mutex g_mutex;                              // guards g_handlers
std::map<std::string, CallbackHandler> g_handlers;
}  // namespace

void JavaToCPlusPlusHandler::registerJavaCallbackHandler(const std::string& key, const CallbackHandler& handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Assignment replaces an earlier entry, where insert would keep it, so the last registration
    // wins.
    g_handlers[key] = handler;
}

bool JavaToCPlusPlusHandler::getCallbackHandler(const std::string& key, CallbackHandler* handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_handlers.find(key);
    if (it == g_handlers.end()) return false;
    // Copied under the lock, because another thread may replace or erase the entry right after. A
    // null handler pointer turns the call into a plain test for the key.
    if (handler) *handler = it->second;
    return true;
}

void JavaToCPlusPlusHandler::unregisterCallbackHandlers(const PlatformInterface* target) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_handlers.begin(); it != g_handlers.end();) {
        // Compares addresses only and does not use the target, so this can run while the target is
        // being destroyed.
        if (it->second.target() == target)
            it = g_handlers.erase(it);
        else
            ++it;
    }
}

bool JavaToCPlusPlusHandler::excuteJavaCallback1(const std::string& key, int code, const std::string& message) {
    CallbackHandler handler;
    return getCallbackHandler(key, &handler) && handler.callResult(code, message);
}

bool JavaToCPlusPlusHandler::excuteJavaCallback2(const std::string& key, const std::string& first,
                                                 const std::string& second, std::string* answer) {
    CallbackHandler handler;
    return getCallbackHandler(key, &handler) && handler.callQuestion(first, second, answer);
}

bool JavaToCPlusPlusHandler::excuteJavaCallback3(const std::string& key, const std::string& first,
                                                 const std::string& second) {
    CallbackHandler handler;
    return getCallbackHandler(key, &handler) && handler.callNotice(first, second);
}

}  // namespace SdkKit
