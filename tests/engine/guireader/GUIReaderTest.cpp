// The engine's layout reader: version choice, skipped kinds and subtrees,
// wrong value types, design sizes, depth bound, page-view children.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/CCArray.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/gui/Layout.h"
#include "engine/gui/ListView.h"
#include "engine/gui/PageView.h"
#include "engine/gui/Widget.h"
#include "engine/guireader/DictionaryHelper.h"
#include "engine/guireader/GUIReader.h"
#include "engine/guireader/LayoutFileText.h"
#include "engine/textures/CCSpriteFrameCache.h"
#include "tests/engine/guireader/GUIReaderFixture.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {

// Feeds small layouts to the engine's reader and checks which widgets come out and how many log
// lines are written. readerLayout and readerPanel put the JSON together, the fixture's read writes
// it to a file and loads it, and linesWith counts captured lines containing a text. Captured lines
// pile up within a test, so tests that count again for another file clear the log or first check
// that the count is still 0. The fixture's window of 960 by 640 is the fallback when a layout has
// no design size.
class GUIReaderTest : public vorn_test::GUIReaderFixture {};

// An empty version leaves the key out altogether, so "" stands for a file without a version. Text
// in extra is pasted in front of "widgetTree" and must end with its own comma.
std::string readerLayout(const std::string& version, const std::string& tree, const std::string& extra = "") {
    std::string v = version.empty() ? "" : "\"version\":\"" + version + "\",";
    return "{" + v + "\"designWidth\":480,\"designHeight\":320," + extra + "\"widgetTree\":" + tree + "}";
}

// Text in more follows the height directly, so it has to begin with a comma.
std::string readerPanel(const std::string& name, const std::string& children = "", const std::string& more = "") {
    return "{\"classname\":\"Panel\",\"options\":{\"name\":\"" + name + "\",\"width\":100,\"height\":50" + more +
           "},\"children\":[" + children + "]}";
}

// Builds from the inside out: with three levels, p2 is wrapped by p1 and that by p0, which makes
// p0 the root.
std::string readerNested(int levels) {
    std::string tree;
    for (int i = levels - 1; i >= 0; --i) tree = readerPanel("p" + std::to_string(i), tree);
    return tree;
}

// Counts widgets along the longest path, so a widget without children has depth 1. Children that
// are not widgets are passed over.
int readerTreeDepth(Widget* w) {
    int deepest = 0;
    for (CCNode* c : w->getChildren())
        if (Widget* child = dynamic_cast<Widget*>(c)) deepest = std::max(deepest, readerTreeDepth(child));
    return deepest + 1;
}

}  // namespace

TEST_F(GUIReaderTest, VersionChoosesTheReader) {
    const std::string list = "{\"classname\":\"ListView\",\"options\":{\"name\":\"list\"},\"children\":[" +
                             readerPanel("item") + "]}";
    struct Case {
        const char* version;
        bool listBuilt;
    } cases[] = {{"0.2.4.0", false}, {"0.2.5.0", true}, {"1.0.0.0", true}, {"", false}, {"0.2", false}, {"0.3", true}};
    for (const Case& c : cases) {
        // Without this the skip lines of earlier versions would be counted again below.
        LogCapture::clear();
        // The same file name is rewritten for each version, so the reader has to load the file
        // afresh each time.
        Widget* root = read("v.json", readerLayout(c.version, readerPanel("root", list)));
        ASSERT_NE(nullptr, root) << c.version;
        Widget* found = root->getChildByName("list");
        EXPECT_EQ(c.listBuilt, found != nullptr) << c.version;
        if (found) {
            EXPECT_NE(nullptr, dynamic_cast<ListView*>(found));
        } else {
            // The list's subtree is skipped, with one line naming the class.
            EXPECT_EQ(nullptr, root->getChildByName("item"));
            EXPECT_EQ(1, linesWith("[ListView]")) << c.version;
        }
    }
}

TEST_F(GUIReaderTest, UnknownClassesAreSkippedWithTheirChildren) {
    std::string odd = "{\"classname\":\"Sprocket\",\"options\":{\"name\":\"odd\"},\"children\":[" +
                      readerPanel("under") + "]}";
    std::string numbered = "{\"classname\":7,\"options\":{\"name\":\"num\"}}";
    // The good panel comes last, which shows that the reader goes on with the siblings after a
    // skipped widget.
    Widget* root = read("u.json", readerLayout("1.0.0.0", readerPanel("root", odd + "," + numbered + "," +
                                                                                     readerPanel("kept"))));
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(nullptr, root->getChildByName("odd"));
    EXPECT_EQ(nullptr, root->getChildByName("under"));
    EXPECT_EQ(nullptr, root->getChildByName("num"));
    EXPECT_NE(nullptr, root->getChildByName("kept"));
    EXPECT_EQ(1, linesWith("[Sprocket]"));
    EXPECT_EQ(1, linesWith("without a text \"classname\""));
}

TEST_F(GUIReaderTest, WrongTypesCountAsMissing) {
    // children as an object, options missing or a number, textures entries
    // that are not texts, a non-object child.
    std::string tree = "{\"classname\":\"Panel\",\"options\":{\"name\":\"root\",\"width\":\"wide\",\"height\":50,"
                       "\"tag\":\"7\",\"visible\":1,\"x\":true,\"scaleX\":null},\"children\":["
                       "{\"classname\":\"Panel\",\"children\":{\"a\":1}},"
                       "{\"classname\":\"Panel\",\"options\":5,\"children\":[3,\"x\",null]},"
                       "42]}";
    Widget* root = read("t.json", readerLayout("1.0.0.0", tree, "\"textures\":[1,null,{}],"));
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("root", std::string(root->getName()));
    // The tag was the text "7", which is not converted to a number.
    EXPECT_EQ(0, root->getTag());
    EXPECT_TRUE(root->isVisible());
    EXPECT_FLOAT_EQ(0.0f, root->getPosition().x);
    EXPECT_FLOAT_EQ(1.0f, root->getScaleX());
    // The two panels count although one has no options and the other has a number there. The bare
    // 42 in the list builds nothing.
    int widgets = 0;
    for (CCNode* c : root->getChildren())
        if (dynamic_cast<Widget*>(c)) ++widgets;
    EXPECT_EQ(2, widgets);
    // "width" of the wrong type: no size from the options, so the root gets
    // the design size.
    EXPECT_FLOAT_EQ(480.0f, root->getSize().width);
}

TEST_F(GUIReaderTest, DesignSizeIsRecordedPerFileWithTheWindowAsFallback) {
    std::string withSize = dir.write("a.json", readerLayout("1.0.0.0", readerPanel("r")));
    std::string noSize = dir.write("b.json", "{\"version\":\"1.0.0.0\",\"designWidth\":0,\"widgetTree\":"
                                             "{\"classname\":\"Panel\",\"options\":{}}}");
    GUIReader* reader = GUIReader::shareReader();
    ASSERT_NE(nullptr, reader->widgetFromJsonFile(withSize.c_str()));
    // Checked before the second read, so that the single line counted afterwards must come from
    // b.json.
    EXPECT_EQ(0, linesWith("no design size"));
    Widget* sized = reader->widgetFromJsonFile(noSize.c_str());
    ASSERT_NE(nullptr, sized);
    EXPECT_EQ(1, linesWith("no design size"));
    CCSize a = reader->getFileDesignSize(withSize.c_str()), b = reader->getFileDesignSize(noSize.c_str());
    EXPECT_FLOAT_EQ(480.0f, a.width);
    EXPECT_FLOAT_EQ(320.0f, a.height);
    // b.json has a width of 0 and no height at all, so both sides come from the window.
    EXPECT_FLOAT_EQ(960.0f, b.width);
    EXPECT_FLOAT_EQ(640.0f, b.height);
    // A root without a size of its own takes the design size.
    EXPECT_FLOAT_EQ(960.0f, sized->getSize().width);
    EXPECT_FLOAT_EQ(640.0f, sized->getSize().height);
    // The reader reports the folder of the layout with a slash at its end.
    EXPECT_EQ(dir.path() + "/", reader->getFilePath());
    GUIReader::purgeGUIReader();
    // Recorded sizes go away with the reader: the path that gave 480 before now gives 0.
    EXPECT_FLOAT_EQ(0.0f, GUIReader::shareReader()->getFileDesignSize(withSize.c_str()).width);
}

TEST_F(GUIReaderTest, DeepTreesAreCutAtTheWidgetBound) {
    // Each widget adds two levels of JSON, its object and its children array. The parser's own
    // nesting bound must leave room for these 40 extra widgets, or the file would be refused
    // outright instead of cut.
    Widget* root = read("deep.json", readerLayout("1.0.0.0", readerNested(kLayoutMaxWidgetDepth + 40)));
    ASSERT_NE(nullptr, root);
    // The root counts as the first level. What lies below the bound is dropped, while the widgets
    // above it are kept.
    EXPECT_EQ(kLayoutMaxWidgetDepth, readerTreeDepth(root));
    // One line covers the whole cut, not one for each lost level.
    EXPECT_EQ(1, linesWith("nested deeper than"));
    LogCapture::clear();
    // A tree of exactly the permitted depth is kept whole and logs nothing, which fixes the bound
    // as inclusive.
    root = read("fits.json", readerLayout("1.0.0.0", readerNested(kLayoutMaxWidgetDepth)));
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(kLayoutMaxWidgetDepth, readerTreeDepth(root));
    EXPECT_EQ(0, linesWith("nested deeper than"));
}

TEST_F(GUIReaderTest, PageViewTakesOnlyPanelsAsPages) {
    std::string image = "{\"classname\":\"ImageView\",\"options\":{\"name\":\"img\"}}";
    std::string pages = "{\"classname\":\"PageView\",\"options\":{\"name\":\"pages\",\"width\":100,\"height\":50},"
                        "\"children\":[" + readerPanel("page0") + "," + image + "," + readerPanel("page1") + "]}";
    Widget* root = read("pv.json", readerLayout("1.0.0.0", readerPanel("root", pages)));
    ASSERT_NE(nullptr, root);
    PageView* view = dynamic_cast<PageView*>(root->getChildByName("pages"));
    ASSERT_NE(nullptr, view);
    // The image stands between the two panels, so the count of 2 shows that it neither became a
    // page nor ended the list of pages.
    ASSERT_EQ(2u, view->getPages()->count());
    // It is still added to the view as an ordinary child.
    EXPECT_NE(nullptr, view->getChildByName("img"));
}

TEST_F(GUIReaderTest, UnreadableFilesGiveNullAndOneLine) {
    // Each file fails at a different step. The cut one keeps 30 characters and so ends inside the
    // key "designWidth"; the deep one is well-formed, and its 2000 nested arrays alone get it
    // refused.
    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    } cases[] = {
        {"empty.json", "", "empty"},
        {"cut.json", readerLayout("1.0.0.0", readerPanel("r")).substr(0, 30), "not valid JSON"},
        {"array.json", "[1,2,3]", "not a JSON object"},
        {"notree.json", "{\"version\":\"1.0.0.0\",\"designWidth\":4,\"designHeight\":4}", "no \"widgetTree\" object"},
        {"deepjson.json", "{\"a\":" + std::string(2000, '[') + std::string(2000, ']') + "}", "nesting deeper"},
    };
    for (const Case& c : cases) {
        LogCapture::clear();
        EXPECT_EQ(nullptr, read(c.name, c.content)) << c.name;
        // The name and the reason are counted separately below, and each must also appear in
        // exactly one line.
        ASSERT_EQ(1, linesWith("not read")) << c.name;
        EXPECT_EQ(1, linesWith(c.name)) << c.name;
        EXPECT_EQ(1, linesWith(c.reason)) << c.name;
    }
    LogCapture::clear();
    EXPECT_EQ(nullptr, GUIReader::shareReader()->widgetFromJsonFile((dir.path() + "/missing.json").c_str()));
    EXPECT_EQ(1, linesWith("cannot read"));
    EXPECT_EQ(nullptr, GUIReader::shareReader()->widgetFromJsonFile(nullptr));
}
