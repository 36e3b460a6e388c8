/*
 * Checks TeskPlatformHelper and the exception logging of JniInterfaceHelper against a real Java
 * VM. The fixture hands the process-wide VM to JniBridge, resets the Java class's static fields
 * and empties the helper's cache, so each test starts with a first fetch; TearDown takes the VM
 * away again. The Java side counts its calls, which lets the tests tell a cached answer from a new
 * trip into Java.
 */
#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <thread>
#include <vector>

#include "core/sdk/JniInterfaceHelper.h"
#include "core/util/TeskPlatformHelper.h"
#include "engine/base/CCLog.h"
#include "engine/platform/JniBridge.h"
#include "tests/support/EmbeddedJvm.h"

using engine::JniBridge;
using engine::LogCapture;

// A real JVM, created once for the process; the test's EngineHelper class is
// compiled by the build into VORN_JVM_CLASSPATH.
namespace {
::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(vorn_test::EmbeddedJvm::environment(VORN_JVM_CLASSPATH));

class JvmPlatformHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use env and
        // helper without checking them.
        ASSERT_NE(nullptr, vorn_test::EmbeddedJvm::vm());
        JniBridge::setJavaVM(vorn_test::EmbeddedJvm::vm());
        env = JniBridge::getEnv();
        ASSERT_NE(nullptr, env);
        helper = env->FindClass(TeskPlatformHelper::kJavaClass);
        ASSERT_NE(nullptr, helper);
        // Java statics live as long as the VM, so a count or a throw switch left by an earlier
        // test would otherwise carry over.
        setStatic("calls", "I", 0);
        setStatic("throwFromVersionCode", "Z", 0);
        TeskPlatformHelper::resetCache();
    }
    // TearDown runs even when SetUp stopped at an assertion, hence the test of helper. The VM is
    // withdrawn last; TeskPlatformHelperTest requires that none is set.
    void TearDown() override {
        if (helper) env->DeleteLocalRef(helper);
        TeskPlatformHelper::resetCache();
        JniBridge::setJavaVM(nullptr);
    }
    // The first letter of the JNI signature picks the setter: Z writes a boolean, anything else is
    // written as an int.
    void setStatic(const char* name, const char* sig, int value) {
        jfieldID f = env->GetStaticFieldID(helper, name, sig);
        ASSERT_NE(nullptr, f);
        if (sig[0] == 'Z') env->SetStaticBooleanField(helper, f, value ? JNI_TRUE : JNI_FALSE);
        else env->SetStaticIntField(helper, f, value);
    }
    int calls() { return env->GetStaticIntField(helper, env->GetStaticFieldID(helper, "calls", "I")); }

    JNIEnv* env = nullptr;
    jclass helper = nullptr;
};
}  // namespace

TEST_F(JvmPlatformHelperTest, FetchedOnceFromJavaAndServedToWorkers) {
    // Settings are for the host without a VM: with one, Java answers.
    JniBridge::setSetting("versionName", "not used");
    TeskPlatformHelper::prefetch();
    // One Java call for each of the three values: version name, version code and package name.
    EXPECT_EQ(3, calls());

    // Each worker writes only its own slot t, and the slots are read after join, so the vectors
    // need no lock.
    std::vector<std::string> names(4), packages(4);
    std::vector<int> numbers(4);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                names[t] = TeskPlatformHelper::getPackageVerionName();
                numbers[t] = TeskPlatformHelper::getPackageVersionNo();
                packages[t] = TeskPlatformHelper::getPackageName();
            }
        });
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < 4; ++t) {
        // The two bytes C3 A9 are one accented letter, which shows that text outside ASCII arrives
        // as UTF-8.
        EXPECT_EQ("4.5.6-\xC3\xA9", names[t]);
        EXPECT_EQ(456, numbers[t]);
        EXPECT_EQ("org.vorn.jvmtest", packages[t]);
    }
    EXPECT_EQ(3, calls());  // the workers read the cache: no Java call
    // TearDown leaves the settings alone, so the test removes its own.
    JniBridge::clearSettings();
}

TEST_F(JvmPlatformHelperTest, AJavaExceptionIsClearedAndLogged) {
    // The switch and the log capture must both be in place before the first read, since that read
    // triggers the fetch and later ones use the cache.
    setStatic("throwFromVersionCode", "Z", 1);
    LogCapture::start();
    // A failed Java call yields 0, not the 1 used as the default when there is no VM.
    EXPECT_EQ(0, TeskPlatformHelper::getPackageVersionNo());
    EXPECT_TRUE(LogCapture::contains("[c++][TeskPlatformHelper] org/vorn/engine/EngineHelper.getVersionCode threw a Java exception"));
    LogCapture::stop();
    EXPECT_FALSE(env->ExceptionCheck());
    // The other values came through all the same.
    EXPECT_EQ("org.vorn.jvmtest", TeskPlatformHelper::getPackageName());
    EXPECT_EQ(3, calls());
}

// The SDK kit's JNI helper logs a Java exception's class; its message, which
// may carry whatever the Java side was given (the SDK's app key), only in
// debug mode.
TEST_F(JvmPlatformHelperTest, JavaExceptionsAreLoggedByClassAndTheirMessageOnlyInDebugMode) {
    jclass failure = env->FindClass("java/lang/IllegalStateException");
    ASSERT_NE(nullptr, failure);
    struct Case {
        // The third row repeats the first to show that turning debug mode off hides the message
        // again.
        bool debug;
        bool messageShown;
    } cases[] = {{false, false}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debug);
        JniInterfaceHelper::setDebugLogging(c.debug);
        LogCapture::start();
        // ThrowNew returns 0 on success and leaves the exception pending for checkException to
        // find, log and clear.
        ASSERT_EQ(0, env->ThrowNew(failure, "init failed for appKey=SECRET-KEY-42"));
        EXPECT_TRUE(JniInterfaceHelper::checkException(env, "[ctx] Java exception"));
        LogCapture::stop();
        EXPECT_FALSE(env->ExceptionCheck());
        EXPECT_TRUE(LogCapture::contains("[ctx] Java exception: java.lang.IllegalStateException"));
        EXPECT_EQ(c.messageShown, LogCapture::contains("SECRET-KEY-42"));
        if (c.messageShown) {
            EXPECT_TRUE(LogCapture::contains(
                "[ctx] Java exception: java.lang.IllegalStateException: init failed for appKey=SECRET-KEY-42"));
        }
    }
    // The flag is static and would outlast this test.
    JniInterfaceHelper::setDebugLogging(false);
    EXPECT_FALSE(JniInterfaceHelper::checkException(env, "[ctx] nothing pending"));
    env->DeleteLocalRef(failure);
}
