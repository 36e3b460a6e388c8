// The native methods of the Java class comSdk.IComSdk: the Java side's
// results and questions, routed by callback key to the handlers that the
// platform interface registered. A key without a handler is ignored (a
// question then answers the empty text).
//
// The kit lives on the main (GL) thread, but publisher SDKs often call back
// on the UI thread. A result or notice from another thread is therefore
// queued to the main thread (work::MainThreadQueue) and delivered at the next
// frame; the game-data and configuration questions are answered on the
// calling thread (the kit reads them under its lock); a string-method
// question cannot reach the scripts from another thread, so it answers the
// empty text and says so in the log.
//
// The second JNI argument (the class for static natives, the object for
// instance ones) is not used: the shell may declare them either way.
#include <jni.h>

#include <functional>
#include <memory>
#include <string>

#include "core/sdk/ComSdk.h"
#include "core/sdk/JavaToCPlusPlusHandler.h"
#include "core/sdk/JniInterfaceHelper.h"
#include "core/work/MainThreadQueue.h"
#include "core/work/Task.h"
#include "engine/base/CCLog.h"

namespace {

using SdkKit::ComSdk;
using SdkKit::JavaToCPlusPlusHandler;
namespace Key = SdkKit::CallbackKey;

class DeferredCallback : public work::Task {
public:
    explicit DeferredCallback(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void DoWork() override {
        if (m_fn) m_fn();
        m_fn = nullptr;
    }

private:
    std::function<void()> m_fn;
};

bool onMainThread() { return ComSdk::sharedInstance()->isOwnerThread(); }

void runOnMainThread(const char* key, std::function<void()> fn) {
    if (onMainThread()) {
        fn();
        return;
    }
    if (!work::MainThreadQueue::getInstance()->PostTask(std::make_shared<DeferredCallback>(std::move(fn))))
        engine::log("[IComSdk] %s from another thread dropped: the main-thread queue is stopped", key);
}

void deliverResult(const char* key, JNIEnv* env, jstring message, jint code) {
    std::string text = JniInterfaceHelper::jstring2string(env, message);
    int value = static_cast<int>(code);
    std::string k(key);
    runOnMainThread(key, [k, value, text]() { JavaToCPlusPlusHandler::excuteJavaCallback1(k, value, text); });
}

// The two data questions: through the key's handler on the main thread; on
// any other thread straight from the kit (under its lock), provided the key
// is served at all.
jstring answerDataQuestion(const char* key, JNIEnv* env, jstring first, jstring second, bool gameData) {
    std::string a = JniInterfaceHelper::jstring2string(env, first);
    std::string b = JniInterfaceHelper::jstring2string(env, second);
    std::string answer;
    if (onMainThread()) {
        JavaToCPlusPlusHandler::excuteJavaCallback2(key, a, b, &answer);
    } else if (JavaToCPlusPlusHandler::getCallbackHandler(key, nullptr)) {
        ComSdk* sdk = ComSdk::sharedInstance();
        answer = gameData ? sdk->getGameData(a, b) : sdk->getConfigParam(a, b);
    }
    return JniInterfaceHelper::newStringUTF(env, answer);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_comSdk_IComSdk_onNativeInitResult(JNIEnv* env, jobject, jstring message, jint code) {
    deliverResult(Key::Init, env, message, code);
}

JNIEXPORT void JNICALL Java_comSdk_IComSdk_onNativeCheckVersionResult(JNIEnv* env, jobject, jstring message,
                                                                      jint code) {
    deliverResult(Key::CheckVersion, env, message, code);
}

JNIEXPORT void JNICALL Java_comSdk_IComSdk_onNativeLoginResult(JNIEnv* env, jobject, jstring message, jint code) {
    deliverResult(Key::Login, env, message, code);
}

JNIEXPORT void JNICALL Java_comSdk_IComSdk_onNativeFastLoginResult(JNIEnv* env, jobject, jstring message,
                                                                   jint code) {
    deliverResult(Key::FastLogin, env, message, code);
}

JNIEXPORT void JNICALL Java_comSdk_IComSdk_onNativeLogoutResult(JNIEnv* env, jobject, jstring message, jint code) {
    deliverResult(Key::Logout, env, message, code);
}

JNIEXPORT void JNICALL Java_comSdk_IComSdk_onNativeBindResult(JNIEnv* env, jobject, jstring message, jint code) {
    deliverResult(Key::Bind, env, message, code);
}

JNIEXPORT void JNICALL Java_comSdk_IComSdk_onNativeLoginPlatform(JNIEnv* env, jobject, jstring message, jint code) {
    deliverResult(Key::LoginPlatform, env, message, code);
}

JNIEXPORT void JNICALL Java_comSdk_IComSdk_onExitGameResult(JNIEnv* env, jobject, jstring message, jint code) {
    deliverResult(Key::ExitGame, env, message, code);
}

JNIEXPORT jstring JNICALL Java_comSdk_IComSdk_onNativeGetGameData(JNIEnv* env, jobject, jstring key,
                                                                  jstring defaultValue) {
    return answerDataQuestion(Key::GetGameData, env, key, defaultValue, true);
}

JNIEXPORT jstring JNICALL Java_comSdk_IComSdk_onNativeGetConfigParam(JNIEnv* env, jobject, jstring name,
                                                                     jstring defaultValue) {
    return answerDataQuestion(Key::GetConfigParam, env, name, defaultValue, false);
}

JNIEXPORT jstring JNICALL Java_comSdk_IComSdk_onNativeStaticStringMethod(JNIEnv* env, jobject, jstring functionName,
                                                                         jstring parameters) {
    std::string name = JniInterfaceHelper::jstring2string(env, functionName);
    std::string params = JniInterfaceHelper::jstring2string(env, parameters);
    std::string answer;
    if (onMainThread())
        JavaToCPlusPlusHandler::excuteJavaCallback2(Key::CallStringMethod, name, params, &answer);
    else
        engine::log("[IComSdk] onNativeStaticStringMethod(%s) from another thread: answered with the empty text",
                    name.c_str());
    return JniInterfaceHelper::newStringUTF(env, answer);
}

JNIEXPORT void JNICALL Java_comSdk_IComSdk_onNativeStaticVoidMethod(JNIEnv* env, jobject, jstring functionName,
                                                                    jstring parameters) {
    std::string name = JniInterfaceHelper::jstring2string(env, functionName);
    std::string params = JniInterfaceHelper::jstring2string(env, parameters);
    runOnMainThread(Key::CallVoidMethod, [name, params]() {
        JavaToCPlusPlusHandler::excuteJavaCallback3(Key::CallVoidMethod, name, params);
    });
}

}  // extern "C"
