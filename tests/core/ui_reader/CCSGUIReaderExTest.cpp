// The game's layout reader: encrypted layouts under the game's key, the
// reader choice by version, the game's text field and loading bar, design
// sizes, atlases queued to the asynchronous loader, and malformed files.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/texture/AsyncLoaderHelper.h"
#include "core/ui/ActionManagerEx.h"
#include "core/ui/CCSGUIReaderEx.h"
#include "core/ui/CCSLoadingBar.h"
#include "core/ui/CCSTextFieldEx.h"
#include "core/util/FuncHelperUtil.h"
#include "core/util/UserDefaultType.h"
#include "engine/base/CCLog.h"
#include "engine/gui/Layout.h"
#include "engine/gui/ListView.h"
#include "engine/gui/UIHelper.h"
#include "engine/gui/Widget.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/guireader/LayoutFileText.h"
#include "engine/platform/CCXXTEA.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "tests/engine/textures/TextureFixture.h"

using namespace engine;

namespace {

// Seals the test layouts and is also given to the reader. The "enc_wrong_key" row further down
// seals with other text, so that this key must fail to open it.
const char* const kReaderKey = "vorn-ui-key";

// Adds to the texture fixture what the reader tests share: a cleanup of global state, an
// encryption helper and a short call to the reader.
class CCSGUIReaderExTest : public vorn_test::TextureFixture {
protected:
    // The encryption settings and the three shared objects are global and would outlive a test. A
    // key left set would make the next two-argument read look for a sealed file, and a reader left
    // alive would keep its recorded design sizes. The base teardown runs last.
    void TearDown() override {
        FuncHelperUtil::setEncryptConfig(Default_Json_Encrypt_Key, "");
        FuncHelperUtil::setEncryptConfig(Default_Json_Encrypt_Postfix, "");
        CCSGUIReaderEx::purgeCCSGUIReaderEx();
        ActionManagerEx::purgeActionManagerEx();
        DictionaryHelper::purgeDictionaryHelper();
        TextureFixture::TearDown();
    }
    static int linesWith(const std::string& text) {
        int n = 0;
        for (const LogLine& l : LogCapture::lines())
            if (l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    // The length goes along with the data, so zero bytes inside the text do not cut it short.
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a string.
    static std::string encrypted(const std::string& text, const char* key) {
        std::string out;
        EXPECT_TRUE(xxteaEncrypt(reinterpret_cast<const unsigned char*>(text.data()), text.size(), key, &out));
        return out;
    }
    // Calls the overload that takes key and suffix directly, so the result does not depend on the
    // FuncHelperUtil settings. With the defaults it is a plain synchronous read. An empty path
    // arrives as an empty C string, not as null.
    Widget* readEx(const std::string& path, const char* key = "", const char* suffix = "", bool async = false) {
        return CCSGUIReaderEx::shareReaderEx()->widgetFromJsonFile(path.c_str(), key, suffix, async);
    }
};

// An empty version leaves the "version" member out altogether, and designSize false leaves out
// both design members, so a test can tell a missing member from a bad one. The children are pasted
// in as they are: they must be finished JSON objects with commas between them, or empty for an
// empty array.
std::string exLayout(const std::string& version, const std::string& children, bool designSize = true) {
    std::string v = version.empty() ? "" : "\"version\":\"" + version + "\",";
    std::string d = designSize ? "\"designWidth\":480,\"designHeight\":320," : "";
    return "{" + v + d + "\"widgetTree\":{\"classname\":\"Panel\",\"options\":{\"name\":\"root\"},\"children\":[" +
           children + "]}}";
}

// The options follow the name directly and so must begin with a comma. exField("chat",
// ",\"text\":\"hi\"") gives {"classname":"TextField","options":{"name":"chat","text":"hi"}}.
std::string exField(const std::string& name, const std::string& options) {
    return "{\"classname\":\"TextField\",\"options\":{\"name\":\"" + name + "\"" + options + "}}";
}

}  // namespace

TEST_F(CCSGUIReaderExTest, EncryptedLayoutRoundTripWithTheGameKey) {
    FuncHelperUtil::setEncryptConfig(Default_Json_Encrypt_Key, kReaderKey);
    // The postfix is set without its dot; the reader joins it to the name, so "bag.json" is looked
    // up as "bag.json.jsc".
    FuncHelperUtil::setEncryptConfig(Default_Json_Encrypt_Postfix, "jsc");
    const std::string text = exLayout("1.0.0.0", exField("chat", ",\"text\":\"hi\""));
    // No plain "ui/bag.json" is written, so a root can come only from the sealed file.
    dir.write("ui/bag.json.jsc", encrypted(text, kReaderKey));
    std::string file = dir.path() + "/ui/bag.json";
    // This overload takes neither key nor suffix, which leaves the two settings above as their
    // source.
    Widget* root = CCSGUIReaderEx::shareReaderEx()->widgetFromJsonFile(file.c_str(), false);
    ASSERT_NE(nullptr, root);
    // The cast gives null if the reader built a text field of another class, so it checks the type
    // as well as the child's presence.
    CCSTextFieldEx* field = dynamic_cast<CCSTextFieldEx*>(root->getChildByName("chat"));
    ASSERT_NE(nullptr, field);
    EXPECT_EQ("hi", std::string(field->getStringValue()));
    // The recorded path is the layout's folder and keeps its closing slash.
    EXPECT_EQ(dir.path() + "/ui/", CCSGUIReaderEx::shareReaderEx()->getFilePath());
    // The design size is recorded under the name without the suffix.
    EXPECT_FLOAT_EQ(480.0f, CCSGUIReaderEx::shareReaderEx()->getFileDesignSize(file.c_str()).width);
}

TEST_F(CCSGUIReaderExTest, SpaceKeyOrEmptySuffixReadsThePlainFile) {
    const std::string plain = exLayout("1.0.0.0", exField("plain", ""));
    std::string file = dir.write("p.json", plain);
    // The sealed neighbour has a differently named child and is sealed with a single space, the
    // key of the first case. If the reader took that space for a real key, it would open this file
    // and "plain" would be missing.
    dir.write("p.json.jsc", encrypted(exLayout("1.0.0.0", exField("secret", "")), " "));
    // Each row must lead to the plain file: a key of one space, an empty suffix, a suffix that
    // begins with a space, an empty key and a null key. Encryption needs both a usable key and a
    // usable suffix.
    struct Case {
        const char* key;
        const char* suffix;
    } cases[] = {{" ", "jsc"}, {kReaderKey, ""}, {kReaderKey, " jsc"}, {"", "jsc"}, {nullptr, "jsc"}};
    for (const Case& c : cases) {
        Widget* root = readEx(file, c.key, c.suffix);
        ASSERT_NE(nullptr, root) << (c.key ? c.key : "null") << "/" << c.suffix;
        EXPECT_NE(nullptr, root->getChildByName("plain"));
    }
}

TEST_F(CCSGUIReaderExTest, VersionChoosesTheReader) {
    // The list view is the probe. The older reader leaves it out together with the item inside it,
    // but still builds the root and the text field beside it.
    const std::string list = "{\"classname\":\"ListView\",\"options\":{\"name\":\"list\"},\"children\":[{\"classname\":"
                             "\"Panel\",\"options\":{\"name\":\"item\"}}]}";
    struct Case {
        const char* version;
        bool list;
    } cases[] = {{"0.2.4.0", false}, {"0.2.5.0", true}, {"1.0.0.0", true}, {"", false}};
    for (const Case& c : cases) {
        std::string file = dir.write("v.json", exLayout(c.version, list + "," + exField("f", "")));
        Widget* root = readEx(file);
        ASSERT_NE(nullptr, root) << c.version;
        EXPECT_EQ(c.list, root->getChildByName("list") != nullptr) << c.version;
        // The item sits below the list, not directly below the root, so it takes a search through
        // the whole tree.
        EXPECT_EQ(c.list, UIHelper::seekWidgetByName(root, "item") != nullptr) << c.version;
        // Both readers make the game's text field.
        EXPECT_NE(nullptr, dynamic_cast<CCSTextFieldEx*>(root->getChildByName("f"))) << c.version;
    }
}

TEST_F(CCSGUIReaderExTest, TextFieldOptions) {
    // A width that is missing, zero, negative or not a number becomes 10, and a missing height
    // becomes 5. The length limit needs "maxLengthEnable" to be a real true and "maxLength" to be
    // positive; otherwise the field stays unlimited and reports INT_MAX, so a "maxLength" of 12
    // alone changes nothing.
    struct Case {
        const char* options;
        float width, height;
        bool limited;
        int maxLength;
    } cases[] = {
        {",\"width\":0,\"height\":30", 10, 30, false, INT_MAX},
        {",\"width\":-4", 10, 5, false, INT_MAX},
        {",\"width\":\"wide\",\"height\":40", 10, 40, false, INT_MAX},
        {",\"width\":200,\"height\":30,\"maxLength\":12", 200, 30, false, INT_MAX},
        {",\"maxLengthEnable\":true,\"maxLength\":12", 10, 5, true, 12},
        {",\"maxLengthEnable\":true", 10, 5, false, INT_MAX},
        {",\"maxLengthEnable\":true,\"maxLength\":-3", 10, 5, false, INT_MAX},
        {",\"maxLengthEnable\":\"yes\",\"maxLength\":12", 10, 5, false, INT_MAX},
    };
    for (const Case& c : cases) {
        std::string file = dir.write("tf.json", exLayout("1.0.0.0", exField("f", c.options)));
        Widget* root = readEx(file);
        ASSERT_NE(nullptr, root) << c.options;
        CCSTextFieldEx* field = dynamic_cast<CCSTextFieldEx*>(root->getChildByName("f"));
        ASSERT_NE(nullptr, field) << c.options;
        EXPECT_FLOAT_EQ(c.width, field->getSize().width) << c.options;
        EXPECT_FLOAT_EQ(c.height, field->getSize().height) << c.options;
        EXPECT_EQ(c.limited, field->isMaxLengthEnabled()) << c.options;
        EXPECT_EQ(c.maxLength, field->getMaxLength()) << c.options;
    }
    std::string file = dir.write(
        "tf2.json", exLayout("1.0.0.0", exField("f", ",\"placeHolder\":\"say\",\"text\":\"abc\",\"fontSize\":18,"
                                                     "\"passwordEnable\":true,\"passwordStyleText\":\"*\","
                                                     "\"opacity\":100")));
    Widget* root = readEx(file);
    ASSERT_NE(nullptr, root);
    CCSTextFieldEx* field = dynamic_cast<CCSTextFieldEx*>(root->getChildByName("f"));
    ASSERT_NE(nullptr, field);
    // The password style does not alter the stored text: the value read back is "abc", not the
    // mask characters.
    EXPECT_EQ("abc", std::string(field->getStringValue()));
    EXPECT_TRUE(field->isPasswordEnabled());
    EXPECT_EQ(100, field->getOpacity());
}

TEST_F(CCSGUIReaderExTest, LoadingBarIsTheGameBar) {
    std::string file = dir.write("lb.json", exLayout("0.2.4.0", "{\"classname\":\"LoadingBar\",\"options\":{\"name\":"
                                                                "\"bar\",\"percent\":40}}"));
    Widget* root = readEx(file);
    ASSERT_NE(nullptr, root);
    CCSLoadingBar* bar = dynamic_cast<CCSLoadingBar*>(root->getChildByName("bar"));
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(40, bar->getPercent());
}

TEST_F(CCSGUIReaderExTest, DesignSizeFallbackPrintsTheMessage) {
    std::string file = dir.write("nd.json", exLayout("1.0.0.0", "", false));
    // The message goes to standard output and not to the log, so it has to be captured here.
    testing::internal::CaptureStdout();
    Widget* root = readEx(file);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, root);
    EXPECT_NE(std::string::npos, out.find("Read design size error!"));
    // The root's options hold nothing but a name, so its size comes from the design size, here the
    // 960 by 640 fallback. The same fallback is recorded for the file.
    EXPECT_FLOAT_EQ(960.0f, root->getSize().width);
    EXPECT_FLOAT_EQ(640.0f, root->getSize().height);
    EXPECT_FLOAT_EQ(960.0f, CCSGUIReaderEx::shareReaderEx()->getFileDesignSize(file.c_str()).width);

    std::string sized = dir.write("sd.json", exLayout("1.0.0.0", ""));
    // A new capture may begin because the earlier one was ended by GetCapturedStdout; googletest
    // allows one at a time.
    testing::internal::CaptureStdout();
    root = readEx(sized);
    out = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(std::string::npos, out.find("Read design size error!"));
    EXPECT_FLOAT_EQ(480.0f, root->getSize().width);
}

TEST_F(CCSGUIReaderExTest, AtlasesAreQueuedToTheAsynchronousLoader) {
    dir.write("ui/atlas.png", vorn_test::rgbaPng(32, 32));
    dir.write("ui/atlas.plist", vorn_test::atlas2(vorn_test::frame2("icon.png", 0, 0, 16, 16)));
    // The number 7 in "textures" is not a file name. It must be passed over without failing the
    // read, which is why one atlas is expected below and not two.
    std::string file = dir.write("ui/a.json", "{\"version\":\"1.0.0.0\",\"designWidth\":480,\"designHeight\":320,"
                                              "\"textures\":[\"atlas.plist\",7],\"widgetTree\":{\"classname\":"
                                              "\"Panel\",\"options\":{}}}");
    AsyncLoaderHelper* loader = AsyncLoaderHelper::getInstance();
    // Turned off beforehand so that the check after the read can show that an asynchronous read
    // puts the earlier value back.
    loader->setAsyncMode(false);
    ASSERT_NE(nullptr, readEx(file, "", "", true));
    // The batch was closed: the atlas has left the collected list and loads.
    EXPECT_EQ(0u, loader->collectedSize());
    // The atlas may be waiting or already loading by now, so the two sizes are added together.
    EXPECT_EQ(1u, loader->loadingSize() + loader->loadListSize());
    EXPECT_FALSE(loader->getAsyncMode());  // the switch is restored
    // Nothing has let the loader finish yet, so the frame must not be in the cache. This also
    // makes the later synchronous check meaningful.
    EXPECT_EQ(nullptr, CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame("icon.png"));

    // Synchronous reads put the frames in the cache at once.
    ASSERT_NE(nullptr, readEx(file, "", "", false));
    EXPECT_NE(nullptr, CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame("icon.png"));
}

TEST_F(CCSGUIReaderExTest, MalformedLayoutsGiveNullAndOneLine) {
    const std::string good = exLayout("1.0.0.0", exField("f", ""));
    // A correctly sealed layout from which the cut rows are made. Dropping 4 bytes keeps whole
    // words and gets as far as decryption; dropping 3 already fails the length check.
    const std::string sealed = encrypted(good, kReaderKey);
    // A single word is refused like a broken length, as "enc_4" shows. "enc_zero_first" passes its
    // length 8 because a string built from the bare literal would end at the leading zero byte;
    // its two whole words get past the length check and fail later with "no text".
    struct Case {
        const char* name;
        std::string content;
        bool encrypt;
        const char* reason;
        // True where a sealed file fails before any JSON is parsed. "enc_not_json" decrypts
        // properly and fails in the parser, so it is false there.
        bool readError;  // "read json file[...] error!" on standard output
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), false, "not valid JSON", false},
        {"empty", "", false, "empty", false},
        {"array", "[]", false, "not a JSON object", false},
        {"tree_number", "{\"widgetTree\":5}", false, "no \"widgetTree\" object", false},
        {"root_number_class", "{\"widgetTree\":{\"classname\":5}}", false, "without a text \"classname\"", false},
        {"unknown_root", "{\"widgetTree\":{\"classname\":\"Gizmo\"}}", false, "[Gizmo]", false},
        {"too_deep", "{\"a\":" + std::string(3000, '[') + std::string(3000, ']') + "}", false, "nesting deeper", false},
        {"enc_empty", "", true, "empty file", true},
        {"enc_1", "a", true, "whole number of words", true},
        {"enc_2", "ab", true, "whole number of words", true},
        {"enc_3", "abc", true, "whole number of words", true},
        {"enc_4", "abcd", true, "whole number of words", true},
        {"enc_5", "abcde", true, "whole number of words", true},
        {"enc_6", "abcdef", true, "whole number of words", true},
        {"enc_7", "abcdefg", true, "whole number of words", true},
        {"plain_7", "{\"a\":1", false, "not valid JSON", false},
        {"enc_zero_first", std::string("\0bcdefgh", 8), true, "no text", true},
        {"enc_wrong_key", encrypted(good, "another key"), true, "decryption failed", true},
        {"enc_cut", sealed.substr(0, sealed.size() - 4), true, "decryption failed", true},
        {"enc_odd_cut", sealed.substr(0, sealed.size() - 3), true, "whole number of words", true},
        {"enc_not_json", encrypted("not json at all", kReaderKey), true, "not valid JSON", false},
    };
    for (const Case& c : cases) {
        std::string name = std::string(c.name) + ".json";
        std::string file = dir.path() + "/" + name;
        // A sealed case is stored under the suffixed name but is still requested by the plain one,
        // as the game does through its settings.
        dir.write(c.encrypt ? name + ".jsc" : name, c.content);
        // Cleared for each case so that the count below covers this read alone.
        LogCapture::clear();
        testing::internal::CaptureStdout();
        Widget* root = readEx(file, c.encrypt ? kReaderKey : "", c.encrypt ? "jsc" : "");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(nullptr, root) << c.name;
        // Must be an ASSERT: the next line takes the first log entry, which would not exist if
        // nothing had been logged.
        ASSERT_EQ(1u, LogCapture::lines().size()) << c.name;
        const std::string line = LogCapture::lines()[0].text;
        EXPECT_NE(std::string::npos, line.find(name)) << line;
        EXPECT_NE(std::string::npos, line.find(c.reason)) << line;
        // The printed path includes the suffix, since it names the file that was really opened.
        std::string printed = "read json file[" + file + (c.encrypt ? ".jsc" : "") + "] error!";
        EXPECT_EQ(c.readError, out.find(printed) != std::string::npos) << c.name << ": " << out;
    }
    // A file that is not there.
    testing::internal::CaptureStdout();
    // A missing file gives null and prints the same read error. The empty and the null path below
    // are checked for the null result alone.
    EXPECT_EQ(nullptr, readEx(dir.path() + "/none.json"));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("read json file["));
    EXPECT_EQ(nullptr, readEx(std::string(), "", ""));
    EXPECT_EQ(nullptr, CCSGUIReaderEx::shareReaderEx()->widgetFromJsonFile(nullptr, false));
}

TEST_F(CCSGUIReaderExTest, PurgeMakesANewReader) {
    CCSGUIReaderEx* a = CCSGUIReaderEx::shareReaderEx();
    std::string file = dir.write("d.json", exLayout("1.0.0.0", ""));
    ASSERT_NE(nullptr, readEx(file));
    EXPECT_FLOAT_EQ(480.0f, a->getFileDesignSize(file.c_str()).width);
    CCSGUIReaderEx::purgeCCSGUIReaderEx();
    // The pointer taken at the start belongs to the purged reader, so the shared one is fetched
    // again. It has no record of the file and answers with a width of 0, where the old one gave
    // 480.
    EXPECT_FLOAT_EQ(0.0f, CCSGUIReaderEx::shareReaderEx()->getFileDesignSize(file.c_str()).width);
}
