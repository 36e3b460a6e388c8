/*
 * Checks the lifetime of singleton services and of exit handlers registered by scripts. Test
 * services append a line to a shared log at each stage of their life, and the tests compare that
 * log with the exact order expected. A will-exit notification sets off the exit walk, and a
 * separate call to the manager then tears the services down. The script tests keep their own
 * record in a Lua table, except the last, which writes both kinds of event to one log.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "core/base/ExitHelper.h"
#include "core/base/Singleton.h"
#include "core/base/SingletonManager.h"
#include "engine/director/CCNotificationCenter.h"
#include "engine/script/ScriptHandlerRef.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/ScriptRefs.h"

using Base::SingletonManager;

namespace {

// Shared by every service and by the Lua logging function, so entries from both sides keep their
// true relative order.
std::vector<std::string> g_events;

// Each N gives a distinct type with its own singleton instance, so one template supplies as many
// independent services as a test needs. N ends up in the log text, as in "init 2".
template <int N>
class Service : public Base::Singleton<Service<N>> {
public:
    void init() override { g_events.push_back("init " + std::to_string(N)); }
    void unInit() override { g_events.push_back("unInit " + std::to_string(N)); }
    void onEngineExit() override { g_events.push_back("exit " + std::to_string(N)); }
    ~Service() override { g_events.push_back("delete " + std::to_string(N)); }
};

// A service whose exit and teardown reach for others, one of them new.
class Needy : public Base::Singleton<Needy> {
public:
    // Creates a service while the exit walk is still running, so the list being walked grows under
    // it.
    void onEngineExit() override {
        g_events.push_back("exit needy");
        Service<3>::getInstance();  // created during the exit walk
    }
    void unInit() override {
        g_events.push_back("unInit needy");
        // Service<1> was deleted before this one: it must be a fresh object.
        g_events.push_back(Service<1>::hasInstance() ? "service1 still set" : "service1 reset");
    }
};

// Starts only the exit walk. The services stay alive until destroySingleton is called.
void postWillExit() {
    engine::CCNotificationCenter::sharedNotificationCenter()->postNotification(engine::kDirectorWillExitNotification,
                                                                              nullptr);
}

class SingletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the clear, so anything that leftover services log while being
        // reset does not reach the test.
        vorn_test::resetEngineState();
        g_events.clear();
    }
    void TearDown() override { vorn_test::resetEngineState(); }
};

}  // namespace

TEST_F(SingletonTest, CreatedOnceAndRegisteredOnce) {
    SingletonManager* m = SingletonManager::sharedInstance();
    // The count is compared with this starting value, so services already registered do not
    // matter.
    size_t before = m->count();
    Service<1>* a = Service<1>::getInstance();
    Service<1>* b = Service<1>::getInstance();
    EXPECT_EQ(a, b);
    EXPECT_EQ(before + 1, m->count());
    // Two getInstance calls leave a single init entry.
    EXPECT_EQ(std::vector<std::string>{"init 1"}, g_events);

    m->addSingleton(nullptr);
    m->addSingleton(a);  // already there: a second entry would be deleted twice
    EXPECT_EQ(before + 1, m->count());
}

TEST_F(SingletonTest, ExitAndTeardownFollowCreationOrder) {
    // Created as 2 then 1, so creation order cannot be mistaken for numeric order.
    Service<2>::getInstance();
    Service<1>::getInstance();
    g_events.clear();
    postWillExit();
    EXPECT_EQ((std::vector<std::string>{"exit 2", "exit 1"}), g_events);
    g_events.clear();
    SingletonManager::sharedInstance()->destroySingleton();
    // Each service is uninitialised and deleted before the next is touched, rather than all unInit
    // calls running first.
    EXPECT_EQ((std::vector<std::string>{"unInit 2", "delete 2", "unInit 1", "delete 1"}), g_events);
    EXPECT_FALSE(Service<1>::hasInstance());
    EXPECT_FALSE(Service<2>::hasInstance());
}

TEST_F(SingletonTest, ServicesCreatedDuringExitOrTeardownAreSafe) {
    Service<1>::getInstance();
    Needy::getInstance();
    g_events.clear();
    postWillExit();
    // The service created during the walk is appended and still told.
    EXPECT_EQ((std::vector<std::string>{"exit 1", "exit needy", "init 3", "exit 3"}), g_events);
    g_events.clear();
    SingletonManager::sharedInstance()->destroySingleton();
    // Service 1 goes first, so Needy finds it already gone. Service 3, created during the exit
    // walk, was registered last and is torn down last.
    std::vector<std::string> expected = {"unInit 1", "delete 1", "unInit needy", "service1 reset",
                                         "unInit 3", "delete 3"};
    EXPECT_EQ(expected, g_events);
    // The service1 re-created is left to the next teardown.
    SingletonManager::sharedInstance()->destroySingleton();
}

TEST_F(SingletonTest, ExitHandlersRunOnceInTheirLatestOrder) {
    vorn_test::ScriptHost h({{"scripts/main.lua",
                              "ran = {}\n"
                              "function h1() ran[#ran + 1] = 'h1' end\n"
                              "function h2() ran[#ran + 1] = 'h2' end\n"}});
    int h1 = vorn_test::refGlobalFunction(h.L(), "h1");
    int h2 = vorn_test::refGlobalFunction(h.L(), "h2");
    ExitHelper* helper = ExitHelper::getInstance();
    helper->addExitExcute(h1);
    helper->addExitExcute(h2);
    helper->addExitExcute(h1);
    helper->addExitExcute(0);
    // Adding h1 again moves it to the end: h1, then h1 h2, then h2 h1. The handler 0 is not
    // stored.
    EXPECT_EQ((std::vector<int>{h2, h1}), helper->handlers());

    postWillExit();
    EXPECT_EQ("h2,h1", h.eval("table.concat(ran, ',')"));
    EXPECT_TRUE(helper->handlers().empty());
    EXPECT_FALSE(engine::ScriptHandlerRef::pushFunction(h.L(), h1));  // released after running
    postWillExit();  // a second will-exit runs nothing
    EXPECT_EQ("h2,h1", h.eval("table.concat(ran, ',')"));
}

TEST_F(SingletonTest, ScriptsRegisterExitHandlersThroughTheBinding) {
    vorn_test::ScriptHost h({{"scripts/main.lua",
                              "ran = {}\n"
                              "local helper = ExitHelper:getInstance()\n"
                              "helper:addExitExcute(function() ran[#ran + 1] = 'a' end)\n"
                              "helper:addExitExcute(function() ran[#ran + 1] = 'b' end)\n"}});
    ASSERT_EQ(2u, ExitHelper::getInstance()->handlers().size());
    // The purge alone must run the handlers here; no notification is posted by the test.
    h.purge();
    EXPECT_EQ("a,b", h.eval("table.concat(ran, ',')"));
}

TEST_F(SingletonTest, ExitHandlerAddedDuringTheRunWaitsForTheNextExit) {
    vorn_test::ScriptHost h({{"scripts/main.lua",
                              "ran = {}\n"
                              "local helper = ExitHelper:getInstance()\n"
                              "helper:addExitExcute(function()\n"
                              "  ran[#ran + 1] = 'first'\n"
                              "  helper:addExitExcute(function() ran[#ran + 1] = 'late' end)\n"
                              "end)\n"}});
    postWillExit();
    EXPECT_EQ("first", h.eval("table.concat(ran, ',')"));
    // The handler that ran is gone and the one it added remains, so the count is 1 and the second
    // exit runs only that one.
    EXPECT_EQ(1u, ExitHelper::getInstance()->handlers().size());
    postWillExit();
    EXPECT_EQ("first,late", h.eval("table.concat(ran, ',')"));
}

// Lua entry point for the log. It returns 0 because it hands no values back to the script.
static int logEventFromScript(lua_State* L) {
    g_events.push_back(luaL_checkstring(L, 1));
    return 0;
}

TEST_F(SingletonTest, DirectorPurgeRunsServicesThenScriptHandlers) {
    // One log for services and script handlers: the exit helper runs the
    // scripts' handlers at its own place in the registration order.
    vorn_test::ScriptHost h({{"scripts/main.lua",
                              "ExitHelper:getInstance():addExitExcute(function() logEvent('script') end)\n"}},
                            false);
    Service<1>::getInstance();  // before the helper: told before it
    h.start();
    Service<2>::getInstance();  // after it: told after it
    // Registering after the start is early enough, because Lua looks up the global logEvent when
    // the handler runs, not when it is defined.
    lua_register(h.L(), "logEvent", logEventFromScript);
    // Drops the init entries of both services, leaving only what the purge logs.
    g_events.clear();
    h.purge();
    EXPECT_EQ((std::vector<std::string>{"exit 1", "script", "exit 2"}), g_events);
}
