#pragma once
// The one Java VM a test process may hold (a JVM cannot be created twice in
// a process, nor again after it was destroyed). Suites create it from a
// global test environment and leave it running: destroying it can hang, and
// the process is about to end anyway.
#include <jni.h>

#include <functional>
#include <string>
#include <vector>

namespace testing {
class Environment;
}

namespace vorn_test {

class EmbeddedJvm {
public:
    // A JVM option; extraInfo is for the hooks that take one ("vfprintf",
    // "exit", "abort").
    struct Option {
        std::string text;
        void* extraInfo = nullptr;
    };

    // Creates the VM with -Djava.class.path=classPath, -Xmx64m, then the
    // extra options in order. Returns JNI_OK, the error code of
    // JNI_CreateJavaVM, or JNI_EEXIST when this process already made one.
    static jint create(const std::string& classPath, const std::vector<Option>& extra = {});

    // A global test environment (for ::testing::AddGlobalTestEnvironment)
    // that asserts create(classPath, extra) succeeds before the first test,
    // then runs ready: the suite's further set-up, which may assert too.
    static ::testing::Environment* environment(const std::string& classPath, const std::vector<Option>& extra = {},
                                               std::function<void()> ready = {});

    static JavaVM* vm();    // null until created
    static JNIEnv* env();   // the creating thread's environment

    // The pending Java exception as its toString() text, cleared; "" when
    // none is pending. Leaves no local reference behind.
    static std::string takePendingException(JNIEnv* env);
};

}  // namespace vorn_test
