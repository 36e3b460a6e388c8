#pragma once
// What the SDK kit reports to the game: the results the Java side sends back,
// each with the id of the platform that produced it. Every operation does
// nothing by default (a text result is empty), so a delegate overrides only
// what it listens to. Called on the main (GL) thread.
#include <string>

namespace SdkKit {

class SdkDelegate {
public:
    virtual ~SdkDelegate() {}
    virtual void onInit(int platform, int code, const std::string& message) {}
    virtual void onCheckVersion(int platform, int code, const std::string& message) {}
    virtual void onLogin(int platform, int code, const std::string& message, bool isFastLogin) {}
    virtual void onLogout(int platform, int code, const std::string& message) {}
    virtual void onBind(int platform, int code, const std::string& message) {}
    virtual void onLoginPlatform(int platform, int code, const std::string& message) {}
    virtual std::string onCallStringMethod(int platform, const std::string& functionName,
                                           const std::string& parameters) {
        return std::string();
    }
    virtual void onCallVoidMethod(int platform, const std::string& functionName, const std::string& parameters) {}
    virtual void onExitGame(int platform, int code, const std::string& message) {}
};

}  // namespace SdkKit
