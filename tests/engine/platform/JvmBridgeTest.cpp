#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <thread>

#include "engine/base/CCLog.h"
#include "engine/platform/JniBridge.h"
#include "tests/support/EmbeddedJvm.h"

using namespace engine;

// A real JVM, created once for the process (a JVM cannot be created twice).
// The probe class is compiled by the build; its folder comes in as
// VORN_JVM_CLASSPATH.
namespace {
::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(vorn_test::EmbeddedJvm::environment(VORN_JVM_CLASSPATH));

const char* const kProbe = "org/vorn/probe/BridgeProbe";

class JvmBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, vorn_test::EmbeddedJvm::vm());
        JniBridge::setJavaVM(vorn_test::EmbeddedJvm::vm());
    }
    void TearDown() override {
        JniBridge::setJavaVM(nullptr);
        JniBridge::clearFakes();
    }
};
}  // namespace

TEST_F(JvmBridgeTest, StringResultsAreUtf8) {
    EXPECT_EQ(vorn_test::EmbeddedJvm::vm(), JniBridge::getJavaVM());
    ASSERT_NE(nullptr, JniBridge::getEnv());
    // Not the JVM's modified UTF-8: U+1F600 is four bytes, NUL is one.
    EXPECT_EQ(std::string("h\xC3\xA9llo \xF0\x9F\x98\x80 a\0b", 15),
              JniBridge::callStaticStringMethod(kProbe, "greeting"));
    // A lone surrogate becomes U+FFFD; a dotted class name works too.
    EXPECT_EQ("x\xEF\xBF\xBDy", JniBridge::callStaticStringMethod("org.vorn.probe.BridgeProbe", "lone"));
    EXPECT_EQ("", JniBridge::callStaticStringMethod(kProbe, "nothing"));  // null string
}

TEST_F(JvmBridgeTest, FakesAreNotConsultedWhenAVmIsSet) {
    JniBridge::registerFake(kProbe, "greeting", "()Ljava/lang/String;", [] { return std::string("fake"); });
    EXPECT_NE("fake", JniBridge::callStaticStringMethod(kProbe, "greeting"));
}

TEST_F(JvmBridgeTest, FailuresAreClearedLoggedAndEmpty) {
    struct Case {
        const char* cls;
        const char* method;
        const char* logPart;
    };
    const Case cases[] = {
        {"org/vorn/probe/Missing", "greeting", "class org/vorn/probe/Missing not found"},
        {kProbe, "noSuchMethod", "noSuchMethod()Ljava/lang/String; not found"},
        {kProbe, "notAString", "notAString()Ljava/lang/String; not found"},  // exists with another signature
        {kProbe, "boom", "boom threw"},
    };
    JNIEnv* env = JniBridge::getEnv();
    ASSERT_NE(nullptr, env);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        LogCapture::start();
        LogCapture::setEcho(false);
        EXPECT_EQ("", JniBridge::callStaticStringMethod(c.cls, c.method));
        bool logged = LogCapture::contains(c.logPart);
        LogCapture::stop();
        EXPECT_TRUE(logged);
        EXPECT_FALSE(env->ExceptionCheck());  // nothing left pending
        // And the bridge still works afterwards.
        EXPECT_EQ("", JniBridge::callStaticStringMethod(kProbe, "nothing"));
    }
}

TEST_F(JvmBridgeTest, WorkerThreadsAreAttachedAndDetached) {
    // The VM lists the worker while it runs, and no longer once it has
    // exited: the bridge detached it (a thread left attached would also keep
    // the VM from shutting down).
    std::string name, namesDuring;
    std::thread worker([&] {
        name = JniBridge::callStaticStringMethod(kProbe, "threadName");
        namesDuring = JniBridge::callStaticStringMethod(kProbe, "liveThreadNames");
    });
    worker.join();
    ASSERT_FALSE(name.empty());
    EXPECT_NE(std::string::npos, namesDuring.find("|" + name + "|")) << namesDuring;
    std::string namesAfter = JniBridge::callStaticStringMethod(kProbe, "liveThreadNames");
    EXPECT_EQ(std::string::npos, namesAfter.find("|" + name + "|")) << namesAfter;

    std::string again;
    std::thread second([&] { again = JniBridge::callStaticStringMethod(kProbe, "threadName"); });
    second.join();
    EXPECT_FALSE(again.empty());
}
