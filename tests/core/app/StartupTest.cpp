/*
 * Drives the application host through start-up, a repeated native init, background and foreground
 * changes, and teardown, and checks the order in which things happen. For start-up, two hooks and
 * a Lua function append to one global timeline, and every entry carries a snapshot of what was
 * already set up at that moment. The hooks must be installed before the `ScriptHost` is built,
 * because its constructor runs the start-up unless told not to. The remaining tests read the call
 * logs of the audio engine and the GL layer, or evaluate Lua expressions in the running state.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <typeinfo>

#include "core/app/ApplicationHost.h"
#include "core/base/SingletonManager.h"
#include "core/script/BindingModules.h"
#include "core/texture/TextureManger.h"
#include "core/update/AutoUpgradeHelper.h"
#include "core/update/FileDownloadUtil.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCNotificationCenter.h"
#include "engine/director/GLStandIn.h"
#include "engine/platform/CCAudioEngine.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"
#include "tests/support/ScriptHost.h"

using vorn_test::ScriptHost;

namespace {

// Reads the path from the running Lua state, so it includes whatever start-up has appended.
std::string packagePath(ScriptHost& h) { return h.eval("package.path"); }

// Records notifications together with the audio calls made before each.
struct NotificationProbe : engine::CCObject {
    // Filled in the order of arrival. Each background or foreground entry also names the latest
    // audio call, so a notification sent too early would show a different name.
    std::vector<std::string> seen;
    void onBackground(engine::CCObject*) { seen.push_back("BG after " + lastAudio()); }
    void onForeground(engine::CCObject*) { seen.push_back("FG after " + lastAudio()); }
    void onComeBack(engine::CCObject*) { seen.push_back("come_to_foreground"); }
    static std::string lastAudio() {
        auto log = engine::CCAudioEngine::callLog();
        return log.empty() ? "" : log.back();
    }
};

}  // namespace

namespace {

// One timeline of the real start-up calls, recorded by the facilities
// themselves: the registry's registration hook, the binding modules' open
// hook and the start-up script (through a function the first open installs).
// Each entry carries what had already happened at that moment.
std::vector<std::string> g_timeline;

// Lists the start-up steps that are already visible from outside, in a fixed order and joined by
// commas, so that two moments can be compared as strings. It only looks at the state and must not
// create what it asks about.
std::string stateNow(lua_State* L) {
    std::vector<std::string> done;
    engine::CCDirector* d = engine::CCDirector::sharedDirector();
    // The director counts as ready when the view, the projection and the frame interval are all
    // set. A half-configured director leaves the word out.
    if (d->getOpenGLView() && d->getProjection() == 0 && d->getAnimationInterval() == 1.0 / 60)
        done.push_back("director");
    // Any installed script engine is not enough: it has to be the shared Lua engine.
    if (engine::ScriptEngine* e = engine::currentScriptEngine())
        if (e->toLuaEngine() == engine::LuaEngine::defaultEngine()) done.push_back("lua-engine");
    // Looks for the relative entry `res/`. A path such as `/tmp/x/res/` ends the same way but
    // contains `/res/` and is passed over. The size check keeps `p.size() - 4` from wrapping round
    // on short paths.
    for (const std::string& p : engine::CCFileUtils::sharedFileUtils()->getSearchPaths())
        if (p.find("res/") != std::string::npos && p.size() >= 4 && p.compare(p.size() - 4, 4, "res/") == 0 &&
            p.find("/res/") == std::string::npos)
            done.push_back("search-path res/");
    // Asks without creating the helper. The entries recorded before its creation depend on that,
    // as they must not list it.
    if (AutoUpgradeHelper::hasInstance()) done.push_back("upgrade-helper");
    if (L) {
        lua_getglobal(L, "__LUA_STARTUP_FILE__");
        if (!lua_isnil(L, -1)) done.push_back("startup-global");
        // Balances the stack, since this runs in the middle of other code that uses the same Lua
        // state.
        lua_pop(L, 1);
    }
    std::string out;
    for (const std::string& s : done) out += (out.empty() ? "" : ",") + s;
    return out;
}

// The function the start-up script calls as `recordStartup`. It takes one string and returns no
// values to Lua.
int recordFromScript(lua_State* L) {
    g_timeline.push_back(std::string("script [") + stateNow(L) + "] " + luaL_checkstring(L, 1));
    return 0;
}

// Turns the registered object into a readable name. The casts see the concrete class only once its
// constructor has been entered, so a registration made from a base constructor would end up with
// the fallback name.
void onRegistered(Base::SingletonDelegate* delegate) {
    std::string name = dynamic_cast<AutoUpgradeHelper*>(delegate)  ? "AutoUpgradeHelper"
                       : dynamic_cast<FileDownloadUtil*>(delegate) ? "FileDownloadUtil"
                       : dynamic_cast<TextureManger*>(delegate)    ? "TextureManger"
                                                                   : typeid(*delegate).name();
    // Taken from the default engine because the hook is given no state. Even the first
    // registration expects the Lua engine to be in place already.
    lua_State* L = engine::LuaEngine::defaultEngine()->getLuaStack()->getLuaState();
    g_timeline.push_back("register " + name + " [" + stateNow(L) + "]");
}

void onModuleOpen(const char* name, lua_State* L) {
    // Installs `recordStartup` when the previous entry is not an `open`, which is the case at the
    // first module. By then the Lua state exists and the script has not run yet, so the function
    // is there when the script calls it.
    if (g_timeline.empty() || g_timeline.back().compare(0, 5, "open ") != 0) lua_register(L, "recordStartup", recordFromScript);
    g_timeline.push_back(std::string("open ") + name + " [" + stateNow(L) + "]");
}

}  // namespace

// Compares the whole timeline at once, so that a missing, additional or moved step fails just as a
// wrong snapshot does.
TEST(StartupTest, SequenceRunsInItsFixedOrderAndPublishesTheStartFile) {
    g_timeline.clear();
    Base::SingletonManager::setRegistrationHook(onRegistered);
    vorn_set_module_open_hook(onModuleOpen);
    // Start-up runs inside this constructor. The script tests its own surroundings: both folders
    // must be on `package.path` with its own folder first, and the start file and native modules
    // must be available.
    ScriptHost h({{"scripts/main.lua",
                   "local dir = package.path:find(__LUA_STARTUP_FILE__:match('^(.*)/') .. '/?.lua', 1, true)\n"
                   "local parent = package.path:find(__LUA_STARTUP_FILE__:match('^(.*)/.-/') .. '/?.lua', 1, true)\n"
                   "recordStartup('paths ' .. tostring(dir ~= nil and parent ~= nil and dir < parent))\n"
                   "seenStartFile = __LUA_STARTUP_FILE__\n"
                   "seenStruct = type(struct) == 'table' and type(struct.pack) == 'function'\n"
                   "seenLpeg = type(lpeg) == 'table'\n"
                   "seenProtobuf = type(require('protobuf.c')) == 'table'\n"}});
    // Cleared straight away so that nothing registered or opened later is added to the timeline,
    // including in other tests.
    Base::SingletonManager::setRegistrationHook(nullptr);
    vorn_set_module_open_hook(nullptr);
    ApplicationHost* host = h.host();
    // `before` is the state when the resource folder has been added, and `opened` the state once
    // the upgrade helper exists. The first entry cuts the search path off, since the texture
    // manager registers earlier than that.
    const std::string before = "director,lua-engine,search-path res/";
    const std::string opened = before + ",upgrade-helper";
    // The texture manager comes first, before the resource folder. The
    // upgrade helper's init takes the download queue, so that queue
    // registers next, inside the helper's getInstance (its pointer is set).
    std::vector<std::string> expected = {
        "register TextureManger [" + before.substr(0, before.find(",search-path")) + "]",
        "register FileDownloadUtil [" + opened + "]",
        "register AutoUpgradeHelper [" + opened + "]",
        "open engine-extensions [" + opened + "]",
        "open LuaProxy [" + opened + "]",
        "open struct [" + opened + "]",
        "open lpeg [" + opened + "]",
        "open UIInterface [" + opened + "]",
        "open protobuf.c [" + opened + "]",
        "open qvtr [" + opened + "]",
        "open TableViewVertical [" + opened + "]",
        "script [" + opened + ",startup-global] paths true",
    };
    EXPECT_EQ(expected, g_timeline);
    EXPECT_EQ(0, host->startupResult());

    std::string full = h.resDir() + "/scripts/main.lua";
    EXPECT_EQ(full, host->startupFile());
    // The script stored the global itself, so this value shows what it saw while running and not
    // what was set afterwards.
    EXPECT_EQ(full, h.eval("seenStartFile"));  // set before the script ran
    EXPECT_EQ("true", h.eval("seenStruct"));
    EXPECT_EQ("true", h.eval("seenLpeg"));
    EXPECT_EQ("true", h.eval("seenProtobuf"));

    engine::CCDirector* d = engine::CCDirector::sharedDirector();
    EXPECT_EQ(0, d->getProjection());
    EXPECT_DOUBLE_EQ(0.016666666666666666, d->getAnimationInterval());
    EXPECT_EQ(960, d->getWinSize().width);
    EXPECT_EQ(640, d->getWinSize().height);
    auto paths = engine::CCFileUtils::sharedFileUtils()->getSearchPaths();
    // Must hold before `back()` is used, which is undefined on an empty list.
    ASSERT_FALSE(paths.empty());
    EXPECT_NE(std::string::npos, paths.back().find("res/"));

    // The script's folder then its parent, after the standard entries.
    std::string pp = packagePath(h);
    size_t dirAt = pp.find(h.resDir() + "/scripts/?.lua");
    size_t parentAt = pp.find(h.resDir() + "/?.lua");
    ASSERT_NE(std::string::npos, dirAt) << pp;
    ASSERT_NE(std::string::npos, parentAt) << pp;
    // Lua tries the entries from left to right, so the script's own folder wins over its parent
    // when both have a module of the same name.
    EXPECT_LT(dirAt, parentAt);
}

// Up to two folders are added, the script's own and its parent. With just one folder in the path
// there is a single entry, and with none nothing is added. Backslashes are turned into slashes
// first.
TEST(StartupTest, LuaSearchPathsFollowTheStartFilesFolders) {
    // Paths that do not exist come back from the lookup unchanged, which lets
    // the relative forms be checked as they are.
    struct Case {
        const char* scriptFile;
        std::vector<std::string> added;  // in order
        std::string startFile;
    } cases[] = {
        {"a/b/main.lua", {"a/b/?.lua", "a/?.lua"}, "a/b/main.lua"},
        {"b/main.lua", {"b/?.lua"}, "b/main.lua"},
        {"main.lua", {}, "main.lua"},
        {"a\\b\\main.lua", {"a/b/?.lua", "a/?.lua"}, "a/b/main.lua"},
        {"/main.lua", {}, "/main.lua"},  // the root folder is never added
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scriptFile);
        // `false` holds start-up back, so that the script file can be set in the configuration
        // before `start()`.
        ScriptHost h({}, false);
        h.config().setScriptFile(c.scriptFile);
        // The standard path, before start-up adds anything.
        lua_State* probe = luaL_newstate();
        // A fresh state shows the default path of this platform and environment. Subtracting it
        // leaves exactly what start-up added, without fixed defaults in the test.
        luaL_openlibs(probe);
        lua_getglobal(probe, "package");
        lua_getfield(probe, -1, "path");
        // Copied into a string of its own, because the text belongs to the Lua state and goes away
        // with `lua_close`.
        std::string standard = lua_tostring(probe, -1);
        lua_close(probe);

        h.start();
        EXPECT_NE(0, h.host()->startupResult());  // no such script
        EXPECT_EQ(c.startFile, h.eval("__LUA_STARTUP_FILE__"));
        std::string pp = packagePath(h);
        EXPECT_EQ(std::string::npos, pp.find('\\'));
        // `substr` throws when the offset lies beyond the end, so a path that is too short is
        // turned into an empty result, which then fails the comparison normally.
        std::string added = pp.size() > standard.size() ? pp.substr(standard.size()) : "";
        std::string expected;
        // Every folder gives two entries. Cutting the five characters of `?.lua` from `a/b/?.lua`
        // leaves `a/b/`, so the expected text is `;a/b/?.lua;a/b/?/init.lua`.
        for (const std::string& a : c.added) expected += ";" + a + ";" + a.substr(0, a.size() - 5) + "?/init.lua";
        EXPECT_EQ(expected, added);
    }
}

// The path has to reach Lua as a value. The quote, the semicolons and the line break must all
// survive in the global unchanged.
TEST(StartupTest, StartFileWithQuotesAndNewlinesIsNotScriptCode) {
    // A folder name that would close the string and run code if the global
    // were set by building a chunk from the path.
    const std::string weird = "scripts\"; injected = true; x = \"\nz";
    ScriptHost h({{weird + "/main.lua", "ranMain = true"}}, false);
    h.config().setScriptFile("$PROJDIR/" + weird + "/main.lua");
    h.start();
    EXPECT_EQ("true", h.eval("ranMain"));
    // `nil` shows that the assignment hidden in the folder name was not executed, while `ranMain`
    // shows that the file itself was found and run.
    EXPECT_EQ("nil", h.eval("injected"));
    EXPECT_EQ(h.resDir() + "/" + weird + "/main.lua", h.eval("__LUA_STARTUP_FILE__"));
}

// The marker is replaced by the project folder with one slash between the two parts, whether or
// not the folder ends in one or the rest begins with one. An empty folder adds no slash, paths
// without the marker stay as they are, and an empty file gives the folder alone.
TEST(StartupTest, ScriptFileExpansion) {
    struct Case {
        const char* dir;
        const char* file;
        const char* expanded;
    } cases[] = {
        {"", "$PROJDIR/scripts/main.lua", "scripts/main.lua"},
        {"proj/", "$PROJDIR/scripts/main.lua", "proj/scripts/main.lua"},
        {"proj", "$PROJDIR/scripts/main.lua", "proj/scripts/main.lua"},
        {"proj", "$PROJDIRscripts/main.lua", "proj/scripts/main.lua"},
        {"proj", "/abs/main.lua", "/abs/main.lua"},
        {"proj", "", "proj"},
        {"proj", "other/main.lua", "other/main.lua"},
    };
    for (const Case& c : cases) {
        ProjectConfig config;
        config.setProjectDir(c.dir);
        config.setScriptFile(c.file);
        EXPECT_EQ(c.expanded, config.getScriptFileRealPath()) << c.dir << " + " << c.file;
    }
}

// A repeated `nativeInit` stands for a lost GL context: the same host comes back, the GL objects
// are rebuilt and listeners are told, but the Lua state and its script are left alone.
TEST(StartupTest, SecondNativeInitReloadsGlStateOnly) {
    // The script counts its own runs in a global, so a second start in the same state would read
    // 2.
    ScriptHost h({{"scripts/main.lua", "starts = (starts or 0) + 1"}});
    NotificationProbe* probe = new NotificationProbe();
    auto* nc = engine::CCNotificationCenter::sharedNotificationCenter();
    nc->addObserver(probe, VORN_CALL_OBJECT(NotificationProbe::onComeBack), "event_come_to_foreground", nullptr);
    // The first start has made GL calls of its own. Clearing them leaves just those of the second
    // init.
    engine::GLStandIn::clearCallLog();

    ApplicationHost* again = ApplicationHost::nativeInit(800, 480);
    EXPECT_EQ(h.host(), again);
    EXPECT_EQ(h.host(), ApplicationHost::sharedHost());
    EXPECT_EQ("1", h.eval("starts"));  // start-up did not run again
    std::vector<std::string> gl = {"initDrawingPrimitives", "invalidateStateCache", "reloadDefaultShaders",
                                   "reloadAllTextures", "setGLDefaultValues"};
    // The order is part of the check: the cached GL state is invalidated before shaders and
    // textures are reloaded.
    EXPECT_EQ(gl, engine::GLStandIn::callLog());
    EXPECT_EQ(std::vector<std::string>{"come_to_foreground"}, probe->seen);
    // Unregistered before the release, so that the notification center has no observer entry left
    // for a deleted probe.
    nc->removeAllObservers(probe);
    probe->release();
}

// Going to the background stops the animation and pauses the director, and coming back undoes
// both. In either direction the audio calls are finished before the notification goes out.
TEST(StartupTest, BackgroundThenForegroundNotifiesAfterTheAudioCalls) {
    ScriptHost h({{"scripts/main.lua", ""}});
    NotificationProbe* probe = new NotificationProbe();
    auto* nc = engine::CCNotificationCenter::sharedNotificationCenter();
    nc->addObserver(probe, VORN_CALL_OBJECT(NotificationProbe::onBackground), "APP_ENTER_BACKGROUND", nullptr);
    nc->addObserver(probe, VORN_CALL_OBJECT(NotificationProbe::onForeground), "APP_ENTER_FOREGROUND", nullptr);
    engine::CCAudioEngine::clearCallLog();
    engine::CCDirector* d = engine::CCDirector::sharedDirector();

    h.host()->applicationDidEnterBackground();
    EXPECT_FALSE(d->isAnimating());
    EXPECT_TRUE(d->isPaused());
    h.host()->applicationWillEnterForeground();
    EXPECT_TRUE(d->isAnimating());
    EXPECT_FALSE(d->isPaused());

    std::vector<std::string> audio = {"pauseBackgroundMusic", "pauseAllEffects", "resumeBackgroundMusic",
                                      "resumeAllEffects"};
    EXPECT_EQ(audio, engine::CCAudioEngine::callLog());
    // Each entry names the second audio call of its pair, so a notification sent between the two
    // would be noticed.
    std::vector<std::string> seen = {"BG after pauseAllEffects", "FG after resumeAllEffects"};
    EXPECT_EQ(seen, probe->seen);
    nc->removeAllObservers(probe);
    probe->release();
}

// The inner scope ends the host's life before the log is read, so the destructor's calls are
// included.
TEST(StartupTest, TeardownEndsTheAudioEngine) {
    {
        ScriptHost h({{"scripts/main.lua", ""}});
        // Drops what start-up logged, so that the entries checked below come from the teardown.
        engine::CCAudioEngine::clearCallLog();
    }
    auto log = engine::CCAudioEngine::callLog();
    // Stops the test on an empty log, where `back()` would be undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("end", log.back());
}
