#pragma once
// The second account-SDK manager scripts use (stand-alone variant). It keeps
// no handlers: its results go out through VornNative's event channel as
// (event name, {ret = code, data = text}):
//   checkVersion(), onInitLogin() -> "onCheckVersionCallBack"
//   showLogin()                   -> "onLoginPlatformCallBack"
//   getGameServers()              -> "onGetGameServerCallBack"
//   logout()                      -> "onLogoutCallBack"
// each with ret 0 and data "", before the operation returns. Everything else
// does nothing; queries answer empty, false or the default.
//
// One instance, made by the first getOneSDKManager() and kept for the life
// of the process (it holds nothing of the script engine). Main thread.
#include <string>

class OneSDKManager {
public:
    static OneSDKManager* getOneSDKManager();

    void checkVersion();
    void onInitLogin();
    void showLogin();
    void getGameServers();
    void logout();
    void fastLogin() {}
    void checkInterface() {}
    void setGameData(const std::string& key, const std::string& value) {}
    void onGameEvent(const std::string& event) {}
    void openForum() {}
    void enterPlatformCenter() {}
    void enterCustomerService() {}
    void pauseGame() {}
    void exitGame() {}
    void onInitSDK() {}
    void openFloatWindow(int x, int y) {}
    void closeFloatWindow() {}
    void showMessage(const std::string& message) {}

    const std::string& get_pToken() const { return m_token; }
    std::string getConfigParam(const char* name, const char* defaultValue) const;
    std::string getDeviceId() const { return std::string(); }
    bool hasPersonalCenter() const { return false; }

    // The result events the publisher SDK would raise, in the channel's form.
    static void report(const char* event, int code, const std::string& data);

    OneSDKManager(const OneSDKManager&) = delete;
    OneSDKManager& operator=(const OneSDKManager&) = delete;

private:
    OneSDKManager() = default;
    ~OneSDKManager() = default;  // never destroyed
    std::string m_token;
};
