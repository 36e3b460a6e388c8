#pragma once
// The bridge to the Java shell.
//
// With a Java VM set (the shell's load hook does it on the device; a test
// can embed one), calls go to Java: getEnv() attaches the calling thread
// when needed and detaches it again when that thread exits.
//
// Without a VM (the headless host, most tests) calls are answered by a
// registry of fakes keyed by (class, method, signature); an unanswered call
// returns empty. Settings hold the values that come from Java on the device
// ("packageName", "versionName", ...), set by the host or a test.
//
// Class names may use "." or "/" as separator (both mean the same class, for
// Java and for the fakes). One mutex guards the fakes and settings; the VM
// pointer is atomic. Fakes run outside the lock, so they may call back in.
#include <jni.h>  // JavaVM/JNIEnv: their struct names differ between JDK and device headers

#include <functional>
#include <string>

namespace engine {

class JniBridge {
public:
    static void setJavaVM(JavaVM* vm);  // null returns to the host fallback
    static JavaVM* getJavaVM();
    // Null when no VM is set or the thread cannot be attached.
    static JNIEnv* getEnv();

    // Calls a static "()Ljava/lang/String;" method. A null Java string reads
    // as empty text; the result is standard UTF-8. A missing class or method,
    // or an exception thrown by the method, is cleared and logged, and the
    // result is empty.
    static std::string callStaticStringMethod(const char* className, const char* method);

    static void registerFake(const std::string& className, const std::string& method, const std::string& signature,
                             std::function<std::string()> fn);
    static void clearFakes();

    static void setSetting(const std::string& key, const std::string& value);
    // Empty when not set.
    static std::string getSetting(const std::string& key);
    static void clearSettings();
};

}  // namespace engine
