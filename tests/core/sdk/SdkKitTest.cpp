/*
 * Checks the SDK kit on a host with no Java VM, from its plain text helpers up to the whole ComSdk
 * object. The first tests are pure input and output: tag lookup in a configuration string, the
 * choice of the configuration file, and conversion between UTF-8 and Java's modified form. The
 * callback test registers member functions of a stub platform object under string keys, then calls
 * them through the map that Java results would arrive by. The last test runs ComSdk itself, where
 * the calls towards Java fall back to a default and log a line. The file utilities, the callback
 * map and ComSdk are shared by the whole process, so each test that changes one cleans up after
 * itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/sdk/ComSdk.h"
#include "core/sdk/JavaToCPlusPlusHandler.h"
#include "core/sdk/JniInterfaceHelper.h"
#include "core/sdk/PlatformConfig.h"
#include "core/sdk/PlatformInterface.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/support/TestSupport.h"

using engine::LogCapture;
using SdkKit::ComSdk;

// The kit without a Java VM (the headless host): the configuration reader,
// the text conversions, the callback map, and every operation answering its
// default.

TEST(PlatformConfigTest, TagsAreReadBetweenTheFirstOpeningAndClosingTags) {
    // One string holds every shape at once, so the lookups also show that a damaged tag does not
    // disturb the ones around it: "open" has no end, yet "nested" right behind it is still found.
    const std::string config =
        "<platformId>7</platformId><appId>1001</appId><logo></logo>"
        "<dup>first</dup><dup>second</dup><backwards></late>x<late>"
        "<open>no end<nested><a>1</a></nested><spaced> v </spaced>";
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"platformId", "7"}, {"appId", "1001"}, {"logo", ""},  {"dup", "first"},
        {"late", ""},                      // the closing tag comes first
        {"open", ""},                      // no closing tag
        {"missing", ""},  {"nested", "<a>1</a>"}, {"a", "1"}, {"spaced", " v "}, {"", ""},
    };
    // The lookup is a flat text search, not an XML parse: "a" is found although it sits inside
    // "nested", and the blanks around v are kept. An empty tag, a missing tag and an empty name
    // all give the same empty string, so a caller cannot tell them apart.
    for (const Case& c : cases) EXPECT_EQ(c.value, SdkKit::readConfigTag(config, c.name)) << c.name;
}

// Three copies of the same file name carry different ids, so the text that comes back tells which
// directory was used.
TEST(PlatformConfigTest, TheFileComesFromThePackagedResourcesOnly) {
    vorn_test::TempDir dir;
    dir.write("assets/platform.xml", "<platformId>3</platformId>");
    dir.write("writable/platform.xml", "<platformId>666</platformId>");
    dir.write("update/platform.xml", "<platformId>667</platformId>");
    engine::CCFileUtils* fu = engine::CCFileUtils::sharedFileUtils();
    fu->setResourceRoot(dir.path() + "/assets/");
    fu->setWritablePath(dir.path() + "/writable/");
    fu->addSearchPath(dir.path() + "/update/", true);

    std::string text;
    ASSERT_TRUE(readPlatformConfig("platform.xml", &text));
    EXPECT_EQ("<platformId>3</platformId>", text);  // not the updated or writable copy
    // The same string is passed again while it still holds the first file's text; the second read
    // replaces it and does not append.
    ASSERT_TRUE(readPlatformConfig(dir.path() + "/update/platform.xml", &text));
    EXPECT_EQ("<platformId>667</platformId>", text);  // an absolute path as it is
    // The string still holds 667 from the read before, so the next check shows that a failed read
    // clears it.
    EXPECT_FALSE(readPlatformConfig("absent.xml", &text));
    EXPECT_EQ("", text);
    EXPECT_FALSE(readPlatformConfig("", &text));
    // The roots set above point into dir, which goes away with this test, so the shared object is
    // dropped before another test can use it.
    engine::CCFileUtils::purgeFileUtils();
}

TEST(JniTextTest, ModifiedUtf8BothWays) {
    // Characters above U+FFFF are split into two surrogates of three bytes each. For U+1F600,
    // subtracting 0x10000 leaves 0xF600; its upper ten bits 0x3D give D83D, written ED A0 BD, and
    // its lower ten bits 0x200 give DE00, written ED B8 80.
    struct Case {
        std::string utf8;
        std::string modified;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},                       // 2 and 3 bytes pass
        {"\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80"},                        // U+1F600 as a surrogate pair
        {"\xF4\x8F\xBF\xBF", "\xED\xAF\xBF\xED\xBF\xBF"},                        // U+10FFFF
        {std::string("a\0b", 3), "a\xC0\x80" "b"},                               // NUL as two bytes
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.modified, JniInterfaceHelper::toModifiedUtf8(c.utf8));
        // The length is passed beside the pointer, so the input needs no terminator.
        EXPECT_EQ(c.utf8, JniInterfaceHelper::fromModifiedUtf8(c.modified.data(), c.modified.size()));
    }
    // Invalid input becomes U+FFFD, each bad byte once.
    const std::string fffd = "\xEF\xBF\xBD";
    // The number of replacements equals the number of rejected bytes, not of characters: the
    // truncated E2 82 gives two, the four bytes starting with F5 give four.
    struct Bad {
        std::string in;
        std::string toModified;
    } bad[] = {
        {"a\xFF" "b", "a" + fffd + "b"},
        {"\xC0\xAF", fffd + fffd},                      // overlong
        {"\xED\xA0\x80", fffd + fffd + fffd},           // a surrogate written as UTF-8
        {"\xE2\x82", fffd + fffd},                      // cut short
        {"\xF0\x9F\x98", fffd + fffd + fffd},
        {"\xF5\x80\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
    };
    for (const Bad& b : bad) EXPECT_EQ(b.toModified, JniInterfaceHelper::toModifiedUtf8(b.in)) << b.in;
    // From Java's side: a surrogate alone becomes U+FFFD.
    const std::string lone = "\xED\xA0\xBDx";
    // Here the three bytes of the lone surrogate become one replacement, while toModifiedUtf8
    // above gives three for such a sequence: surrogates are legal units on Java's side but plain
    // bad bytes in UTF-8.
    EXPECT_EQ(fffd + "x", JniInterfaceHelper::fromModifiedUtf8(lone.data(), lone.size()));
    const std::string lowAlone = "\xED\xB8\x80";
    EXPECT_EQ(fffd, JniInterfaceHelper::fromModifiedUtf8(lowAlone.data(), lowAlone.size()));
    // A null pointer gives an empty string even though the length says 4, so the pointer is
    // checked before the length is used.
    EXPECT_EQ("", JniInterfaceHelper::fromModifiedUtf8(nullptr, 4));
}

namespace {
// The smallest concrete PlatformInterface: the overrides do nothing or answer false or empty, and
// only the two extra members below are registered as callbacks.
class Probe : public SdkKit::PlatformInterface {
public:
    explicit Probe(int id) : PlatformInterface(id) {}
    void initPlatform(bool, const std::string&, const std::string&, const std::string&, const std::string&) override {}
    void checkVersion() override {}
    bool fastLogin() override { return false; }
    void showLogin() override {}
    void logout() override {}
    bool hasForum() override { return false; }
    void openForum() override {}
    bool hasPlatformCenter() override { return false; }
    void enterPlatformCenter() override {}
    bool hasCustomerService() override { return false; }
    void enterCustomerService() override {}
    std::string sdkVersion() override { return ""; }
    std::string deviceUUID() override { return ""; }
    std::string callStaticStringMethod(const std::string&, const std::string&) override { return ""; }
    void callStaticVoidMethod(const std::string&, const std::string&) override {}
    bool hasFloatWindow() override { return false; }
    void openFloatWindow(int, int) override {}
    void closeFloatWindow() override {}
    void onGameEvent(const std::string&) override {}
    void exitGame() override {}

    // Grows with every result call and is never cleared, so it shows both what ran and how often:
    // one call with 4 and "m" leaves "4:m;".
    std::string seen;
    void result(int code, const std::string& message) { seen += std::to_string(code) + ":" + message + ";"; }
    std::string question(const std::string& a, const std::string& b) { return a + "?" + b; }
};
}  // namespace

// A key belongs to the object it was last registered with, and removal goes by object, not by key.
TEST(JavaCallbackMapTest, KeysAreStoredReplacedAndDroppedWithTheirObject) {
    typedef SdkKit::JavaToCPlusPlusHandler J;
    typedef SdkKit::CallbackHandler H;
    Probe first(1), second(2);
    // The cast converts a Probe member pointer to the handler's own function type and fixes its
    // kind: a ResultFn takes a code and a message, a QuestionFn takes two strings and gives a
    // string back.
    J::registerJavaCallbackHandler("k.result", H(&first, static_cast<H::ResultFn>(&Probe::result)));
    J::registerJavaCallbackHandler("k.question", H(&first, static_cast<H::QuestionFn>(&Probe::question)));
    EXPECT_TRUE(J::excuteJavaCallback1("k.result", 4, "m"));
    EXPECT_EQ("4:m;", first.seen);
    std::string answer;
    EXPECT_TRUE(J::excuteJavaCallback2("k.question", "a", "b", &answer));
    EXPECT_EQ("a?b", answer);
    // The wrong kind, or no key: nothing runs.
    EXPECT_FALSE(J::excuteJavaCallback1("k.question", 1, "x"));
    // The arguments would suit a question, but the key holds a result function, so the kind stored
    // with the key decides and the call is refused.
    EXPECT_FALSE(J::excuteJavaCallback3("k.result", "a", "b"));
    EXPECT_FALSE(J::excuteJavaCallback1("k.none", 1, "x"));
    EXPECT_EQ("4:m;", first.seen);

    // Replaced by another object: removing the first object keeps it.
    J::registerJavaCallbackHandler("k.result", H(&second, static_cast<H::ResultFn>(&Probe::result)));
    // The first object still owns only "k.question", so that key goes, while "k.result" has passed
    // to the second object and must survive.
    J::unregisterCallbackHandlers(&first);
    EXPECT_FALSE(J::getCallbackHandler("k.question", nullptr));
    EXPECT_TRUE(J::excuteJavaCallback1("k.result", 5, "n"));
    EXPECT_EQ("5:n;", second.seen);
    // The map is reached through static calls and outlives this test, so the key must go before
    // the local object it points to.
    J::unregisterCallbackHandlers(&second);
    EXPECT_FALSE(J::getCallbackHandler("k.result", nullptr));
}

TEST(ComSdkWithoutVmTest, EveryJavaCallAnswersItsDefault) {
    // The defaults checked below depend on no VM being registered; with one, the calls could reach
    // real Java methods.
    ASSERT_EQ(nullptr, JniInterfaceHelper::getJavaVM());
    LogCapture::start();
    LogCapture::setEcho(false);
    ComSdk* sdk = ComSdk::sharedInstance();
    // Initialisation succeeds with 0 although its Java half is absent, and the id and name are
    // taken from the configuration text alone.
    ASSERT_EQ(0, sdk->initPlatform("<platformId>4</platformId><platformName>host</platformName>"));
    EXPECT_EQ(4, sdk->platformId());
    // The name in the middle is the platformName given above; only the trailing 1.0 stands in for
    // the answer Java would give.
    EXPECT_EQ("comSdk_host_1.0", sdk->sdkVersion());  // the Java version's default
    EXPECT_TRUE(LogCapture::contains("[JNI_CPlusPlusToJava::JNI_sdkVersion] cann't find method info!"));
    EXPECT_TRUE(LogCapture::contains("[JNI_CPlusPlusToJava::initPlatform] cann't find method info!"));
    EXPECT_EQ("xxxxxx_default_xxxxxx", sdk->deviceUUID());
    EXPECT_EQ("", sdk->callStaticStringMethod("f", "p"));
    EXPECT_FALSE(sdk->fastLogin());
    EXPECT_EQ(0, sdk->checkVersion());
    EXPECT_TRUE(LogCapture::contains("[JNI_CPlusPlusToJava::checkVersion] cann't find method info!"));
    EXPECT_TRUE(LogCapture::contains("[JNI_CPlusPlusToJava::fastLogin] cann't find method info!"));
    EXPECT_TRUE(LogCapture::contains("[JNI_CPlusPlusToJava::callStaticStringMethod] cann't find method info!"));
    // Purged while the log is still captured, and before the check below, which needs the
    // interface object to be gone.
    ComSdk::purgeInstance();
    // The purged kit's interface took its keys with it.
    EXPECT_FALSE(SdkKit::JavaToCPlusPlusHandler::getCallbackHandler("__Init__", nullptr));
    LogCapture::stop();
    LogCapture::setEcho(true);
}
