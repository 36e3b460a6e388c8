// The layout reader's own fast paths: the in-place parse (same answers as
// the copying parse, the unchanged bytes read again where the reason needs
// them), the one-pass table of a widget's options (first member of a name,
// unknown keys passed over, reads outside a build and in a nested build) and
// the class-name kinds.
#include <gtest/gtest.h>

#include <string>

#include <rapidjson/document.h>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/gui/Layout.h"
#include "engine/gui/Widget.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/guireader/GUIReader.h"
#include "engine/guireader/LayoutFileText.h"
#include "engine/guireader/LayoutOptions.h"
#include "engine/guireader/WidgetPropertiesReader0300.h"
#include "tests/engine/guireader/GUIReaderFixture.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// Gives depth opening brackets and then as many closing ones, so 3 gives "[[[]]]". The result is
// balanced, valid JSON, so when it is refused on its own the depth is the reason.
std::string inPlaceDeep(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The tree goes in as it is, without quoting, so it must itself be JSON text. A caller can append
// bytes behind the closing brace to test what follows a whole layout.
std::string inPlaceLayout(const std::string& tree) {
    return "{\"version\":\"1.0.0.0\",\"designWidth\":480,\"designHeight\":320,\"widgetTree\":" + tree + "}";
}

class InPlaceReaderTest : public vorn_test::GUIReaderFixture {};

// Builds, for a panel, another widget first (a reader nested in its own
// build, as a subclass may do), then the panel itself.
class InPlaceNestingReader : public WidgetPropertiesReader0300 {
public:
    const rapidjson::Value* inner = nullptr;
    Widget* innerWidget = nullptr;

protected:
    // Runs a whole second build from inside the first, before the outer widget exists. The base
    // class then gets the outer's own classname and options, which the nested build must have left
    // as they were.
    Widget* createWidgetForClass(const char* classname, const rapidjson::Value& options) override {
        if (inner && !innerWidget && kindOfClass(classname) == LayoutWidgetKind::kPanel) {
            // inner is cleared before the nested build because that build makes a panel too and so
            // comes back through this method while innerWidget is still null. With inner still
            // set, it would start the same build again without end.
            const rapidjson::Value* pending = inner;
            inner = nullptr;
            innerWidget = widgetFromJsonDictionary(*pending);
        }
        return WidgetPropertiesReader0300::createWidgetForClass(classname, options);
    }
};

}  // namespace

// Each text goes through both parsers. A success must give an equal document and a final refusal
// the same reason; a refusal that is not final is not compared, since the unchanged bytes then
// have to be read again for the reason.
TEST(LayoutInPlaceParseTest, AnswersAsTheCopyingParse) {
    struct Case {
        std::string text;
        bool exact;  // whether the in-place answer is final
    } cases[] = {
        {"{\"a\":1,\"b\":[true,null,-2.5e3,\"x\\\"[{\\u00e9\"],\"c\":{}}", true},
        {"{\"caf\xc3\xa9\":\"\xe4\xb8\xad \xf0\x9f\x98\x80\",\"n\":18446744073709551615}  \n", true},
        {"{\"a\":" + inPlaceDeep(kLayoutMaxJsonDepth - 1) + "}", true},
        {"{\"a\":" + inPlaceDeep(kLayoutMaxJsonDepth) + "}", true},
        {"[1,2]", true},
        {"\"text\"", true},
        {"", true},
        {"{\"a\":", false},
        {"{\"a\":\"\xff\"}", false},
        {"{\"a\":\"ok\",\"b\":\"\xe2\x82\"}", false},
        {"{\"a\":\"\xe2", false},
        {"{\"a longer key\":\"\xf0", false},
        {"{\"a longer key\":\"x\xe2\x82", false},
        {"{\"a\":[1 2]," + inPlaceDeep(kLayoutMaxJsonDepth + 5) + "}", false},
        {"{\"a\":\"\\x\"," + inPlaceDeep(kLayoutMaxJsonDepth + 5) + "}", false},
        {std::string("{\"a\":1}\0[[[", 11), false},
        {std::string("{\"a\":1}\0", 8) + inPlaceDeep(kLayoutMaxJsonDepth + 1), false},
    };
    for (const Case& c : cases) {
        const std::string label = c.text.substr(0, 24);
        rapidjson::Document copied;
        std::string copiedReason;
        bool copiedOk = parseLayoutJson(c.text.data(), c.text.size(), &copied, &copiedReason);

        // A fresh copy for the parse to write in. It is declared before the document and so
        // destroyed after it, which keeps any strings the document holds in that text readable.
        std::string text = c.text;
        rapidjson::Document inPlace;
        std::string reason;
        bool exact = false;
        bool ok = parseLayoutJsonInPlace(&text, &inPlace, &reason, &exact);
        // A success counts as final whatever the flag says, so a case marked false has to both
        // fail and leave exact false.
        EXPECT_EQ(c.exact, exact || ok) << label;
        if (ok) {
            ASSERT_TRUE(copiedOk) << label;
            EXPECT_TRUE(inPlace == copied) << label;
        } else if (exact) {
            EXPECT_FALSE(copiedOk) << label;
            EXPECT_EQ(copiedReason, reason) << label;
        }
    }
}

TEST_F(InPlaceReaderTest, ReasonsNeedingTheUnchangedTextAreTheCopyingParsesOnes) {
    // In the first two texts the depth is reported although a syntax error or a zero byte comes
    // before the brackets. The offsets count bytes from 0: in {"a":"ok","b":" the last quote is
    // byte 14, so the bad byte after it is 15.
    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    } cases[] = {
        {"errthendeep.json", "{\"a\":[1 2]," + inPlaceDeep(2000) + "}", "nesting deeper"},
        {"zerothendeep.json", std::string("{\"a\":1}\0", 8) + inPlaceDeep(2000), "nesting deeper"},
        {"badutf8.json", std::string("{\"a\":\"ok\",\"b\":\"\x80\"}"),
         "not valid JSON (Invalid encoding in string. at offset 15)"},
        {"badescape.json", "{\"a\":\"\\x\"}", "not valid JSON (Invalid escape character in string. at offset 6)"},
    };
    for (const Case& c : cases) {
        LogCapture::clear();
        EXPECT_EQ(nullptr, read(c.name, c.content)) << c.name;
        // One refusal line in all: reading the bytes a second time must not report the file twice.
        ASSERT_EQ(1, linesWith("not read")) << c.name;
        EXPECT_EQ(1, linesWith(c.name)) << c.name;
        EXPECT_EQ(1, linesWith(c.reason)) << c.name << ": " << LogCapture::lines().back().text;
    }
    // A zero byte after the layout ends it, as the copying parse reads it.
    LogCapture::clear();
    std::string tree = "{\"classname\":\"Panel\",\"options\":{\"name\":\"r\\u00e9\",\"tag\":4}}";
    // The length 4 is given because a plain literal would end at its first zero byte. The three
    // braces behind it would be a syntax error if they were read.
    Widget* root = read("zero.json", inPlaceLayout(tree) + std::string("\0{{{", 4));
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("r\xc3\xa9", root->getName());
    EXPECT_EQ(4, root->getTag());
    EXPECT_EQ(0, linesWith("not read"));
}

TEST_F(InPlaceReaderTest, OptionsTakeTheFirstMemberOfANameAndPassOverUnknownKeys) {
    // tagX begins like a known key and "" is an empty one; both must be passed over. Of the two
    // tags, 5 comes first and wins over 6, and the text "no" hides the later x of 7.
    std::string child =
        "{\"classname\":\"Panel\",\"options\":{\"tagX\":9,\"tag\":5,\"name\":\"c\",\"tag\":6,\"x\":\"no\","
        "\"x\":7,\"opacity\":100,\"colorR\":300,\"visible\":1,\"\":2}}";
    // The second panel sets nothing but its name, so a tag of 5 or an opacity of 100 left over
    // from the first would show in it.
    Widget* root = read("first.json", inPlaceLayout("{\"classname\":\"Panel\",\"options\":{\"name\":\"r\"},"
                                                   "\"children\":[" + child +
                                                   ",{\"classname\":\"Panel\",\"options\":{\"name\":\"d\"}}]}"));
    ASSERT_NE(nullptr, root);
    Widget* c = root->getChildByName("c");
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(5, c->getTag());
    // The first "x" is a text: missing, as FindMember's first member is.
    EXPECT_FLOAT_EQ(0.0f, c->getPosition().x);
    EXPECT_EQ(100, c->getOpacity());
    // 300 is held at the upper end of the range; cut down to a byte it would be 44.
    EXPECT_EQ(255, c->getColor().r);
    EXPECT_TRUE(c->isVisible());  // a number is no boolean
    // The next widget's table keeps nothing of this one's.
    Widget* d = root->getChildByName("d");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0, d->getTag());
    EXPECT_EQ(255, d->getOpacity());

    // The same readers outside a build look the keys up, with the same answers.
    rapidjson::Document doc;
    doc.Parse("{\"tag\":5,\"tag\":6,\"x\":\"no\",\"x\":7,\"opacity\":100,\"colorR\":300,\"name\":\"d\"}");
    WidgetPropertiesReader0300 reader;
    Layout* panel = Layout::create();
    reader.setPropsForLayoutFromJsonDictionary(panel, doc);
    EXPECT_EQ(5, panel->getTag());
    EXPECT_FLOAT_EQ(0.0f, panel->getPosition().x);
    EXPECT_EQ(100, panel->getOpacity());
    EXPECT_EQ(255, panel->getColor().r);
    EXPECT_STREQ("d", panel->getName());
    EXPECT_EQ(5, reader.optionInt(doc, kOpt_tag));
    EXPECT_FALSE(reader.optionIsNumber(doc, kOpt_x));
}

TEST_F(InPlaceReaderTest, ABuildNestedInAnotherLeavesTheOuterItsOwnOptions) {
    rapidjson::Document doc;
    doc.Parse(("{\"outer\":{\"classname\":\"Panel\",\"options\":{\"name\":\"outer\",\"tag\":1,\"x\":10}},"
               "\"inner\":{\"classname\":\"Panel\",\"options\":{\"name\":\"inner\",\"tag\":2,\"x\":20}}}"));
    ASSERT_TRUE(doc.IsObject());
    InPlaceNestingReader reader;
    reader.inner = &doc["inner"];
    // Both panels set the same three keys to different values, so an outer widget that read the
    // nested build's options would come out as "inner" with tag 2 and x 20.
    Widget* outer = reader.widgetFromJsonDictionary(doc["outer"]);
    ASSERT_NE(nullptr, outer);
    ASSERT_NE(nullptr, reader.innerWidget);
    EXPECT_STREQ("inner", reader.innerWidget->getName());
    EXPECT_EQ(2, reader.innerWidget->getTag());
    EXPECT_STREQ("outer", outer->getName());
    EXPECT_EQ(1, outer->getTag());
    EXPECT_FLOAT_EQ(10.0f, outer->getPosition().x);
}

TEST(LayoutOptionsTest, EveryKeyHasItsNumberAndEveryClassItsKind) {
    for (int k = 0; k < kLayoutOptionCount; ++k) {
        const char* name = layoutOptionName(static_cast<LayoutOption>(k));
        EXPECT_EQ(k, layoutOptionOf(name, std::string(name).size())) << name;
        // One letter more and one letter less must both miss, which catches a lookup that compares
        // just a prefix. It also means that no option may be another one plus an "s" or minus its
        // last letter: a key "tags" beside "tag" would fail here.
        std::string longer = std::string(name) + "s";
        EXPECT_EQ(-1, layoutOptionOf(longer.data(), longer.size())) << name;
        EXPECT_EQ(-1, layoutOptionOf(name, std::string(name).size() - 1)) << name;
    }
    EXPECT_EQ(-1, layoutOptionOf("", 0));
    EXPECT_EQ(-1, layoutOptionOf(nullptr, 0));
    // classname is a key of the widget itself, beside its options, so it has no option number.
    EXPECT_EQ(-1, layoutOptionOf("classname", 9));

    // Several names share a kind, such as Label and TextArea. Among the unknown ones are names
    // that differ from a real one by a letter, by case or by a trailing blank, so the whole name
    // has to match exactly.
    struct Case {
        const char* name;
        LayoutWidgetKind kind;
    } cases[] = {
        {"Button", LayoutWidgetKind::kButton},        {"TextButton", LayoutWidgetKind::kButton},
        {"CheckBox", LayoutWidgetKind::kCheckBox},    {"Label", LayoutWidgetKind::kLabel},
        {"TextArea", LayoutWidgetKind::kLabel},       {"LabelAtlas", LayoutWidgetKind::kLabelAtlas},
        {"LabelBMFont", LayoutWidgetKind::kLabelBMFont}, {"LoadingBar", LayoutWidgetKind::kLoadingBar},
        {"TextField", LayoutWidgetKind::kTextField},  {"ImageView", LayoutWidgetKind::kImageView},
        {"Panel", LayoutWidgetKind::kPanel},          {"Slider", LayoutWidgetKind::kSlider},
        {"ScrollView", LayoutWidgetKind::kScrollView}, {"DragPanel", LayoutWidgetKind::kScrollView},
        {"ListView", LayoutWidgetKind::kListView},    {"PageView", LayoutWidgetKind::kPageView},
        {"", LayoutWidgetKind::kUnknown},             {"L", LayoutWidgetKind::kUnknown},
        {"Labe", LayoutWidgetKind::kUnknown},         {"LabelX", LayoutWidgetKind::kUnknown},
        {"panel", LayoutWidgetKind::kUnknown},        {"Panel ", LayoutWidgetKind::kUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(c.kind, layoutWidgetKindOf(c.name)) << c.name;
    EXPECT_EQ(LayoutWidgetKind::kUnknown, layoutWidgetKindOf(nullptr));
}
