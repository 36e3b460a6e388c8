/*
 * Checks with a stub application that run() launches once, that a failed launch gives a non-zero
 * result, and that the shared application is set only while an instance exists.
 */
#include <gtest/gtest.h>

#include "engine/director/CCApplication.h"
#include "engine/director/CCDirector.h"

using namespace engine;

namespace {
class App : public CCApplication {
public:
    explicit App(bool ok) : m_ok(ok) {}
    bool applicationDidFinishLaunching() override {
        ++launches;
        return m_ok;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    int launches = 0;

private:
    bool m_ok;
};
}  // namespace

TEST(ApplicationTest, RunsTheLaunchOnce) {
    EXPECT_EQ(nullptr, CCApplication::sharedApplication());
    {
        App app(true);
        EXPECT_EQ(&app, CCApplication::sharedApplication());
        EXPECT_FALSE(app.hasLaunched());
        EXPECT_EQ(0, app.run());
        EXPECT_EQ(0, app.run());
        EXPECT_EQ(1, app.launches);
        EXPECT_TRUE(app.hasLaunched());
        app.setAnimationInterval(0.5);
        EXPECT_EQ(0.5, CCDirector::sharedDirector()->getAnimationInterval());
        // The director outlives this test, so the usual interval is put back for the tests that
        // follow.
        CCDirector::sharedDirector()->setAnimationInterval(1.0 / 60);
    }
    EXPECT_EQ(nullptr, CCApplication::sharedApplication());
    App failing(false);
    EXPECT_EQ(1, failing.run());
    // The launch is not tried again after a failure, so the second run() has nothing to report and
    // returns 0.
    EXPECT_EQ(0, failing.run());
    EXPECT_EQ(1, failing.launches);
}
