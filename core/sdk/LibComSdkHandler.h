#pragma once
// The SDK kit's delegate for scripts: forwards every result to one script
// handler, as the event name followed by the platform id and the result's
// values:
//   "onInit" | "onCheckVersion" | "onLogout" | "onBind" | "onLoginPlatform",
//   platform, code, message
//   "onLogin", platform, code, message, isFastLogin
//   "onCallVoidMethod", platform, functionName, parameters
//   "onCallStringMethod", platform, functionName, parameters -> the script's
//   string result is the answer to the Java side (anything else: "")
// The exit-game result has no script event (the delegate's default).
// Nothing is sent while the handler is 0 or the engine is not the Lua
// engine. Each call keeps this object alive until the end of the frame, so a
// script that drops it meanwhile is safe. Main thread.
#include <string>

#include "core/sdk/SdkDelegate.h"
#include "engine/base/CCObject.h"

class LibComSdkHandler : public engine::CCObject, public SdkKit::SdkDelegate {
public:
    // A new handler, set as the kit's delegate, autoreleased.
    static LibComSdkHandler* create();
    ~LibComSdkHandler() override;

    // Takes the handler over, releasing the one held before.
    void registerScriptHandler(int handler);
    int getScriptHandler() const { return m_handler; }

    void onInit(int platform, int code, const std::string& message) override;
    void onCheckVersion(int platform, int code, const std::string& message) override;
    void onLogin(int platform, int code, const std::string& message, bool isFastLogin) override;
    void onLogout(int platform, int code, const std::string& message) override;
    void onBind(int platform, int code, const std::string& message) override;
    void onLoginPlatform(int platform, int code, const std::string& message) override;
    std::string onCallStringMethod(int platform, const std::string& functionName,
                                   const std::string& parameters) override;
    void onCallVoidMethod(int platform, const std::string& functionName, const std::string& parameters) override;

private:
    LibComSdkHandler() = default;
    void sendResult(const char* event, int platform, int code, const std::string& message);

    int m_handler = 0;
};
