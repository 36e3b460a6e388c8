#include <gtest/gtest.h>
#include <jni.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "core/app/ApplicationHost.h"
#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/GLStandIn.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/platform/JniBridge.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"
#include "tests/support/EmbeddedJvm.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/TestSupport.h"

// The library's Java entries, driven the way the Java shell drives them: a
// real JVM loads libvorn.so (running its load hook) and calls native-init on
// an org.vorn.engine.EngineRenderer. The Java classes are compiled by the
// build into VORN_JVM_CLASSPATH; VORN_LIBRARY_PATH is the library this
// executable links, so the JVM and the test share one set of globals.
namespace {

JavaVM* g_vm = nullptr;
JNIEnv* g_env = nullptr;

::testing::Environment* const g_jvmEnv =
    ::testing::AddGlobalTestEnvironment(vorn_test::EmbeddedJvm::environment(VORN_JVM_CLASSPATH, {}, [] {
        g_vm = vorn_test::EmbeddedJvm::vm();
        g_env = vorn_test::EmbeddedJvm::env();
        // Nothing has handed the VM to the bridge yet: only the library's
        // load hook can do it from here on.
        ASSERT_EQ(nullptr, engine::JniBridge::getJavaVM());
    }));

class JniEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, g_env);
        vorn_test::resetEngineState();
        ASSERT_EQ(nullptr, ApplicationHost::sharedHost());
        engine::GLStandIn::clearCallLog();
    }

    void TearDown() override {
        engine::CCDirector* d = engine::CCDirector::sharedDirector();
        if (!d->isPurged() && d->getOpenGLView()) {
            d->end();
            d->stepFrame(0);  // the frame that purges the director
        }
        delete ApplicationHost::sharedHost();
        vorn_test::resetEngineState();
    }

    // Writes res/ and points the file utilities at it.
    void prepareRes(const std::string& mainLua) {
        m_dir.write("res/scripts/main.lua", mainLua);
        m_dir.write("writable/.keep", "");
        engine::CCFileUtils* fu = engine::CCFileUtils::sharedFileUtils();
        fu->setResourceRoot(m_dir.path() + "/");
        fu->setWritablePath(m_dir.path() + "/writable/");
    }

    // EntryProbe.start(library, width, height) through JNI. Returns the text
    // of a pending Java exception (cleared), or "" when none was left.
    std::string callShell(int width, int height) {
        JNIEnv* env = g_env;
        if (env->PushLocalFrame(8) != 0) return "PushLocalFrame failed";
        std::string pending;
        jclass probe = env->FindClass("org/vorn/probe/EntryProbe");
        jmethodID start =
            probe ? env->GetStaticMethodID(probe, "start", "(Ljava/lang/String;II)V") : nullptr;
        jstring lib = start ? env->NewStringUTF(VORN_LIBRARY_PATH) : nullptr;
        if (lib) env->CallStaticVoidMethod(probe, start, lib, static_cast<jint>(width), static_cast<jint>(height));
        if (env->ExceptionCheck()) {
            pending = vorn_test::EmbeddedJvm::takePendingException(env);
        } else if (!lib) {
            pending = "driver not reachable";
        }
        env->PopLocalFrame(nullptr);
        return pending;
    }

    static engine::LuaStack* stack() {
        auto* e = dynamic_cast<engine::LuaEngine*>(engine::currentScriptEngine());
        return e ? e->getLuaStack() : nullptr;
    }

    // A global of the script state as text ("nil" when unset).
    static std::string global(const char* name) {
        engine::LuaStack* s = stack();
        if (!s) return "no Lua state";
        lua_State* L = s->getLuaState();
        lua_getglobal(L, name);
        std::string out;
        if (lua_isnil(L, -1))
            out = "nil";
        else if (lua_isboolean(L, -1))
            out = lua_toboolean(L, -1) ? "true" : "false";
        else
            out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return out;
    }

    vorn_test::TempDir m_dir;
};

}  // namespace

TEST_F(JniEntriesTest, ShellLoadAndNativeInitStartOnceThenReloadGlState) {
    // The script counts its own runs, records the window size it saw (800x480
    // distinguishes swapped arguments from the host's defaults) and counts
    // the come-to-foreground notification. The observer's target is the
    // centre itself, which lives as long as the observer does.
    prepareRes(
        "starts = (starts or 0) + 1\n"
        "local size = CCDirector:sharedDirector():getWinSize()\n"
        "seenSize = size.width .. 'x' .. size.height\n"
        "comeBack = 0\n"
        "local nc = CCNotificationCenter:sharedNotificationCenter()\n"
        "nc:registerScriptObserver(nc, function(name) comeBack = comeBack + 1 lastName = name end,\n"
        "    'event_come_to_foreground')\n");

    ASSERT_EQ("", callShell(800, 480));
    EXPECT_FALSE(g_env->ExceptionCheck());
    EXPECT_EQ(g_vm, engine::JniBridge::getJavaVM());  // the load hook ran
    ApplicationHost* host = ApplicationHost::sharedHost();
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(0, host->startupResult()) << (stack() ? stack()->lastError() : "");
    EXPECT_EQ(m_dir.path() + "/res/scripts/main.lua", host->startupFile());
    EXPECT_EQ("1", global("starts"));
    EXPECT_EQ("800x480", global("seenSize"));
    EXPECT_EQ("0", global("comeBack"));  // the first surface is no come-back

    // The shell re-creates its GL surface: same host, no second start-up,
    // GL state reloaded, the come-back posted once.
    engine::GLStandIn::clearCallLog();
    ASSERT_EQ("", callShell(1024, 768));
    EXPECT_FALSE(g_env->ExceptionCheck());
    EXPECT_EQ(host, ApplicationHost::sharedHost());
    EXPECT_EQ(g_vm, engine::JniBridge::getJavaVM());
    EXPECT_EQ("1", global("starts"));
    EXPECT_EQ("800x480", global("seenSize"));
    EXPECT_EQ("1", global("comeBack"));
    EXPECT_EQ("event_come_to_foreground", global("lastName"));
    engine::CCSize size = engine::CCDirector::sharedDirector()->getWinSize();
    EXPECT_EQ(800, size.width);  // the window is not resized either
    EXPECT_EQ(480, size.height);
    const std::vector<std::string> reload = {"initDrawingPrimitives", "invalidateStateCache", "reloadDefaultShaders",
                                             "reloadAllTextures", "setGLDefaultValues"};
    EXPECT_EQ(reload, engine::GLStandIn::callLog());
}

TEST_F(JniEntriesTest, FailingStartupScriptStaysOnTheNativeSide) {
    // A script error must come back as the start-up result, never as a Java
    // exception or an unwind through the JVM's frames.
    prepareRes("reached = true\nerror('broken start')\n");

    engine::LogCapture::start();
    engine::LogCapture::setEcho(false);
    std::string pending = callShell(640, 360);
    bool logged = engine::LogCapture::contains("broken start");
    engine::LogCapture::stop();
    ASSERT_EQ("", pending);
    EXPECT_FALSE(g_env->ExceptionCheck());
    EXPECT_TRUE(logged);
    ApplicationHost* host = ApplicationHost::sharedHost();
    ASSERT_NE(nullptr, host);
    EXPECT_NE(0, host->startupResult());
    EXPECT_EQ("true", global("reached"));
    ASSERT_NE(nullptr, stack());
    EXPECT_NE(std::string::npos, stack()->lastError().find("broken start")) << stack()->lastError();

    // The library still answers the next surface.
    ASSERT_EQ("", callShell(640, 360));
    EXPECT_EQ(host, ApplicationHost::sharedHost());
}
