/*
 * Turns a configuration text into a working platform interface and passes the game's account
 * operations on to it. initPlatform reads the tags, has the factory make the interface, hands it
 * the delegate, starts the main-thread queue and then initialises it. After that the operations
 * forward to the interface, while configuration, game data and version text are read from members
 * under m_mutex. A second mutex guards the single instance.
 */
#include "core/sdk/ComSdk.h"

#include <cstdlib>

#include "core/sdk/JniInterfaceHelper.h"
#include "core/sdk/PlatformConfig.h"
#include "core/sdk/PlatformHandlerFactory.h"
#include "core/sdk/PlatformInterface.h"
#include "core/work/MainThreadQueue.h"
#include "engine/base/CCLog.h"

namespace SdkKit {

namespace {
const char* const kVersionPrefix = "comSdk_";
std::mutex g_instanceMutex;  // guards g_instance
ComSdk* g_instance = nullptr;

// A value for the log: itself in debug mode, its length otherwise.
std::string shown(const std::string& value, bool debug) {
    // With debug off, "abc" is shown as "(3 bytes)", which tells that a value is present without
    // printing it.
    return debug ? value : "(" + std::to_string(value.size()) + " bytes)";
}
}  // namespace

ComSdk* ComSdk::sharedInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = new ComSdk();
    return g_instance;
}

bool ComSdk::hasInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance != nullptr;
}

void ComSdk::purgeInstance() {
    ComSdk* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        instance = g_instance;
        g_instance = nullptr;
    }
    // Deleted after the lock is released: g_instanceMutex is not recursive, so teardown code that
    // asked for the instance while it was held would lock it twice.
    delete instance;
}

ComSdk::ComSdk() : m_version(kVersionPrefix) { JniInterfaceHelper::setDebugLogging(false); }

ComSdk::~ComSdk() {
    delete m_platform;
    // The switch belongs to the helper and outlives this object, so it is put back to off here.
    JniInterfaceHelper::setDebugLogging(false);
}

int ComSdk::initPlatform(const char* configText) {
    if (!configText || !*configText) {
        engine::log("initPlatform: readPlatformConfig content is null!");
        return -1;
    }
    std::string config(configText);
    {
        // Stored before the text is checked, so after a -1 for a missing platformId
        // getConfigParam() and platformLogo() already read the new text.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_config = config;
    }
    std::string platformIdText = readConfigTag(config, "platformId");
    if (platformIdText.empty()) {
        engine::log("initPlatform: platformIdStr is null!");
        return -1;
    }
    // atoi gives 0 for text that does not start with a number, and stops at the first other
    // character: "12x" becomes 12.
    int platformId = std::atoi(platformIdText.c_str());
    PlatformInterface* platform = PlatformHandlerFactory::createPlatformHandler(platformId);
    if (!platform) {
        engine::log("initPlatform: platformInterface_ is null! platformId=%d", platformId);
        return -1;
    }
    // A second initialisation replaces the first interface (the new one has
    // taken the callback keys over already).
    delete m_platform;
    m_platform = platform;
    // The delegate may have been set before there was an interface, so the remembered one is
    // passed on here, ahead of the initialisation below.
    m_platform->setDelegate(m_delegate);

    // Results that the Java side sends from other threads come to this one
    // through the main-thread queue.
    work::MainThreadQueue::getInstance()->Start();

    std::string appKey = readConfigTag(config, "appKey");
    std::string appId = readConfigTag(config, "appId");
    std::string reserved1 = readConfigTag(config, "reserverData1");
    std::string reserved2 = readConfigTag(config, "reserverData2");
    std::string platformName = readConfigTag(config, "platformName");
    std::string platformVersion = m_platform->sdkVersion();

    // Copied out under the lock so that the calls below run without m_mutex. The configuration and
    // game data getters take that mutex, and one thread must not lock it twice.
    bool debug;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Platform name "demo" with SDK version "1.2" gives "comSdk_demo_1.2". Built afresh from
        // the prefix, so a second initialisation does not append to the earlier text.
        m_version = std::string(kVersionPrefix) + platformName + "_" + platformVersion;
        m_hasOwner = true;
        // Taken again at each successful pass, so ownership moves to whichever thread initialised
        // last.
        m_owner = std::this_thread::get_id();
        debug = m_debugMode;
    }
    engine::log("initPlatform: debugMode=%d, appId=%s, reserverData1=%s, reserverData2=%s", debug ? 1 : 0,
                appId.c_str(), shown(reserved1, debug).c_str(), shown(reserved2, debug).c_str());
    m_platform->initPlatform(debug, appId, appKey, reserved1, reserved2);
    return 0;
}

// Can be called before or after initPlatform: the pointer is kept either way, and an existing
// interface gets it at once.
void ComSdk::setDelegate(SdkDelegate* delegate) {
    m_delegate = delegate;
    if (m_platform) m_platform->setDelegate(delegate);
}

void ComSdk::setDebugMode(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_debugMode = on;
    // Set while m_mutex is held, so two threads calling this cannot leave the flag and the
    // helper's switch at different values.
    JniInterfaceHelper::setDebugLogging(on);  // Java exception messages only in debug mode
}

bool ComSdk::debugMode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_debugMode;
}

int ComSdk::platformId() const { return m_platform ? m_platform->platformId() : 0; }

std::string ComSdk::sdkVersion() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_version;
}

std::string ComSdk::platformLogo() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return readConfigTag(m_config, "logo");
}

// The return statements leave the method that uses the macro. The call is pasted in behind
// m_platform->, so its arguments are not evaluated without an interface, and 0 means that the call
// was made, not that the operation succeeded.
#define VORN_SDK_FORWARD(call) \
    do {                       \
        if (!m_platform) return -1; \
        m_platform->call;      \
        return 0;              \
    } while (0)

int ComSdk::checkVersion() { VORN_SDK_FORWARD(checkVersion()); }
int ComSdk::showLogin() { VORN_SDK_FORWARD(showLogin()); }
int ComSdk::logout() { VORN_SDK_FORWARD(logout()); }
int ComSdk::openForum() { VORN_SDK_FORWARD(openForum()); }
int ComSdk::enterPlatformCenter() { VORN_SDK_FORWARD(enterPlatformCenter()); }
int ComSdk::enterCustomerService() { VORN_SDK_FORWARD(enterCustomerService()); }
int ComSdk::onGameEvent(const std::string& event) { VORN_SDK_FORWARD(onGameEvent(event)); }
int ComSdk::exitGame() { VORN_SDK_FORWARD(exitGame()); }
int ComSdk::openFloatWindow(int x, int y) { VORN_SDK_FORWARD(openFloatWindow(x, y)); }
int ComSdk::closeFloatWindow() { VORN_SDK_FORWARD(closeFloatWindow()); }
int ComSdk::callStaticVoidMethod(const std::string& functionName, const std::string& parameters) {
    VORN_SDK_FORWARD(callStaticVoidMethod(functionName, parameters));
}

#undef VORN_SDK_FORWARD

// The null test comes first in each of these queries, so without an interface the right-hand side
// is not reached.
bool ComSdk::fastLogin() { return m_platform && m_platform->fastLogin(); }
bool ComSdk::hasForum() { return m_platform && m_platform->hasForum(); }
bool ComSdk::hasPlatformCenter() { return m_platform && m_platform->hasPlatformCenter(); }
bool ComSdk::hasCustomerService() { return m_platform && m_platform->hasCustomerService(); }
bool ComSdk::hasFloatWindow() { return m_platform && m_platform->hasFloatWindow(); }
std::string ComSdk::deviceUUID() { return m_platform ? m_platform->deviceUUID() : std::string(); }
std::string ComSdk::callStaticStringMethod(const std::string& functionName, const std::string& parameters) {
    return m_platform ? m_platform->callStaticStringMethod(functionName, parameters) : std::string();
}

std::string ComSdk::getConfigParam(const std::string& name, const std::string& defaultValue) const {
    std::string value;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        value = readConfigTag(m_config, name);
    }
    // An empty value counts as not set, so a configuration cannot override a default with empty
    // text.
    return value.empty() ? defaultValue : value;
}

void ComSdk::setGameData(const std::string& key, const std::string& value) {
    // An empty value does not erase: after "level" = "5", setting "level" to "" leaves "5" in
    // place.
    if (key.empty() || value.empty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gameData[key] = value;
}

std::string ComSdk::getGameData(const std::string& key, const std::string& defaultValue) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // find() rather than operator[], which would insert an empty entry for an unknown key and is
    // not available in a const method.
    auto it = m_gameData.find(key);
    return it == m_gameData.end() ? defaultValue : it->second;
}

bool ComSdk::isOwnerThread() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag is tested first because a default thread id matches no running thread, which would
    // make the answer false everywhere before initialisation.
    return !m_hasOwner || m_owner == std::this_thread::get_id();
}

}  // namespace SdkKit
