/*
 * Drives the SDK kit from both ends: C++ calls into the kit are checked against what a Java stub
 * recorded, and Java calls into the natives are checked against what a C++ delegate or a Lua
 * script received. A global test environment starts the JVM, and prepareJava fills the global
 * class references that the JNI helpers use. The fixture then gives each test a new script host, a
 * purged kit singleton, a reset stub and empty captures, so the order of the tests does not
 * matter. The environment pointer belongs to the main thread, so the helpers built on it must run
 * there.
 */
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/sdk/ComSdk.h"
#include "core/sdk/JniInterfaceHelper.h"
#include "core/sdk/LibComSdkHandler.h"
#include "core/sdk/PlatformInterface.h"
#include "core/sdk/SdkDelegate.h"
#include "engine/base/CCLog.h"
#include "engine/platform/JniBridge.h"
#include "tests/support/EmbeddedJvm.h"
#include "tests/support/ScriptHost.h"
#include "tests/support/ScriptRefs.h"

using engine::LogCapture;
using SdkKit::ComSdk;
using vorn_test::ScriptHost;

// The SDK kit against the Java side of its contract, in a real JVM: the stub
// classes comSdk.ComSdkImpl (records calls, answers configured values; three
// methods of the contract missing on purpose), comSdk.IComSdk (the natives)
// and comSdk.SdkProbe (loads the library, calls back from a Java thread) are
// compiled by the build into VORN_JVM_CLASSPATH.
//
// The JVM runs with -Xcheck:jni and its output is captured: a JNI call made
// with an exception pending, or without checking for one where it must,
// makes it print a warning, and no test may leave one. Leaked local
// references are found by collection (ComSdkImpl tracks, weakly, every
// object that crosses the boundary).
namespace {

JavaVM* g_vm = nullptr;
// A JNIEnv is valid only on the thread it was obtained for. The worker thread in the last test
// therefore asks g_vm for its own environment instead of using this one.
JNIEnv* g_env = nullptr;
// The three class references must be global ones, because a local reference would not be a sound
// thing to keep in a variable across tests.
jclass g_impl = nullptr;   // comSdk/ComSdkImpl (global)
jclass g_natives = nullptr;  // comSdk/IComSdk (global)
jclass g_probe = nullptr;  // comSdk/SdkProbe (global)

std::mutex g_outMutex;  // guards g_jvmOutput (the JVM prints from its own threads too)
std::string g_jvmOutput;

// Handed to the JVM as its "vfprintf" option, so it must keep the signature and calling convention
// of that hook. It stores the text for the fixture's check and still passes it on to the stream.
extern "C" jint JNICALL captureJvmOutput(FILE* stream, const char* format, va_list args) {
    char text[4096];
    va_list copy;
    // Formatting consumes a va_list, and the arguments are needed a second time for vfprintf
    // below, so the first pass works on a copy.
    va_copy(copy, args);
    int n = std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (n > 0) {
        std::lock_guard<std::mutex> lock(g_outMutex);
        // vsnprintf returns the length the full text would have had, not what fitted. For a
        // message of 5000 characters n is 5000 but only 4095 were written before the terminator,
        // so the append is capped at sizeof text - 1.
        g_jvmOutput.append(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
    }
    std::vfprintf(stream ? stream : stderr, format, args);
    return n;
}

// Returns a copy made under the lock, so the caller can search it while JVM threads go on
// appending.
std::string jvmOutput() {
    std::lock_guard<std::mutex> lock(g_outMutex);
    return g_jvmOutput;
}

void clearJvmOutput() {
    std::lock_guard<std::mutex> lock(g_outMutex);
    g_jvmOutput.clear();
}

// Looks a class up and promotes it to a global reference, which is never released here and so
// lasts for the whole run. The result is null if the class cannot be found.
jclass globalClass(const char* name) {
    jclass local = g_env->FindClass(name);
    if (!local) {
        // A failed FindClass leaves a Java exception pending, and the lookups that follow must not
        // run with one.
        g_env->ExceptionClear();
        return nullptr;
    }
    jclass global = static_cast<jclass>(g_env->NewGlobalRef(local));
    g_env->DeleteLocalRef(local);
    return global;
}

// After the VM is up: the stub classes, and the shell's System.load.
void prepareJava() {
    g_vm = vorn_test::EmbeddedJvm::vm();
    g_env = vorn_test::EmbeddedJvm::env();
    g_impl = globalClass("comSdk/ComSdkImpl");
    g_natives = globalClass("comSdk/IComSdk");
    g_probe = globalClass("comSdk/SdkProbe");
    ASSERT_NE(nullptr, g_impl);
    ASSERT_NE(nullptr, g_natives);
    ASSERT_NE(nullptr, g_probe);
    // The kit must not know the VM yet. Otherwise the later check that the library's load hook
    // handed it over would pass without the hook having done anything.
    ASSERT_EQ(nullptr, JniInterfaceHelper::getJavaVM());
    // The shell's System.load: the library's load hook runs in the JVM.
    jmethodID load = g_env->GetStaticMethodID(g_probe, "load", "(Ljava/lang/String;)V");
    ASSERT_NE(nullptr, load);
    jstring path = g_env->NewStringUTF(VORN_LIBRARY_PATH);
    g_env->CallStaticVoidMethod(g_probe, load, path);
    ASSERT_FALSE(g_env->ExceptionCheck());
    g_env->DeleteLocalRef(path);
    // The engine's own bridge is not under test here: back to its host fallback.
    engine::JniBridge::setJavaVM(nullptr);
}

// Interpreted only, with the serial collector: no compiler or parallel
// collector threads, whose own (uninstrumented) synchronisation
// ThreadSanitizer cannot see.
::testing::Environment* const g_jvmEnvironment = ::testing::AddGlobalTestEnvironment(vorn_test::EmbeddedJvm::environment(
    VORN_JVM_CLASSPATH,
    {{"-Xcheck:jni"}, {"-Xint"}, {"-XX:+UseSerialGC"}, {"vfprintf", reinterpret_cast<void*>(&captureJvmOutput)}},
    prepareJava));

// --- the Java side, from the test ---

std::string toText(jstring s) {
    if (!s) return "<null>";
    const char* chars = g_env->GetStringUTFChars(s, nullptr);
    std::string out = chars ? chars : "";
    g_env->ReleaseStringUTFChars(s, chars);
    return out;
}

// Reports a Java exception as a non-fatal failure and clears it, because the caller goes on to
// make further JNI calls, such as deleting its references, and the -Xcheck:jni run would warn
// about some of them while an exception is pending.
void expectNoPending(const char* what) {
    if (g_env->ExceptionCheck()) {
        g_env->ExceptionDescribe();
        g_env->ExceptionClear();
        ADD_FAILURE() << "Java exception from " << what;
    }
}

// The method must be a static one of the stub with no parameters and no result, as the signature
// is fixed to ()V.
void callImplVoid(const char* method) {
    jmethodID m = g_env->GetStaticMethodID(g_impl, method, "()V");
    g_env->CallStaticVoidMethod(g_impl, m);
    expectNoPending(method);
}

// Returns the calls recorded by the stub, joined with "|" in the order they came, for example
// "JNI_sdkVersion|JNI_initPlatform(...)". An empty text means that no recorded method was reached.
std::string implCallLog() {
    jmethodID m = g_env->GetStaticMethodID(g_impl, "callLog", "()Ljava/lang/String;");
    jstring s = static_cast<jstring>(g_env->CallStaticObjectMethod(g_impl, m));
    expectNoPending("callLog");
    std::string out = toText(s);
    g_env->DeleteLocalRef(s);
    return out;
}

int implInt(const char* method) {
    jmethodID m = g_env->GetStaticMethodID(g_impl, method, "()I");
    jint value = g_env->CallStaticIntMethod(g_impl, m);
    expectNoPending(method);
    return static_cast<int>(value);
}

void setImplBool(const char* field, bool value) {
    jfieldID f = g_env->GetStaticFieldID(g_impl, field, "Z");
    g_env->SetStaticBooleanField(g_impl, f, value ? JNI_TRUE : JNI_FALSE);
}

// Sets a String field from UTF-16 units (independent of the kit's converter).
void setImplString(const char* field, const std::u16string& value) {
    jfieldID f = g_env->GetStaticFieldID(g_impl, field, "Ljava/lang/String;");
    jstring s = g_env->NewString(reinterpret_cast<const jchar*>(value.data()), static_cast<jsize>(value.size()));
    g_env->SetStaticObjectField(g_impl, f, s);
    g_env->DeleteLocalRef(s);
}

// Takes the class as a parameter because it reads results from the stub as well as from the probe.
// A null field comes back as "<null>".
std::string staticString(jclass cls, const char* field) {
    jfieldID f = g_env->GetStaticFieldID(cls, field, "Ljava/lang/String;");
    jstring s = static_cast<jstring>(g_env->GetStaticObjectField(cls, f));
    std::string out = toText(s);
    if (s) g_env->DeleteLocalRef(s);
    return out;
}

// IComSdk.<method>(message, code), as the Java side calls it.
void fireResult(const char* method, const char* message, int code) {
    jmethodID m = g_env->GetStaticMethodID(g_natives, method, "(Ljava/lang/String;I)V");
    ASSERT_NE(nullptr, m) << method;
    jstring text = g_env->NewStringUTF(message);
    g_env->CallStaticVoidMethod(g_natives, m, text, static_cast<jint>(code));
    expectNoPending(method);
    g_env->DeleteLocalRef(text);
}

// IComSdk.<method>(first, second) -> String.
std::string askNative(const char* method, const char* first, const char* second) {
    jmethodID m = g_env->GetStaticMethodID(g_natives, method, "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    if (!m) {
        // The failed lookup has left an exception pending. It is cleared and a marker text
        // returned, which cannot be confused with an empty answer from the native.
        g_env->ExceptionClear();
        return "<no method>";
    }
    jstring a = g_env->NewStringUTF(first);
    jstring b = g_env->NewStringUTF(second);
    jstring r = static_cast<jstring>(g_env->CallStaticObjectMethod(g_natives, m, a, b));
    expectNoPending(method);
    std::string out = toText(r);
    if (r) g_env->DeleteLocalRef(r);
    g_env->DeleteLocalRef(a);
    g_env->DeleteLocalRef(b);
    return out;
}

void noticeNative(const char* first, const char* second) {
    jmethodID m = g_env->GetStaticMethodID(g_natives, "onNativeStaticVoidMethod", "(Ljava/lang/String;Ljava/lang/String;)V");
    jstring a = g_env->NewStringUTF(first);
    jstring b = g_env->NewStringUTF(second);
    g_env->CallStaticVoidMethod(g_natives, m, a, b);
    expectNoPending("onNativeStaticVoidMethod");
    g_env->DeleteLocalRef(a);
    g_env->DeleteLocalRef(b);
}

// --- the native side ---

const char* const kConfig =
    "<platformId>7</platformId><appId>1001</appId><appKey>SECRET-KEY-42</appKey>"
    "<reserverData1></reserverData1><reserverData2>r2-hidden</reserverData2>"
    "<platformName>demo</platformName><logo>logo.png</logo><empty></empty>";

// Records what the kit delivers, in the order it came.
class RecordingDelegate : public SdkKit::SdkDelegate {
public:
    std::string log;
    void add(const std::string& line) { log += (log.empty() ? "" : "|") + line; }
    // Builds the common part of an entry: onInit for platform 7 with code 1 and message "i"
    // becomes "onInit,7,1,i".
    static std::string result(const char* name, int platform, int code, const std::string& message) {
        return std::string(name) + "," + std::to_string(platform) + "," + std::to_string(code) + "," + message;
    }
    void onInit(int p, int c, const std::string& m) override { add(result("onInit", p, c, m)); }
    void onCheckVersion(int p, int c, const std::string& m) override { add(result("onCheckVersion", p, c, m)); }
    // Normal and fast logins arrive through this one callback, so the flag is added to the entry
    // to show which Java result caused it.
    void onLogin(int p, int c, const std::string& m, bool fast) override {
        add(result("onLogin", p, c, m) + (fast ? ",fast" : ",normal"));
    }
    void onLogout(int p, int c, const std::string& m) override { add(result("onLogout", p, c, m)); }
    void onBind(int p, int c, const std::string& m) override { add(result("onBind", p, c, m)); }
    void onLoginPlatform(int p, int c, const std::string& m) override { add(result("onLoginPlatform", p, c, m)); }
    std::string onCallStringMethod(int p, const std::string& f, const std::string& a) override {
        add("onCallStringMethod," + std::to_string(p) + "," + f + "," + a);
        // The prefix proves that the answer Java receives was made here from the argument: "args"
        // must come back as "re:args".
        return "re:" + a;
    }
    void onCallVoidMethod(int p, const std::string& f, const std::string& a) override {
        add("onCallVoidMethod," + std::to_string(p) + "," + f + "," + a);
    }
    void onExitGame(int p, int c, const std::string& m) override { add(result("onExitGame", p, c, m)); }
};

// Logs every event in the same comma form as the delegate. select('#', ...) counts nil arguments
// as well, and the extra parentheses around select keep just the first of the values it returns.
// The string call is answered for two names: "ping" with a string, "number" with a non-string; any
// other name yields nil.
const char* const kScript =
    "events = {}\n"
    "function onSdk(event, ...)\n"
    "  local parts = {event}\n"
    "  for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end\n"
    "  events[#events + 1] = table.concat(parts, ',')\n"
    "  if event == 'onCallStringMethod' then\n"
    "    local _, name, params = ...\n"
    "    if name == 'ping' then return 'pong:' .. params end\n"
    "    if name == 'number' then return 5 end\n"
    "  end\n"
    "end\n";

class SdkJvmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, g_env);
        // The host comes first because the script function that a handler refers to lives in its
        // Lua state.
        host.reset(new ScriptHost({{"scripts/main.lua", kScript}}));
        ComSdk::purgeInstance();
        callImplVoid("reset");
        // The JVM output covers the whole process, so it is emptied here to keep a warning from
        // one test from failing the next.
        clearJvmOutput();
        LogCapture::start();
        LogCapture::setEcho(false);
    }

    void TearDown() override {
        // Tests that did not register a script handler leave this null. The release pairs with the
        // retain in initWithScriptHandler, and it happens while the Lua state that the handler's
        // function reference came from still exists.
        if (handler) {
            handler->release();
            handler = nullptr;
        }
        ComSdk::purgeInstance();
        host.reset();
        LogCapture::stop();
        LogCapture::setEcho(true);
        EXPECT_FALSE(g_env->ExceptionCheck());
        // Read last, so that a warning printed during the clean-up above also fails the test.
        std::string out = jvmOutput();
        EXPECT_EQ(std::string::npos, out.find("WARNING")) << out;
    }

    // Asks for the instance on each use instead of keeping a pointer, since SetUp and TearDown
    // purge it.
    ComSdk* sdk() { return ComSdk::sharedInstance(); }

    // Leaves the kit initialised for platform 7, with the script's onSdk hearing the events. The
    // handler is registered before initPlatform, so nothing reported during the start-up could be
    // missed.
    void initWithScriptHandler() {
        handler = LibComSdkHandler::create();
        // Takes the fixture's own reference, so the pointer stays valid until TearDown releases
        // it.
        handler->retain();
        handler->registerScriptHandler(vorn_test::refGlobalFunction(host->L(), "onSdk"));
        ASSERT_EQ(0, sdk()->initPlatform(kConfig));
        callImplVoid("reset");  // the start-up calls are checked elsewhere
    }

    std::string events() { return host->eval("table.concat(events, '|')"); }

    static bool logged(const std::string& text) { return LogCapture::contains(text); }
    // Looks for the text anywhere inside a captured line. Most uses expect false: a secret must
    // not appear even as part of a longer line.
    static bool anyLineContains(const std::string& text) {
        for (const engine::LogLine& line : LogCapture::lines())
            if (line.text.find(text) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<ScriptHost> host;
    LibComSdkHandler* handler = nullptr;
};

// One row describes an operation in both states of the kit, and two tests walk the table: one
// before initPlatform, comparing with before, and one after it, comparing with after, javaCall and
// missingLine. Results are turned into strings so that int, bool and text answers fit the same
// columns.
struct Operation {
    const char* name;
    std::function<std::string(ComSdk*)> run;
    const char* before;     // the result without a platform interface
    const char* after;      // the result with one
    const char* javaCall;   // what ComSdkImpl recorded ("" for none)
    const char* missingLine;  // the line of a method the stub lacks, or null
};

// The overloads on int and bool decide how a result is spelled: a status gives "0" or "-1", a
// yes/no answer "true" or "false". A change of return type in the kit therefore shows up as a
// mismatch.
std::string str(int v) { return std::to_string(v); }
std::string str(bool v) { return v ? "true" : "false"; }

// Arguments are chosen so that a mix-up is visible: openFloatWindow(3, -4) would be recorded as
// (-4,3) if the coordinates were swapped. For the rows with a missing method, before and after can
// differ: deviceUUID gives an empty text without an interface, but its default text with one.
const Operation kOperations[] = {
    {"checkVersion", [](ComSdk* s) { return str(s->checkVersion()); }, "-1", "0", "JNI_checkVersion", nullptr},
    {"fastLogin", [](ComSdk* s) { return str(s->fastLogin()); }, "false", "true", "JNI_fastLogin", nullptr},
    {"showLogin", [](ComSdk* s) { return str(s->showLogin()); }, "-1", "0", "JNI_showLogin", nullptr},
    {"logout", [](ComSdk* s) { return str(s->logout()); }, "-1", "0", "JNI_logout", nullptr},
    {"hasForum", [](ComSdk* s) { return str(s->hasForum()); }, "false", "true", "JNI_hasForum", nullptr},
    {"openForum", [](ComSdk* s) { return str(s->openForum()); }, "-1", "0", "JNI_openForum", nullptr},
    {"hasPlatformCenter", [](ComSdk* s) { return str(s->hasPlatformCenter()); }, "false", "true",
     "JNI_hasPlatformCenter", nullptr},
    {"enterPlatformCenter", [](ComSdk* s) { return str(s->enterPlatformCenter()); }, "-1", "0",
     "JNI_enterPlatformCenter", nullptr},
    {"hasFloatWindow", [](ComSdk* s) { return str(s->hasFloatWindow()); }, "false", "true", "JNI_hasFloatWindow",
     nullptr},
    {"openFloatWindow", [](ComSdk* s) { return str(s->openFloatWindow(3, -4)); }, "-1", "0",
     "JNI_openFloatWindow(3,-4)", nullptr},
    {"closeFloatWindow", [](ComSdk* s) { return str(s->closeFloatWindow()); }, "-1", "0", "JNI_closeFloatWindow",
     nullptr},
    {"onGameEvent", [](ComSdk* s) { return str(s->onGameEvent("level up")); }, "-1", "0",
     "JNI_onGameEvent('level up')", nullptr},
    {"exitGame", [](ComSdk* s) { return str(s->exitGame()); }, "-1", "0", "JNI_exitGame", nullptr},
    {"callStaticVoidMethod", [](ComSdk* s) { return str(s->callStaticVoidMethod("pay", "{\"n\":1}")); }, "-1", "0",
     "JNI_callStaticVoidMethod('pay','{\"n\":1}')", nullptr},
    {"callStaticStringMethod", [](ComSdk* s) { return s->callStaticStringMethod("token", "p"); }, "", "answer",
     "JNI_callStaticStringMethod('token','p')", nullptr},
    // Missing from the stub: the line, then the default.
    {"hasCustomerService", [](ComSdk* s) { return str(s->hasCustomerService()); }, "false", "false", "",
     "[JNI_CPlusPlusToJava::JNI_hasCustomerService] cann't find method info!"},
    {"enterCustomerService", [](ComSdk* s) { return str(s->enterCustomerService()); }, "-1", "0", "",
     "[JNI_CPlusPlusToJava::JNI_enterCustomerService] cann't find method info!"},
    {"deviceUUID", [](ComSdk* s) { return s->deviceUUID(); }, "", "xxxxxx_default_xxxxxx", "",
     "[JNI_CPlusPlusToJava::JNI_deviceUUID] cann't find method info!"},
};

}  // namespace

TEST_F(SdkJvmTest, TheLoadHookHandsTheVmToTheKit) {
    EXPECT_EQ(g_vm, JniInterfaceHelper::getJavaVM());
    JniInterfaceHelper::Scope scope;
    ASSERT_NE(nullptr, scope.env());
    // Resolved at load, on the loading Java thread, and kept.
    jclass cls = JniInterfaceHelper::getClassID(scope.env(), JniInterfaceHelper::kSdkClass);
    ASSERT_NE(nullptr, cls);
    // A local reference made during the load would have ended with that native call, so the kept
    // class must be a global one.
    EXPECT_EQ(JNIGlobalRefType, g_env->GetObjectRefType(cls));
}

// Without a platform interface the kit answers by itself: no stub call, no failed method lookup,
// and platform id 0.
TEST_F(SdkJvmTest, BeforeInitPlatformNothingReachesJava) {
    for (const Operation& op : kOperations) EXPECT_EQ(op.before, op.run(sdk())) << op.name;
    EXPECT_EQ(0, sdk()->platformId());
    EXPECT_EQ("comSdk_", sdk()->sdkVersion());
    EXPECT_EQ("", implCallLog());
    EXPECT_FALSE(anyLineContains("cann't find method info!"));
    // A Java result for a key nobody registered is ignored.
    RecordingDelegate delegate;
    sdk()->setDelegate(&delegate);
    fireResult("onNativeLoginResult", "early", 1);
    // The natives hand back an empty text here, not the default "d" that Java passed in. The
    // default comes into play once the key has a handler.
    EXPECT_EQ("", askNative("onNativeGetGameData", "k", "d"));
    EXPECT_EQ("", askNative("onNativeStaticStringMethod", "f", "p"));
    EXPECT_EQ("", delegate.log);
    sdk()->setDelegate(nullptr);
}

TEST_F(SdkJvmTest, AConfigurationWithoutPlatformIdIsRefused) {
    EXPECT_EQ(-1, sdk()->initPlatform(nullptr));
    EXPECT_TRUE(logged("initPlatform: readPlatformConfig content is null!"));
    // The text holds an app key but no platformId. It is refused with -1, and the key must stay
    // out of the log on this failing path as well.
    EXPECT_EQ(-1, sdk()->initPlatform("<appId>1001</appId><appKey>SECRET-KEY-42</appKey>"));
    EXPECT_TRUE(logged("initPlatform: platformIdStr is null!"));
    EXPECT_EQ(nullptr, sdk()->platformInterface());
    EXPECT_EQ(0, sdk()->platformId());
    // A refused configuration leaves the kit as it was before, so operations still answer -1.
    EXPECT_EQ(-1, sdk()->checkVersion());
    EXPECT_EQ("", implCallLog());
    EXPECT_FALSE(anyLineContains("SECRET-KEY-42"));
}

TEST_F(SdkJvmTest, InitPlatformPassesTheConfigurationToJavaAndNeverLogsTheSecrets) {
    ASSERT_EQ(0, sdk()->initPlatform(kConfig));
    EXPECT_EQ(7, sdk()->platformId());
    // The version is put together from "comSdk_", the platform name and the stub's answer "3.2",
    // so "demo" gives "comSdk_demo_3.2". This is why JNI_sdkVersion comes first in the call log
    // below.
    EXPECT_EQ("comSdk_demo_3.2", sdk()->sdkVersion());
    EXPECT_EQ("logo.png", sdk()->platformLogo());
    // The empty reserved value goes as null.
    EXPECT_EQ("JNI_sdkVersion|JNI_initPlatform(false,'1001','SECRET-KEY-42',null,'r2-hidden')", implCallLog());
    EXPECT_TRUE(logged("initPlatform: debugMode=0, appId=1001, reserverData1=(0 bytes), reserverData2=(9 bytes)"));
    EXPECT_FALSE(anyLineContains("SECRET-KEY-42"));
    EXPECT_FALSE(anyLineContains("r2-hidden"));

    // A second configuration replaces the interface and rebuilds the version.
    callImplVoid("reset");
    // Debug mode has to be set before initPlatform, which passes the flag to Java and logs by it.
    // Reserved values now appear as text instead of byte counts, while the app key stays hidden.
    sdk()->setDebugMode(true);
    ASSERT_EQ(0, sdk()->initPlatform("<platformId>9</platformId><appKey>OTHER-KEY</appKey>"
                                     "<reserverData1>r1-shown</reserverData1><platformName>next</platformName>"));
    EXPECT_EQ(9, sdk()->platformId());
    EXPECT_EQ("comSdk_next_3.2", sdk()->sdkVersion());
    // The two kinds of absent value differ: a missing appId reaches Java as an empty string, a
    // missing reserverData2 as null.
    EXPECT_EQ("JNI_sdkVersion|JNI_initPlatform(true,'','OTHER-KEY','r1-shown',null)", implCallLog());
    EXPECT_TRUE(logged("initPlatform: debugMode=1, appId=, reserverData1=r1-shown, reserverData2="));
    EXPECT_FALSE(anyLineContains("OTHER-KEY"));
    // The callbacks reach the new interface (the old one is gone).
    RecordingDelegate delegate;
    sdk()->setDelegate(&delegate);
    fireResult("onNativeInitResult", "ready", 0);
    EXPECT_EQ("onInit,9,0,ready", delegate.log);
    sdk()->setDelegate(nullptr);
}

TEST_F(SdkJvmTest, EveryOperationCallsItsJavaMethodOrAnswersItsDefault) {
    ASSERT_EQ(0, sdk()->initPlatform(kConfig));
    for (const Operation& op : kOperations) {
        // Both records are emptied per row, so that the call log and the log lines compared below
        // come from this operation alone.
        callImplVoid("reset");
        LogCapture::clear();
        EXPECT_EQ(op.after, op.run(sdk())) << op.name;
        EXPECT_EQ(op.javaCall, implCallLog()) << op.name;
        if (op.missingLine) {
            EXPECT_TRUE(logged(op.missingLine)) << op.name;
        } else {
            EXPECT_FALSE(anyLineContains("cann't find method info!")) << op.name;
        }
    }
    // The string call's line shows lengths only, outside debug mode.
    LogCapture::clear();
    sdk()->callStaticStringMethod("token", "session=abc");
    // The lengths are those of "session=abc" (11) and of the stub's "answer" (6). The method name
    // is logged in either mode.
    EXPECT_TRUE(logged("[JNI_CPlusPlusToJava::callStaticStringMethod] fucName=token, paramConfig=(11 bytes), "
                       "ret=(6 bytes)"));
    EXPECT_FALSE(anyLineContains("session=abc"));
    sdk()->setDebugMode(true);
    sdk()->callStaticStringMethod("token", "session=abc");
    EXPECT_TRUE(logged("[JNI_CPlusPlusToJava::callStaticStringMethod] fucName=token, paramConfig=session=abc, "
                       "ret=answer"));
}

TEST_F(SdkJvmTest, AJavaExceptionIsClearedAndGivesTheDefault) {
    ASSERT_EQ(0, sdk()->initPlatform(kConfig));
    // The rows show what a throw does to the result. fastLogin falls back to false and the string
    // call to an empty text, but checkVersion and initPlatform still return 0: the failure is
    // visible in the log and not in the status. A throw from JNI_sdkVersion replaces "3.2" with
    // "1.0" in the version.
    struct Case {
        const char* thrower;
        std::function<std::string()> run;
        const char* result;
        const char* line;
    } cases[] = {
        {"JNI_fastLogin", [&] { return str(sdk()->fastLogin()); }, "false",
         "[JNI_CPlusPlusToJava::fastLogin] Java exception: java.lang.IllegalStateException"},
        {"JNI_callStaticStringMethod", [&] { return sdk()->callStaticStringMethod("f", "p"); }, "",
         "[JNI_CPlusPlusToJava::callStaticStringMethod] Java exception: java.lang.IllegalStateException"},
        {"JNI_checkVersion", [&] { return str(sdk()->checkVersion()); }, "0",
         "[JNI_CPlusPlusToJava::checkVersion] Java exception"},
        {"JNI_sdkVersion",
         [&] {
             std::string result = str(sdk()->initPlatform(kConfig));
             return result + " " + sdk()->sdkVersion();
         },
         "0 comSdk_demo_1.0", "[JNI_CPlusPlusToJava::JNI_sdkVersion] Java exception"},
        {"JNI_initPlatform", [&] { return str(sdk()->initPlatform(kConfig)); }, "0",
         "[JNI_CPlusPlusToJava::initPlatform] Java exception"},
    };
    for (const Case& c : cases) {
        callImplVoid("reset");
        // The name is widened character by character, which is correct because the method names
        // are plain ASCII.
        setImplString("throwFrom", std::u16string(c.thrower, c.thrower + std::char_traits<char>::length(c.thrower)));
        LogCapture::clear();
        EXPECT_EQ(c.result, c.run()) << c.thrower;
        EXPECT_TRUE(logged(c.line)) << c.thrower;
        // The kit must have cleared the exception before returning; it shares this thread's
        // environment, so a leftover would be seen here.
        EXPECT_FALSE(g_env->ExceptionCheck()) << c.thrower;
        // The next call works as usual.
        setImplString("throwFrom", u"");
        // An unrelated call that has to reach Java shows that the kit is still usable after the
        // exception.
        EXPECT_TRUE(sdk()->hasForum()) << c.thrower;
    }
}

TEST_F(SdkJvmTest, EveryNativeCallbackRoutesToItsKeysHandler) {
    RecordingDelegate delegate;
    sdk()->setDelegate(&delegate);
    ASSERT_EQ(0, sdk()->initPlatform(kConfig));
    // Codes and messages differ from row to row, and one code is negative, so a result sent to the
    // wrong callback or a changed code cannot match by chance.
    struct Case {
        const char* method;
        const char* message;
        int code;
        const char* delivered;
    } cases[] = {
        {"onNativeInitResult", "i", 1, "onInit,7,1,i"},
        {"onNativeCheckVersionResult", "c", 2, "onCheckVersion,7,2,c"},
        {"onNativeLoginResult", "l", 3, "onLogin,7,3,l,normal"},
        {"onNativeFastLoginResult", "f", 4, "onLogin,7,4,f,fast"},
        {"onNativeLogoutResult", "o", 5, "onLogout,7,5,o"},
        {"onNativeBindResult", "b", 6, "onBind,7,6,b"},
        {"onNativeLoginPlatform", "p", -7, "onLoginPlatform,7,-7,p"},
        {"onExitGameResult", "e", 8, "onExitGame,7,8,e"},
    };
    for (const Case& c : cases) {
        delegate.log.clear();
        fireResult(c.method, c.message, c.code);
        EXPECT_EQ(c.delivered, delegate.log) << c.method;
    }
    delegate.log.clear();
    EXPECT_EQ("re:args", askNative("onNativeStaticStringMethod", "fn", "args"));
    noticeNative("vfn", "vargs");
    EXPECT_EQ("onCallStringMethod,7,fn,args|onCallVoidMethod,7,vfn,vargs", delegate.log);

    sdk()->setGameData("role", "knight");
    // A stored value wins over the default that Java passes; for a key that was not set, "level",
    // the default "none" comes back.
    EXPECT_EQ("knight", askNative("onNativeGetGameData", "role", "none"));
    EXPECT_EQ("none", askNative("onNativeGetGameData", "level", "none"));
    EXPECT_EQ("logo.png", askNative("onNativeGetConfigParam", "logo", "x"));
    // An element that is present but empty counts as absent: both "empty" and "absent" give the
    // default "x".
    EXPECT_EQ("x", askNative("onNativeGetConfigParam", "empty", "x"));
    EXPECT_EQ("x", askNative("onNativeGetConfigParam", "absent", "x"));
    sdk()->setDelegate(nullptr);
}

TEST_F(SdkJvmTest, ScriptsHearTheResultsAndAnswerStringCalls) {
    initWithScriptHandler();
    fireResult("onNativeInitResult", "ready", 0);
    // Both login results become onLogin in the script, with the fast flag as a last argument that
    // the script prints as "true" or "false".
    fireResult("onNativeFastLoginResult", "token-1", 2);
    fireResult("onNativeLogoutResult", "bye", 3);
    fireResult("onExitGameResult", "exit", 4);  // no script event for this one
    noticeNative("share", "{\"to\":\"x\"}");
    EXPECT_EQ("onInit,7,0,ready|onLogin,7,2,token-1,true|onLogout,7,3,bye|"
              "onCallVoidMethod,7,share,{\"to\":\"x\"}",
              events());

    // Replaces the script's table, so that the next comparison starts from an empty list while the
    // kit and its handler stay registered.
    host->run("events = {}");
    EXPECT_EQ("pong:42", askNative("onNativeStaticStringMethod", "ping", "42"));
    EXPECT_EQ("", askNative("onNativeStaticStringMethod", "number", "x"));  // a number is no answer
    EXPECT_EQ("", askNative("onNativeStaticStringMethod", "other", "y"));   // nil neither
    EXPECT_EQ("onCallStringMethod,7,ping,42|onCallStringMethod,7,number,x|onCallStringMethod,7,other,y", events());

    // A result that Java reports from inside the call reaches the script
    // before the call returns.
    host->run("events = {}");
    // Makes the stub call back into the natives while checkVersion is still on the stack. The kit
    // therefore has to cope with being re-entered, and the script has already run when the 0 is
    // returned.
    setImplBool("reportInline", true);
    EXPECT_EQ(0, sdk()->checkVersion());
    EXPECT_EQ("onCheckVersion,7,5,inline", events());
}

TEST_F(SdkJvmTest, GameDataAndConfigurationValues) {
    ASSERT_EQ(0, sdk()->initPlatform(kConfig));
    struct Case {
        const char* name;
        const char* expected;
    } params[] = {{"logo", "logo.png"}, {"empty", "dflt"}, {"missing", "dflt"}, {"appId", "1001"}};
    for (const auto& c : params) EXPECT_EQ(c.expected, sdk()->getConfigParam(c.name, "dflt")) << c.name;

    // Empty values and empty keys are not stored. The key is still unset at this point, so C++ and
    // Java both get their default.
    sdk()->setGameData("k", "");
    EXPECT_EQ("d", sdk()->getGameData("k", "d"));
    EXPECT_EQ("d", askNative("onNativeGetGameData", "k", "d"));
    sdk()->setGameData("", "v");
    EXPECT_EQ("d", sdk()->getGameData("", "d"));
    sdk()->setGameData("k", "v1");
    sdk()->setGameData("k", "");  // keeps what was stored
    EXPECT_EQ("v1", askNative("onNativeGetGameData", "k", "d"));
}

TEST_F(SdkJvmTest, TextsRoundTripThroughModifiedUtf8) {
    ASSERT_EQ(0, sdk()->initPlatform(kConfig));
    // The stub reports code points in hex, which avoids a second text conversion in the check. For
    // example F0 9F 98 80 is U+1F600, which Java holds as the pair D83D DE00 and reports as 1f600.
    // The byte FF becomes fffd. The first literal is split because "b" would otherwise be read as
    // part of the hex escape, and the NUL case needs an explicit length.
    struct Case {
        std::string text;
        const char* codePoints;  // what Java received
    } cases[] = {
        {"a\xF0\x9F\x98\x80" "b", "61 1f600 62"},    // beyond the basic plane: a surrogate pair in Java
        {"x\xFFy", "78 fffd 79"},                    // an invalid byte
        {std::string("n\0m", 3), "6e 0 6d"},         // an embedded NUL
        {"\xE2\x82\xAC", "20ac"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, sdk()->onGameEvent(c.text));
        EXPECT_EQ(c.codePoints, staticString(g_impl, "lastCodePoints"));
    }
    // And back: a Java answer with a supplementary character.
    setImplString("stringAnswer", u"\U0001F600!");
    // The two Java units of the pair must come back as one four-byte UTF-8 sequence, not as two
    // encoded surrogates of three bytes each.
    EXPECT_EQ("\xF0\x9F\x98\x80!", sdk()->callStaticStringMethod("f", "p"));
}

TEST_F(SdkJvmTest, ThousandsOfCallsLeaveNoLocalReferencesBehind) {
    // This thread never returns to Java, so a local reference the kit leaked
    // would live on and keep its object from being collected.
    initWithScriptHandler();
    // The tracked objects per round are two arguments and an answer for the string call, one
    // argument for the game event and two for the void call. openFloatWindow passes plain integers
    // and deviceUUID never reaches the stub, so both add none.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ("answer", sdk()->callStaticStringMethod("token", "param"));
        sdk()->onGameEvent("event");
        sdk()->callStaticVoidMethod("void", "param");
        sdk()->openFloatWindow(i, i);
        ASSERT_EQ("xxxxxx_default_xxxxxx", sdk()->deviceUUID());  // the lookup failure path
    }
    setImplString("throwFrom", u"JNI_callStaticStringMethod");
    for (int i = 0; i < 500; ++i) ASSERT_EQ("", sdk()->callStaticStringMethod("token", "param"));  // exceptions
    // throwFrom is still set, but it names the string call, which initPlatform does not make.
    ASSERT_EQ(0, sdk()->initPlatform(kConfig));
    // Six objects per round; one exception per throwing call; the version
    // answer and the three non-null texts of the initialisation.
    EXPECT_EQ(2000 * 6 + 500 + 4, implInt("trackedCount"));
    EXPECT_EQ(0, implInt("liveTracked"));
}

TEST_F(SdkJvmTest, TheLeakDetectorOfThisSuiteWorks) {
    // Without it, the test above would prove nothing: leak one answer on
    // purpose and see it survive the collection.
    jmethodID m = g_env->GetStaticMethodID(g_impl, "JNI_callStaticStringMethod",
                                           "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    // Both arguments are null and so add nothing to track; the answer is the one object expected
    // to be alive.
    jobject leaked = g_env->CallStaticObjectMethod(g_impl, m, nullptr, nullptr);
    expectNoPending("JNI_callStaticStringMethod");
    EXPECT_EQ(1, implInt("liveTracked"));
    g_env->DeleteLocalRef(leaked);
    EXPECT_EQ(0, implInt("liveTracked"));
}

TEST_F(SdkJvmTest, ResultsFromAnotherJavaThreadWaitForTheMainThread) {
    initWithScriptHandler();
    sdk()->setGameData("role", "knight");
    jmethodID fire = g_env->GetStaticMethodID(g_probe, "callBackFromThread", "(Ljava/lang/String;I)V");
    ASSERT_NE(nullptr, fire);
    jstring message = g_env->NewStringUTF("from-thread");
    // The values that the probe's thread stored are read right after this call, so it must not
    // return before that thread has made its callbacks.
    g_env->CallStaticVoidMethod(g_probe, fire, message, static_cast<jint>(3));
    expectNoPending("callBackFromThread");
    g_env->DeleteLocalRef(message);

    // The questions were answered on that thread; the string question could
    // not reach the script from there.
    EXPECT_EQ("knight", staticString(g_probe, "threadGameData"));
    EXPECT_EQ("logo.png", staticString(g_probe, "threadConfig"));
    // An empty text and not "<null>": the Java thread received a real string as its answer.
    EXPECT_EQ("", staticString(g_probe, "threadString"));
    EXPECT_TRUE(logged("[IComSdk] onNativeStaticStringMethod(ask) from another thread: answered with the empty text"));
    // The results wait for the next frame.
    EXPECT_EQ("", events());
    // One frame on the main thread delivers the queued results, in the order in which they were
    // made.
    host->step();
    EXPECT_EQ("onLogin,7,3,from-thread,false|onCallVoidMethod,7,fromThread,from-thread", events());
}

TEST_F(SdkJvmTest, ANativeThreadIsAttachedForTheCallOnly) {
    ASSERT_EQ(0, sdk()->initPlatform(kConfig));
    callImplVoid("reset");
    // Fetched here on the main thread, so the worker uses the interface directly and does not
    // touch the singleton.
    SdkKit::PlatformInterface* platform = sdk()->platformInterface();
    bool before = false, answer = false, after = false;
    std::thread worker([&] {
        JNIEnv* env = nullptr;
        // GetEnv only asks and does not attach, so it can show the state of the thread before and
        // after the call without changing it.
        before = g_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) == JNI_EDETACHED;
        answer = platform->fastLogin();
        after = g_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) == JNI_EDETACHED;
    });
    worker.join();
    // The worker only stores its findings in locals. After the join they can be read here without
    // a lock.
    EXPECT_TRUE(before);
    EXPECT_TRUE(answer);
    EXPECT_TRUE(after);
    EXPECT_EQ("JNI_fastLogin", implCallLog());
}
