#pragma once
// The account-SDK manager scripts use (stand-alone variant: no publisher SDK
// behind it). Operations that would show the publisher's screens complete at
// once with code 0 and empty data, through the script handler set for them:
//   checkVersion(), onInitLogin() -> the check-version handler
//   showLogin()                   -> the login-platform handler
//   getGameServers()              -> the game-server handler
// each called with (0, "") before the operation returns; a missing handler
// logs "***** >>>>>>       lua_on<...>CallBackHdr error" instead. Everything
// else does nothing; queries answer empty or the default.
//
// One instance, made by the first getComSDKManager(); a managed service, so
// the handlers it holds (which belong to the script engine) are released
// when the engine exits and the singletons are torn down. Main thread.
#include <string>

#include "core/base/Singleton.h"

class ComSDKManager : public Base::Singleton<ComSDKManager> {
public:
    static ComSDKManager* getComSDKManager() { return getInstance(); }

    void checkVersion();
    void onInitLogin();
    void showLogin();
    void getGameServers();
    void logout() {}  // scripts rely on this calling nothing
    void fastLogin() {}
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
    // defaultValue (null reads as empty).
    std::string getConfigParam(const char* name, const char* defaultValue) const;
    std::string getDeviceId() const { return std::string(); }
    bool hasFloatWindow() const { return false; }

    // Each releases the handler held for its callback and stores the new one.
    void lua_setOnFastLoginCallBack(int handler);
    void lua_setOnCheckVersionCallBack(int handler);
    void lua_setOnLogoutCallBack(int handler);
    void lua_setOnLoginPlatformCallBack(int handler);
    void lua_setOnExitGameCallBack(int handler);
    void lua_setOnGetGameServerCallBack(int handler);
    // Keeps nothing: the handler the binding made is released at once.
    void lua_setOnInitCallBack(int handler);

    int fastLoginHandler() const { return m_fastLogin; }
    int checkVersionHandler() const { return m_checkVersion; }
    int logoutHandler() const { return m_logout; }
    int loginPlatformHandler() const { return m_loginPlatform; }
    int exitGameHandler() const { return m_exitGame; }
    int gameServerHandler() const { return m_gameServer; }

    void onEngineExit() override;

private:
    friend class Base::Singleton<ComSDKManager>;
    ComSDKManager() = default;
    ~ComSDKManager() override;
    void releaseHandlers();
    // Calls handler with (code, data), or logs errorLine when it is not set.
    void complete(int handler, const char* errorLine);

    std::string m_token;
    int m_fastLogin = 0;
    int m_checkVersion = 0;
    int m_logout = 0;
    int m_loginPlatform = 0;
    int m_exitGame = 0;
    int m_gameServer = 0;
};
