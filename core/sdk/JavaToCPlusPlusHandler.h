#pragma once
// The process-wide map from a Java callback key ("__Init__", "__Login__", ...)
// to the handler that serves it. A platform interface registers its keys when
// it is built and removes them when it is destroyed; the kit's native entries
// look keys up when the Java side calls back.
//
// One mutex guards the map; handlers are copied out and run outside it, so a
// handler may register or look up keys itself.
#include <string>

#include "core/sdk/CallbackHandler.h"

namespace SdkKit {

// The callback keys of the Java contract.
namespace CallbackKey {
extern const char* const Init;               // "__Init__"
extern const char* const CheckVersion;       // "__CheckVersion__"
extern const char* const Login;              // "__Login__"
extern const char* const FastLogin;          // "__FastLogin__"
extern const char* const Logout;             // "__Logout__"
extern const char* const Bind;               // "__Bind__"
extern const char* const LoginPlatform;      // "__LoginPlatform__"
extern const char* const ExitGame;           // "__ExitGame__"
extern const char* const GetGameData;        // "__GetGameData__"
extern const char* const GetConfigParam;     // "__GetConfigParam__"
extern const char* const CallStringMethod;   // "__CallStringJavaMethod__"
extern const char* const CallVoidMethod;     // "__CallVoidJavaMethod__"
}  // namespace CallbackKey

class JavaToCPlusPlusHandler {
public:
    // Stores or replaces the key's handler.
    static void registerJavaCallbackHandler(const std::string& key, const CallbackHandler& handler);
    // False when no handler is registered for the key.
    static bool getCallbackHandler(const std::string& key, CallbackHandler* handler);
    // Removes every key served by target (keys that another object has taken
    // over since stay).
    static void unregisterCallbackHandlers(const PlatformInterface* target);

    // Runs the key's (code, message) handler; false when there is none.
    static bool excuteJavaCallback1(const std::string& key, int code, const std::string& message);
    // Runs the key's (text, text) -> text handler; false when there is none.
    static bool excuteJavaCallback2(const std::string& key, const std::string& first, const std::string& second,
                                    std::string* answer);
    // Runs the key's (text, text) handler; false when there is none.
    static bool excuteJavaCallback3(const std::string& key, const std::string& first, const std::string& second);
};

}  // namespace SdkKit
