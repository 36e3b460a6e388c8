/*
 * Checks how the bridge answers with no Java VM set: a static string call goes to a registered
 * function matched by class, method and signature, and gives an empty string if none matches.
 * Settings are a separate set of named strings. Both are held statically and outlive a test, so
 * the fixture clears them after each one.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/JniBridge.h"

using namespace engine;

namespace {
class JniFakeTest : public ::testing::Test {
protected:
    void TearDown() override {
        JniBridge::clearFakes();
        JniBridge::clearSettings();
    }
};
}  // namespace

TEST_F(JniFakeTest, NoVmMeansNoEnvironment) {
    EXPECT_EQ(nullptr, JniBridge::getJavaVM());
    EXPECT_EQ(nullptr, JniBridge::getEnv());
    EXPECT_EQ("", JniBridge::callStaticStringMethod("org/vorn/App", "getName"));
    EXPECT_EQ("", JniBridge::callStaticStringMethod(nullptr, "getName"));
}

TEST_F(JniFakeTest, FakesAnswerByClassMethodAndSignature) {
    int calls = 0;
    // The lambda refers to the local counter, so the fake must not be called once this test has
    // returned.
    JniBridge::registerFake("org.vorn.App", "getName", "()Ljava/lang/String;", [&] {
        ++calls;
        return std::string("fake name");
    });
    // Same class, but "()I" is not the signature a string call looks for, so "7" never comes back.
    JniBridge::registerFake("org/vorn/App", "getCount", "()I", [] { return std::string("7"); });
    struct Case {
        const char* cls;
        const char* method;
        const char* expected;
    };
    const Case cases[] = {
        {"org/vorn/App", "getName", "fake name"},  // "/" finds a fake registered with "."
        {"org.vorn.App", "getName", "fake name"},
        {"org/vorn/App", "getCount", ""},  // registered with another signature
        {"org/vorn/Other", "getName", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.method);
        EXPECT_EQ(c.expected, JniBridge::callStaticStringMethod(c.cls, c.method));
    }
    // Two of the four cases match the fake, one per spelling of the class name.
    EXPECT_EQ(2, calls);

    // A fake may call back into the bridge (it runs outside the lock).
    JniBridge::registerFake("org/vorn/App", "nested", "()Ljava/lang/String;",
                            [] { return "<" + JniBridge::callStaticStringMethod("org/vorn/App", "getName") + ">"; });
    EXPECT_EQ("<fake name>", JniBridge::callStaticStringMethod("org/vorn/App", "nested"));

    JniBridge::registerFake("org/vorn/App", "getName", "()Ljava/lang/String;", nullptr);  // unregisters
    EXPECT_EQ("", JniBridge::callStaticStringMethod("org/vorn/App", "getName"));
    JniBridge::clearFakes();
    // getName is already gone, so a surviving "nested" would give "<>"; the empty string shows
    // that it was cleared.
    EXPECT_EQ("", JniBridge::callStaticStringMethod("org/vorn/App", "nested"));
}

TEST_F(JniFakeTest, Settings) {
    EXPECT_EQ("", JniBridge::getSetting("packageName"));
    JniBridge::setSetting("packageName", "org.vorn.demo");
    JniBridge::setSetting("versionName", "1.2.3");
    JniBridge::setSetting("versionName", "1.2.4");
    EXPECT_EQ("org.vorn.demo", JniBridge::getSetting("packageName"));
    EXPECT_EQ("1.2.4", JniBridge::getSetting("versionName"));
    JniBridge::clearSettings();
    EXPECT_EQ("", JniBridge::getSetting("versionName"));
}
