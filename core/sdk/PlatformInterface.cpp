/*
 * Passes the results of a platform's SDK on to the delegate, putting the platform id in front of
 * the values. The id and the delegate are read at the moment of delivery, so a change through
 * their setters applies to the next result. The delegate is a plain pointer that is not owned
 * here, so it must be cleared before its object goes away.
 */
#include "core/sdk/PlatformInterface.h"

#include "core/sdk/ComSdk.h"
#include "core/sdk/SdkDelegate.h"

namespace SdkKit {

void PlatformInterface::_onInit(int code, const std::string& message) {
    if (m_delegate) m_delegate->onInit(m_platformId, code, message);
}

void PlatformInterface::_onCheckVersion(int code, const std::string& message) {
    if (m_delegate) m_delegate->onCheckVersion(m_platformId, code, message);
}

void PlatformInterface::_onLogin(int code, const std::string& message, bool isFastLogin) {
    if (m_delegate) m_delegate->onLogin(m_platformId, code, message, isFastLogin);
}

void PlatformInterface::_onLogout(int code, const std::string& message) {
    if (m_delegate) m_delegate->onLogout(m_platformId, code, message);
}

void PlatformInterface::_onBind(int code, const std::string& message) {
    if (m_delegate) m_delegate->onBind(m_platformId, code, message);
}

void PlatformInterface::_onLoginPlatform(int code, const std::string& message) {
    if (m_delegate) m_delegate->onLoginPlatform(m_platformId, code, message);
}

std::string PlatformInterface::_onCallStringMethod(const std::string& functionName, const std::string& parameters) {
    // The result travels back to the caller, so a missing delegate has to yield a value too: empty
    // text.
    return m_delegate ? m_delegate->onCallStringMethod(m_platformId, functionName, parameters) : std::string();
}

void PlatformInterface::_onCallVoidMethod(const std::string& functionName, const std::string& parameters) {
    if (m_delegate) m_delegate->onCallVoidMethod(m_platformId, functionName, parameters);
}

void PlatformInterface::_onExitGame(int code, const std::string& message) {
    if (m_delegate) m_delegate->onExitGame(m_platformId, code, message);
}

std::string PlatformInterface::_onGetGameData(const std::string& key, const std::string& defaultValue) {
    // Asks the kit and not the delegate, so the question is answered even when no delegate is set.
    return ComSdk::sharedInstance()->getGameData(key, defaultValue);
}

std::string PlatformInterface::_onGetConfigParam(const std::string& name, const std::string& defaultValue) {
    return ComSdk::sharedInstance()->getConfigParam(name, defaultValue);
}

}  // namespace SdkKit
