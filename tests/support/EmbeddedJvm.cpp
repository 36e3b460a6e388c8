/*
 * Creates the JVM through JNI and keeps its two pointers in globals that vm() and env() hand out.
 * A suite calls create() directly or registers environment(), whose SetUp() does it before the
 * first test. takePendingException() works on any JNIEnv passed to it, apart from these globals.
 */
#include "tests/support/EmbeddedJvm.h"

#include <gtest/gtest.h>

#include <utility>

#include "engine/base/CCLog.h"

namespace vorn_test {

namespace {
JavaVM* g_vm = nullptr;   // written once, on the main thread, before any test runs
// A JNIEnv is bound to its thread; other threads have to attach through g_vm to get their own.
JNIEnv* g_env = nullptr;
// Holds copies of its arguments, because SetUp() runs long after environment() has returned. An
// extraInfo is copied as a bare pointer, so its target must live on.
class JvmEnvironment : public ::testing::Environment {
public:
    JvmEnvironment(std::string classPath, std::vector<EmbeddedJvm::Option> extra, std::function<void()> ready)
        : m_classPath(std::move(classPath)), m_extra(std::move(extra)), m_ready(std::move(ready)) {}
    void SetUp() override {
        // A failed assertion returns from SetUp(), so m_ready never runs without a VM.
        ASSERT_EQ(JNI_OK, EmbeddedJvm::create(m_classPath, m_extra));
        if (m_ready) m_ready();
    }

private:
    std::string m_classPath;
    std::vector<EmbeddedJvm::Option> m_extra;
    std::function<void()> m_ready;
};
}  // namespace

::testing::Environment* EmbeddedJvm::environment(const std::string& classPath, const std::vector<Option>& extra,
                                                 std::function<void()> ready) {
    // GoogleTest takes ownership once the object is registered, so the caller must not delete it.
    return new JvmEnvironment(classPath, extra, std::move(ready));
}

jint EmbeddedJvm::create(const std::string& classPath, const std::vector<Option>& extra) {
    if (g_vm) return JNI_EEXIST;
    const std::string cp = "-Djava.class.path=" + classPath;
    // Two fixed options come first: two extras make four entries, the extras at 2 and 3. The
    // entries only point into cp and extra, which both outlive the call.
    std::vector<JavaVMOption> options(2 + extra.size());
    options[0].optionString = const_cast<char*>(cp.c_str());
    options[0].extraInfo = nullptr;
    options[1].optionString = const_cast<char*>("-Xmx64m");
    options[1].extraInfo = nullptr;
    for (size_t i = 0; i < extra.size(); ++i) {
        options[2 + i].optionString = const_cast<char*>(extra[i].text.c_str());
        options[2 + i].extraInfo = extra[i].extraInfo;
    }
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // An unknown option fails the creation and is not silently dropped.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    const jint rc = JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK) {
        engine::log("[EmbeddedJvm] JNI_CreateJavaVM failed with %d", static_cast<int>(rc));
        return rc;
    }
    // Set only on success, so a failed creation does not make the next call return JNI_EEXIST.
    g_vm = vm;
    g_env = env;
    return JNI_OK;
}

JavaVM* EmbeddedJvm::vm() { return g_vm; }

JNIEnv* EmbeddedJvm::env() { return g_env; }

std::string EmbeddedJvm::takePendingException(JNIEnv* env) {
    if (!env || !env->ExceptionCheck()) return "";
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before the lookups below, since most JNI calls are not allowed while an exception is
    // pending; the local reference keeps the throwable alive.
    env->ExceptionClear();
    std::string text = "Java exception";
    jclass object = env->FindClass("java/lang/Object");
    // Looked up on Object, yet the call still dispatches to the throwable's own override. If a
    // step fails, the text stays "Java exception".
    jmethodID toString = object ? env->GetMethodID(object, "toString", "()Ljava/lang/String;") : nullptr;
    jstring s = toString ? static_cast<jstring>(env->CallObjectMethod(thrown, toString)) : nullptr;
    env->ExceptionClear();  // toString itself may have thrown
    if (s) {
        const char* chars = env->GetStringUTFChars(s, nullptr);
        if (chars) {
            text = chars;
            env->ReleaseStringUTFChars(s, chars);
        }
        env->DeleteLocalRef(s);
    }
    if (object) env->DeleteLocalRef(object);
    env->DeleteLocalRef(thrown);
    env->ExceptionClear();
    return text;
}

}  // namespace vorn_test
