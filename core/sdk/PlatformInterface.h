#pragma once
// A platform's account SDK as the kit sees it: the operations the game calls
// and the result handlers the Java callbacks reach. The result handlers
// forward to the delegate with this platform's id (nothing happens without a
// delegate); the two questions about game data and configuration values are
// answered by the kit itself (ComSdk).
//
// Main thread, apart from the two questions, which ComSdk answers on any
// thread.
#include <string>

namespace SdkKit {

class SdkDelegate;

class PlatformInterface {
public:
    explicit PlatformInterface(int platformId) : m_platformId(platformId) {}
    virtual ~PlatformInterface() {}

    int platformId() const { return m_platformId; }
    void setPlatformId(int platformId) { m_platformId = platformId; }
    SdkDelegate* delegate() const { return m_delegate; }
    void setDelegate(SdkDelegate* delegate) { m_delegate = delegate; }

    // The operations (defaults as the kit documents them on ComSdk).
    virtual void initPlatform(bool debugMode, const std::string& appId, const std::string& appKey,
                              const std::string& reserverData1, const std::string& reserverData2) = 0;
    virtual void checkVersion() = 0;
    virtual bool fastLogin() = 0;
    virtual void showLogin() = 0;
    virtual void logout() = 0;
    virtual bool hasForum() = 0;
    virtual void openForum() = 0;
    virtual bool hasPlatformCenter() = 0;
    virtual void enterPlatformCenter() = 0;
    virtual bool hasCustomerService() = 0;
    virtual void enterCustomerService() = 0;
    virtual std::string sdkVersion() = 0;
    virtual std::string deviceUUID() = 0;
    virtual std::string callStaticStringMethod(const std::string& functionName, const std::string& parameters) = 0;
    virtual void callStaticVoidMethod(const std::string& functionName, const std::string& parameters) = 0;
    virtual bool hasFloatWindow() = 0;
    virtual void openFloatWindow(int x, int y) = 0;
    virtual void closeFloatWindow() = 0;
    virtual void onGameEvent(const std::string& event) = 0;
    virtual void exitGame() = 0;

    // Result handlers.
    void _onInit(int code, const std::string& message);
    void _onCheckVersion(int code, const std::string& message);
    void _onLogin(int code, const std::string& message, bool isFastLogin);
    void _onLogout(int code, const std::string& message);
    void _onBind(int code, const std::string& message);
    void _onLoginPlatform(int code, const std::string& message);
    std::string _onCallStringMethod(const std::string& functionName, const std::string& parameters);
    void _onCallVoidMethod(const std::string& functionName, const std::string& parameters);
    void _onExitGame(int code, const std::string& message);
    std::string _onGetGameData(const std::string& key, const std::string& defaultValue);
    std::string _onGetConfigParam(const std::string& name, const std::string& defaultValue);

    // The two login keys as (code, message) handlers for the callback map.
    void _onLoginResult(int code, const std::string& message) { _onLogin(code, message, false); }
    void _onFastLoginResult(int code, const std::string& message) { _onLogin(code, message, true); }

    PlatformInterface(const PlatformInterface&) = delete;
    PlatformInterface& operator=(const PlatformInterface&) = delete;

private:
    int m_platformId;
    SdkDelegate* m_delegate = nullptr;
};

}  // namespace SdkKit
