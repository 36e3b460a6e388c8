/*
 * Carries the kit's operations over JNI to static Java methods, and hooks this object up to
 * receive the answers. Outgoing calls all run through callStatic, which opens the scope, finds the
 * method, runs the caller's lambda and checks for an exception; callVoid, callBool and callString
 * wrap it for methods without arguments. Answers come back separately, through the callback keys
 * that the constructor binds to the result handlers of PlatformInterface. A void operation's
 * return therefore says nothing about its outcome.
 */
#include "core/sdk/PlatformInterfaceAndroidBase.h"

#include <jni.h>

#include <string>

#include "core/sdk/ComSdk.h"
#include "core/sdk/JavaToCPlusPlusHandler.h"
#include "core/sdk/JniInterfaceHelper.h"
#include "engine/base/CCLog.h"

namespace SdkKit {

const char* const PlatformInterfaceAndroidBase::kDefaultSdkVersion = "1.0";
const char* const PlatformInterfaceAndroidBase::kDefaultDeviceUUID = "xxxxxx_default_xxxxxx";

namespace {

// Finds the static method of comSdk/ComSdkImpl within the scope and runs
// `call` with it. False when there is no method to call (the line logged) or
// the call threw (the exception logged and cleared): the caller then keeps
// its default. Every local reference made by `call` dies with the scope's
// frame.
template <class Call>
bool callStatic(const char* operation, const char* method, const char* signature, Call&& call) {
    // Declared outside the lambda's call so that the local references made there stay valid until
    // the exception check is done.
    JniInterfaceHelper::Scope scope;
    JniMethodInfo info;
    // The environment is tested first, so without a Java VM the method lookup is skipped and the
    // call ends as "not found".
    if (!scope.env() ||
        !JniInterfaceHelper::getStaticMethodInfo(info, scope.env(), JniInterfaceHelper::kSdkClass, method, signature)) {
        engine::log("[JNI_CPlusPlusToJava::%s] cann't find method info!", operation);
        return false;
    }
    call(info);
    std::string context = std::string("[JNI_CPlusPlusToJava::") + operation + "] Java exception";
    // An exception left pending would make most later JNI calls on this thread invalid, so it is
    // dealt with here, before the scope closes. The negation turns "an exception was found" into a
    // failed call.
    return !JniInterfaceHelper::checkException(info.env, context.c_str());
}

void callVoid(const char* operation, const char* method) {
    callStatic(operation, method, "()V",
               [](JniMethodInfo& m) { m.env->CallStaticVoidMethod(m.classID, m.methodID); });
}

bool callBool(const char* operation, const char* method) {
    // Starts as false because the lambda does not run when the method is missing.
    jboolean value = JNI_FALSE;
    if (!callStatic(operation, method, "()Z",
                    [&](JniMethodInfo& m) { value = m.env->CallStaticBooleanMethod(m.classID, m.methodID); }))
        return false;
    return value == JNI_TRUE;
}

// A "()Ljava/lang/String;" method; fallback on failure. A null Java string
// reads as empty text.
std::string callString(const char* operation, const char* method, const char* fallback) {
    std::string value;
    bool ok = callStatic(operation, method, "()Ljava/lang/String;", [&](JniMethodInfo& m) {
        jobject r = m.env->CallStaticObjectMethod(m.classID, m.methodID);
        // With an exception pending the string must not be converted, since JNI allows few calls
        // in that state. The check only looks: the exception stays pending for callStatic, which
        // logs and clears it and returns false.
        if (!m.env->ExceptionCheck()) value = JniInterfaceHelper::jstring2string(m.env, static_cast<jstring>(r));
    });
    // The fallback replaces failures only, not empty answers: for sdkVersion a Java method that
    // throws gives "1.0", while one that returns null gives "".
    return ok ? value : std::string(fallback);
}

// Null for empty text: the Java side tells "not given" from "".
jstring optionalString(JNIEnv* env, const std::string& text) {
    return text.empty() ? nullptr : JniInterfaceHelper::newStringUTF(env, text);
}

}  // namespace

PlatformInterfaceAndroidBase::PlatformInterfaceAndroidBase(int platformId) : PlatformInterface(platformId) {
    typedef JavaToCPlusPlusHandler J;
    // Each key is tied to this object and one member function. The handlers with a (code, message)
    // form, the two questions with a default value and the two onCall methods have different
    // signatures, so a key must be paired with a handler of the form its Java callback delivers.
    J::registerJavaCallbackHandler(CallbackKey::Init, CallbackHandler(this, &PlatformInterface::_onInit));
    J::registerJavaCallbackHandler(CallbackKey::CheckVersion,
                                   CallbackHandler(this, &PlatformInterface::_onCheckVersion));
    // Login and FastLogin end in the same _onLogin; the two small adapters only fix its
    // isFastLogin flag to false or true, which the (code, message) form has no room for.
    J::registerJavaCallbackHandler(CallbackKey::Login, CallbackHandler(this, &PlatformInterface::_onLoginResult));
    J::registerJavaCallbackHandler(CallbackKey::FastLogin,
                                   CallbackHandler(this, &PlatformInterface::_onFastLoginResult));
    J::registerJavaCallbackHandler(CallbackKey::Logout, CallbackHandler(this, &PlatformInterface::_onLogout));
    J::registerJavaCallbackHandler(CallbackKey::Bind, CallbackHandler(this, &PlatformInterface::_onBind));
    J::registerJavaCallbackHandler(CallbackKey::LoginPlatform,
                                   CallbackHandler(this, &PlatformInterface::_onLoginPlatform));
    J::registerJavaCallbackHandler(CallbackKey::ExitGame, CallbackHandler(this, &PlatformInterface::_onExitGame));
    J::registerJavaCallbackHandler(CallbackKey::GetGameData,
                                   CallbackHandler(this, &PlatformInterface::_onGetGameData));
    J::registerJavaCallbackHandler(CallbackKey::GetConfigParam,
                                   CallbackHandler(this, &PlatformInterface::_onGetConfigParam));
    J::registerJavaCallbackHandler(CallbackKey::CallStringMethod,
                                   CallbackHandler(this, &PlatformInterface::_onCallStringMethod));
    J::registerJavaCallbackHandler(CallbackKey::CallVoidMethod,
                                   CallbackHandler(this, &PlatformInterface::_onCallVoidMethod));
}

PlatformInterfaceAndroidBase::~PlatformInterfaceAndroidBase() {
    // The registered handlers hold a plain pointer to this object, so they must go with it;
    // otherwise a late Java answer would reach a destroyed interface.
    JavaToCPlusPlusHandler::unregisterCallbackHandlers(this);
}

void PlatformInterfaceAndroidBase::initPlatform(bool debugMode, const std::string& appId, const std::string& appKey,
                                                const std::string& reserverData1, const std::string& reserverData2) {
    callStatic("initPlatform", "JNI_initPlatform",
               "(ZLjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
               [&](JniMethodInfo& m) {
                   // The id and the key are turned into Java strings even when empty, while the
                   // two reserve values become null: with all four empty, only r1 and r2 arrive as
                   // null.
                   jstring id = JniInterfaceHelper::newStringUTF(m.env, appId);
                   jstring key = JniInterfaceHelper::newStringUTF(m.env, appKey);
                   jstring r1 = optionalString(m.env, reserverData1);
                   jstring r2 = optionalString(m.env, reserverData2);
                   // The arguments are variadic, so the compiler does not compare them with the
                   // signature. Their order and types must follow it by hand: Z for the flag, then
                   // four strings.
                   m.env->CallStaticVoidMethod(m.classID, m.methodID, debugMode ? JNI_TRUE : JNI_FALSE, id, key, r1,
                                               r2);
               });
}

void PlatformInterfaceAndroidBase::checkVersion() { callVoid("checkVersion", "JNI_checkVersion"); }
// False covers both a "no" from Java and a call that failed; only the log tells them apart.
bool PlatformInterfaceAndroidBase::fastLogin() { return callBool("fastLogin", "JNI_fastLogin"); }
void PlatformInterfaceAndroidBase::showLogin() { callVoid("showLogin", "JNI_showLogin"); }
void PlatformInterfaceAndroidBase::logout() { callVoid("logout", "JNI_logout"); }
bool PlatformInterfaceAndroidBase::hasForum() { return callBool("hasForum", "JNI_hasForum"); }
void PlatformInterfaceAndroidBase::openForum() { callVoid("openForum", "JNI_openForum"); }
bool PlatformInterfaceAndroidBase::hasPlatformCenter() {
    // The first name goes only into the log lines, the second is the Java method looked up. Here
    // both carry the prefix, so the log reads "[JNI_CPlusPlusToJava::JNI_hasPlatformCenter]".
    return callBool("JNI_hasPlatformCenter", "JNI_hasPlatformCenter");
}
void PlatformInterfaceAndroidBase::enterPlatformCenter() {
    callVoid("JNI_enterPlatformCenter", "JNI_enterPlatformCenter");
}
bool PlatformInterfaceAndroidBase::hasCustomerService() {
    return callBool("JNI_hasCustomerService", "JNI_hasCustomerService");
}
void PlatformInterfaceAndroidBase::enterCustomerService() {
    callVoid("JNI_enterCustomerService", "JNI_enterCustomerService");
}
std::string PlatformInterfaceAndroidBase::sdkVersion() {
    return callString("JNI_sdkVersion", "JNI_sdkVersion", kDefaultSdkVersion);
}
std::string PlatformInterfaceAndroidBase::deviceUUID() {
    return callString("JNI_deviceUUID", "JNI_deviceUUID", kDefaultDeviceUUID);
}

std::string PlatformInterfaceAndroidBase::callStaticStringMethod(const std::string& functionName,
                                                                 const std::string& parameters) {
    std::string value;
    // Records that the method was found and the call was attempted. callStatic's own result would
    // not do, as it is also false after an exception, and such a call is still logged below.
    bool called = false;
    callStatic("callStaticStringMethod", "JNI_callStaticStringMethod",
               "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", [&](JniMethodInfo& m) {
                   called = true;
                   jstring name = JniInterfaceHelper::newStringUTF(m.env, functionName);
                   jstring params = JniInterfaceHelper::newStringUTF(m.env, parameters);
                   jobject r = m.env->CallStaticObjectMethod(m.classID, m.methodID, name, params);
                   // After an exception the value stays empty, and that empty text is what the
                   // caller gets.
                   if (!m.env->ExceptionCheck())
                       value = JniInterfaceHelper::jstring2string(m.env, static_cast<jstring>(r));
               });
    // The scope is closed by now, so only C++ copies are used from here on; the Java strings are
    // already gone.
    if (called) {
        // Parameters and results carry session tokens and order data: their
        // text only in debug mode.
        if (ComSdk::sharedInstance()->debugMode())
            engine::log("[JNI_CPlusPlusToJava::callStaticStringMethod] fucName=%s, paramConfig=%s, ret=%s",
                        functionName.c_str(), parameters.c_str(), value.c_str());
        else
            engine::log("[JNI_CPlusPlusToJava::callStaticStringMethod] fucName=%s, paramConfig=(%zu bytes), "
                        "ret=(%zu bytes)",
                        functionName.c_str(), parameters.size(), value.size());
    }
    return value;
}

void PlatformInterfaceAndroidBase::callStaticVoidMethod(const std::string& functionName,
                                                        const std::string& parameters) {
    // The result is dropped because there is no value to replace: a missing method or an exception
    // shows up only in the log.
    callStatic("callStaticVoidMethod", "JNI_callStaticVoidMethod", "(Ljava/lang/String;Ljava/lang/String;)V",
               [&](JniMethodInfo& m) {
                   jstring name = JniInterfaceHelper::newStringUTF(m.env, functionName);
                   jstring params = JniInterfaceHelper::newStringUTF(m.env, parameters);
                   m.env->CallStaticVoidMethod(m.classID, m.methodID, name, params);
               });
}

bool PlatformInterfaceAndroidBase::hasFloatWindow() { return callBool("hasFloatWindow", "JNI_hasFloatWindow"); }

void PlatformInterfaceAndroidBase::openFloatWindow(int x, int y) {
    callStatic("JNI_openFloatWindow", "JNI_openFloatWindow", "(II)V", [&](JniMethodInfo& m) {
        // Variadic arguments are not converted to the parameter types, so the casts make both
        // match the "(II)V" signature.
        m.env->CallStaticVoidMethod(m.classID, m.methodID, static_cast<jint>(x), static_cast<jint>(y));
    });
}

void PlatformInterfaceAndroidBase::closeFloatWindow() { callVoid("JNI_closeFloatWindow", "JNI_closeFloatWindow"); }

void PlatformInterfaceAndroidBase::onGameEvent(const std::string& event) {
    callStatic("JNI_onGameEvent", "JNI_onGameEvent", "(Ljava/lang/String;)V", [&](JniMethodInfo& m) {
        jstring text = JniInterfaceHelper::newStringUTF(m.env, event);
        m.env->CallStaticVoidMethod(m.classID, m.methodID, text);
    });
}

// Only asks the Java side; an answer under the ExitGame key goes through _onExitGame to the
// delegate.
void PlatformInterfaceAndroidBase::exitGame() { callVoid("JNI_exitGame", "JNI_exitGame"); }

}  // namespace SdkKit
