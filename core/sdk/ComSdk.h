#pragma once
// The SDK kit's front: the game calls account operations here, and they go
// to the platform interface that initPlatform made (the Android shell's,
// which calls Java). Results come back through the Java callbacks to the
// delegate.
//
// Before initPlatform (or after it refused a configuration) there is no
// platform interface: operations answer -1, false or the empty text and
// nothing reaches Java.
//
// Threads: the game uses the kit on the main (GL) thread, the thread that
// ran initPlatform. The Java side may ask for game data and configuration
// values from any thread, so those are read under m_mutex, which guards the
// configuration text, the game data, the version text and the owner thread.
// The platform interface and the delegate are the main thread's alone.
//
// Secrets: the app key is never logged or stored beyond the configuration
// text, which is never logged either; reserved values and string-call
// texts are logged only in debug mode (their lengths otherwise).
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace SdkKit {

class PlatformInterface;
class SdkDelegate;

class ComSdk {
public:
    // Created on first use (from any thread); purgeInstance() deletes it, on
    // the main thread, once the Java side no longer calls in.
    static ComSdk* sharedInstance();
    static bool hasInstance();
    static void purgeInstance();

    // 0 when the platform interface was made and the Java side told to
    // initialise; -1 (with its log line) for no text, no "platformId" or no
    // interface. A second call replaces the interface and rebuilds the
    // version text.
    int initPlatform(const char* configText);

    void setDelegate(SdkDelegate* delegate);
    SdkDelegate* delegate() const { return m_delegate; }
    void setDebugMode(bool on);
    bool debugMode() const;
    int platformId() const;          // 0 before initPlatform
    std::string sdkVersion() const;  // "comSdk_", then "<platformName>_<platform SDK version>"
    std::string platformLogo() const;
    PlatformInterface* platformInterface() const { return m_platform; }

    // -1 without a platform interface, 0 otherwise.
    int checkVersion();
    int showLogin();
    int logout();
    int openForum();
    int enterPlatformCenter();
    int enterCustomerService();
    int onGameEvent(const std::string& event);
    int exitGame();
    int openFloatWindow(int x, int y);
    int closeFloatWindow();
    int callStaticVoidMethod(const std::string& functionName, const std::string& parameters);
    // The Java side's answer; false / empty without a platform interface.
    bool fastLogin();
    bool hasForum();
    bool hasPlatformCenter();
    bool hasCustomerService();
    bool hasFloatWindow();
    std::string deviceUUID();
    std::string callStaticStringMethod(const std::string& functionName, const std::string& parameters);

    // The configuration value, or defaultValue when it is empty. Any thread.
    std::string getConfigParam(const std::string& name, const std::string& defaultValue) const;
    // Stores the pair when key and value are both non-empty. Any thread.
    void setGameData(const std::string& key, const std::string& value);
    std::string getGameData(const std::string& key, const std::string& defaultValue) const;

    // True on the thread that ran initPlatform (and on any thread before).
    bool isOwnerThread() const;

    ComSdk(const ComSdk&) = delete;
    ComSdk& operator=(const ComSdk&) = delete;

private:
    ComSdk();
    ~ComSdk();

    PlatformInterface* m_platform = nullptr;
    SdkDelegate* m_delegate = nullptr;

    mutable std::mutex m_mutex;
    bool m_debugMode = false;
    std::string m_version;
    std::string m_config;
    std::map<std::string, std::string> m_gameData;
    bool m_hasOwner = false;
    std::thread::id m_owner;
};

}  // namespace SdkKit
