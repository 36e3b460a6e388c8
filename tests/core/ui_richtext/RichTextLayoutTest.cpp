// CCSRichText layout: the line budget and its edge cases, wrapping (ASCII,
// accented, CJK, long words, spaces at the wrap point, line breaks), faces
// and pictures inline, line heights with mixed sizes, prefix, header and
// bubble placement, the row limit with and without reloads, and the
// messages' node count over 10,000 appends.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "core/ui/CCSRichText.h"
#include "engine/gui/Label.h"
#include "engine/gui/Layout.h"
#include "engine/gui/TouchGroup.h"
#include "tests/core/ui_richtext/RichTextSupport.h"
#include "engine/gui/ImageView.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/engine/textures/TextureFixture.h"
#include "tests/support/TestSupport.h"

using namespace engine;
using vorn_test::richTextLastLines;
using vorn_test::richTextLines;

namespace {

// Gives the layout tests a rich text view that stands in a live scene.
class RichTextLayoutTest : public vorn_test::SceneFixture {
protected:
    // Builds a view 400 wide and 300 high; many expected positions below are worked out from these
    // two numbers. The budget is set after the font size, because setFontSize measures the letters
    // and can work out a budget of its own. A budget of 0 means lines do not wrap by length.
    CCSRichText* makeView(unsigned int budget = 10) {
        TouchGroup* group = TouchGroup::create();
        scene->addChild(group);
        CCSRichText* rt = CCSRichText::create(400, 300);
        rt->setPosition(CCPoint(480, 320));
        group->addWidget(rt);
        rt->setFontSize(20);
        rt->setMaxLineLength(budget);
        return rt;
    }
};

// The numbers fit a unit of one fifth of the letter width. A width of 20 makes a unit 4, so 400
// holds 100 units, or 50 at 50 percent. A picture 24 wide takes 24 / 4 = 6 units, and one more
// when the last argument is true.
TEST(RichTextBudgetTest, BudgetAndPictureUnitsStayDefinedForUnmeasuredFonts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(100u, CCSRichText::budgetFor(400, 20, 100));
    EXPECT_EQ(50u, CCSRichText::budgetFor(400, 20, 50));
    // A letter width of zero, below zero or NaN has no usable quotient, so the budget becomes 0,
    // which means no limit.
    EXPECT_EQ(0u, CCSRichText::budgetFor(400, 0, 100));
    EXPECT_EQ(0u, CCSRichText::budgetFor(400, -3, 100));
    EXPECT_EQ(0u, CCSRichText::budgetFor(400, nan, 100));
    EXPECT_EQ(0u, CCSRichText::budgetFor(nan, 20, 100));
    // Converting a float that is too large for the integer type is undefined in C++, so the result
    // has to stop at the type's limit.
    EXPECT_EQ(UINT_MAX, CCSRichText::budgetFor(1e30f, 1e-3f, 100));
    EXPECT_EQ(UINT_MAX, CCSRichText::budgetFor(inf, 20, 100));
    EXPECT_EQ(0u, CCSRichText::budgetFor(-400, 20, 100));
    EXPECT_EQ(7, CCSRichText::pictureUnits(24, 20, true));
    EXPECT_EQ(6, CCSRichText::pictureUnits(24, 20, false));
    // With no usable letter width the picture itself counts 0 units and the extra one remains.
    EXPECT_EQ(1, CCSRichText::pictureUnits(24, 0, true));
    EXPECT_EQ(0, CCSRichText::pictureUnits(24, 0, false));
    EXPECT_EQ(1, CCSRichText::pictureUnits(nan, 20, true));
    EXPECT_EQ(INT_MAX, CCSRichText::pictureUnits(1e30f, 1e-3f, false));
    // Picture units are signed, so a huge negative width stops at the lower limit, whereas the
    // unsigned budget gives 0 for a negative width.
    EXPECT_EQ(INT_MIN, CCSRichText::pictureUnits(-1e30f, 1e-3f, false));
}

TEST_F(RichTextLayoutTest, MeasuresTheLetterBoxWithTheLabelFont) {
    CCSRichText* rt = makeView();
    EXPECT_GT(rt->getLetterBox().width, 0);
    // Set before the font size so that the measuring below works out the budget from the full 400
    // of the view.
    rt->setWidthPercent(100);
    rt->setFontSize(20);  // re-measures
    EXPECT_EQ(CCSRichText::budgetFor(400, rt->getLetterBox().width, 100), rt->getMaxLineLength());
    rt->setFontSize(0);  // whatever the label measures, the budget follows the rule
    EXPECT_EQ(CCSRichText::budgetFor(400, rt->getLetterBox().width, 100), rt->getMaxLineLength());
    // Whatever budget a font size of 0 leads to, a message must still be accepted and laid out in
    // one piece.
    EXPECT_TRUE(rt->appendContent("still shown", 0xFFFFFF));
    rt->reloadData();
    EXPECT_EQ("still shown", richTextLastLines(rt));
    // A single-row view starts with a budget of 0, so it does not wrap by length.
    CCSRichText* row = CCSRichText::createSingleRow();
    EXPECT_EQ(0u, row->getMaxLineLength());
}

TEST_F(RichTextLayoutTest, WrapsAtTheBudget) {
    // In the expected text "/" parts lines and "|" parts elements of one line. The budget is 10:
    // an ASCII letter costs 1, an accented or CJK character 2. So five CJK characters fill a line,
    // and nine letters plus one of them make 11 and wrap. A space at the wrap point opens the next
    // line. A typed backslash-n breaks the line unless the text also holds a real line feed, and a
    // bracket that is not closed stays text.
    struct Case {
        const char* text;
        const char* lines;
    } cases[] = {
        {"abcdefghijkl", "abcdefghij/kl"},
        {"\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94", "一二三四五"},
        {"\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94\xe5\x85\xad", "一二三四五/六"},
        {"abcdefghi\xe4\xb8\x80", "abcdefghi/一"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "ééééé/é"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaa/aaaaaaaaaa/aaaaa"},
        {"abcdefghij klm", "abcdefghij/ klm"},
        {"ab\ncd", "ab/cd"},
        {"ab\\ncd", "ab/cd"},
        {"a\nb\\nc", "a/b\\nc"},
        {"x[smile]y", "x|[smile]|y"},
        {"[open", "[open"},
        {"ab\xe4", "ab\xe4"},  // a lead byte cut short by the end: one unit
    };
    for (const Case& c : cases) {
        CCSRichText* rt = makeView();
        ASSERT_TRUE(rt->appendContent(c.text, 0xFFFFFF));
        rt->reloadData();
        EXPECT_EQ(c.lines, richTextLastLines(rt)) << c.text;
        // Each case gets a fresh view, and the used one is removed so that they do not pile up in
        // the scene.
        rt->removeFromParentAndCleanup(true);
    }
}

TEST_F(RichTextLayoutTest, WrappedRunsGetTheirOwnUnderlineAndNoEmptyRuns) {
    CCSRichText* rt = makeView();
    ASSERT_TRUE(rt->appendXmlContent("<m><text value=\"abcdefghijkl\" underLine=\"true\"/></m>"));
    // The lines are already there after the append, without a reloadData.
    const CCS_RICH_TEXT_SEGMENT* s = rt->getSegments().back();
    ASSERT_EQ(2u, s->lines.size());
    const char* expected[] = {"__________", "__"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(1u, s->lines[i]->elements.size());
        auto* label = static_cast<Label*>(s->lines[i]->elements[0].node);
        // The underline is a child label of its run, one underscore per letter: 10 for the first
        // line and 2 for the rest.
        ASSERT_EQ(1u, label->getWidgetChildrenCount()) << i;
        EXPECT_STREQ(expected[i], static_cast<Label*>(label->getWidgetChildren()[0])->getStringValue()) << i;
    }
    // A second piece that does not fit: the new line starts without an
    // empty run at the end of the first.
    ASSERT_TRUE(rt->appendXmlContent("<m><text value=\"abcdefghi\"/><text value=\"\xe4\xb8\x80\"/></m>"));
    EXPECT_EQ("abcdefghi/一", richTextLastLines(rt));
}

TEST_F(RichTextLayoutTest, LinesTakeTheTallestElementAndPicturesCountTheirUnits) {
    CCSRichText* rt = makeView(0);
    rt->setParseFaceHandler(0);
    // The parse callback is a member pointer of CCObject, so the listener has to derive from it.
    // It ignores the name it is given and returns a panel 50 by 70, taller than the text beside
    // it.
    struct Faces : CCObject {
        Widget* face(const char*) {
            Layout* w = Layout::create();
            w->setSize(CCSize(50, 70));
            return w;
        }
    } faces;
    rt->setOnTextRichParseListener(&faces, static_cast<SEL_RichTextParse>(&Faces::face));
    ASSERT_TRUE(rt->appendContent("ab[f]cd", 0));
    rt->reloadData();
    const CCS_RICH_TEXT_SEGMENT* s = rt->getSegments().back();
    EXPECT_EQ("ab|#|cd", richTextLines(s));
    const CCS_RICH_TEXT_LINE* line = s->lines[0];
    EXPECT_FLOAT_EQ(70, line->rect.size.height);
    const float ab = line->elements[0].rect.size.width;
    // An element starts where the one before it ends, with the fraction cut off. The 8 is the left
    // margin: if "ab" were 21.6 wide, the face would stand at 29, not 29.6.
    EXPECT_FLOAT_EQ(std::trunc(8 + ab), line->elements[1].rect.origin.x);  // integer positions
    EXPECT_FLOAT_EQ(50, line->elements[1].rect.size.width);
    EXPECT_EQ(-1, line->elements[1].node->getTag());
    // With a budget, a face's units move it to the next line.
    CCSRichText* narrow = makeView(3);
    // The listener belongs to one view, so the second view needs it as well.
    narrow->setOnTextRichParseListener(&faces, static_cast<SEL_RichTextParse>(&Faces::face));
    ASSERT_TRUE(narrow->appendContent("ab[f]", 0));
    // "ab" uses 2 of the 3 units, so the face stays on the line only if it costs at most 1. That
    // depends on the measured font, so the expected text is worked out here and not fixed.
    EXPECT_EQ(CCSRichText::pictureUnits(50, narrow->getLetterBox().width, false) > 1 ? "ab/#" : "ab|#",
              richTextLastLines(narrow));
}

TEST_F(RichTextLayoutTest, OwnMessagesWithAHeaderAreRightAligned) {
    CCSRichText* rt = makeView(0);
    Layout* header = Layout::create();
    header->setSize(CCSize(40, 40));
    header->setAnchorPoint(CCPoint(0.5f, 0.5f));
    ASSERT_TRUE(rt->appendContent("mine", 0, 0, nullptr, header, true));
    rt->reloadData();
    const CCS_RICH_TEXT_SEGMENT* s = rt->getSegments().back();
    // The right edge of the layout: the view's width less a margin of 8, which is 392.
    const float right = 400 - 8;
    // The header is 40 wide and anchored at its centre, so its position is half its size in from
    // the edge: 392 - 20 = 372. Heights run downwards from 0, which gives -28 for the vertical
    // one.
    EXPECT_FLOAT_EQ(right - 20, header->getPositionX());  // at the right edge
    EXPECT_FLOAT_EQ(-8 - 20, header->getPositionY());
    const CCS_RICH_TEXT_LINE* line = s->lines[0];
    // The text ends to the left of the header with a gap of 33, at 392 - 40 - 33 = 319. One unit
    // of tolerance allows for positions cut to integers.
    EXPECT_NEAR(right - 40 - 33, line->rect.origin.x + line->rect.size.width, 1.0);
    EXPECT_FLOAT_EQ(right - s->rect.size.width, s->rect.origin.x);  // indent + width to the left
    // Another's message starts at the left margin, text after the header.
    Layout* other = Layout::create();
    other->setSize(CCSize(40, 40));
    ASSERT_TRUE(rt->appendContent("theirs", 0, 0, nullptr, other, false));
    rt->reloadData();
    const CCS_RICH_TEXT_SEGMENT* o = rt->getSegments().back();
    EXPECT_FLOAT_EQ(8, o->rect.origin.x);
    // The mirror image of the case above: margin, header and gap put the text at 8 + 40 + 33 = 81.
    EXPECT_FLOAT_EQ(8 + 40 + 33, o->lines[0]->rect.origin.x);
}

TEST_F(RichTextLayoutTest, APrefixLineIsRaisedAndNeverWraps) {
    CCSRichText* rt = makeView(4);
    rt->setVerticalSpacing(3);
    ASSERT_TRUE(rt->appendContent("body text", 0, 0, "a long sender name", nullptr, false));
    rt->reloadData();
    const CCS_RICH_TEXT_SEGMENT* s = rt->getSegments().back();
    ASSERT_NE(nullptr, s->prefixLine);
    // The prefix is the first entry of the line list itself, so the body starts at index 1.
    EXPECT_EQ(s->lines[0], s->prefixLine);
    // With a budget of 4 the body breaks into 4, 4 and 1 characters, while the 18 characters of
    // the prefix stay on one line.
    EXPECT_EQ("a long sender name/body/ tex/t", richTextLines(s));
    const float h = s->prefixLine->rect.size.height;
    // A line's origin is its lower edge. Without the raise it would lie at -8 - h; the prefix is
    // moved up by 10.
    EXPECT_FLOAT_EQ(-8 - h + 10, s->prefixLine->rect.origin.y);
    // The body is placed as if the prefix had not been raised, so the raise widens the gap between
    // them and does not shift the text.
    EXPECT_FLOAT_EQ(-8 - h - 3 - s->lines[1]->rect.size.height, s->lines[1]->rect.origin.y);
    // The content rect counts only the body.
    EXPECT_NEAR(s->lines[1]->rect.size.height * 3 + 3 * 2, s->contentRect.size.height, 0.01);
}

TEST_F(RichTextLayoutTest, MessagesOverTheRowLimitGoEvenWithoutAReload) {
    CCSRichText* rt = makeView();
    rt->setMaxRowCount(50);
    // Each message takes one row, so the 51st goes over the limit and pushes out "m0".
    for (int i = 0; i < 51; ++i) ASSERT_TRUE(rt->appendContent(("m" + std::to_string(i)).c_str(), 0));
    EXPECT_EQ(50u, rt->getCurLineCount());
    EXPECT_EQ("m1", richTextLines(rt->getSegments().front()));
    rt->reloadData();
    // The reload must not remove a further message after the append has already trimmed the list.
    EXPECT_EQ(50u, rt->getCurLineCount());
    EXPECT_EQ("m1", richTextLines(rt->getSegments().front()));
    const float y = rt->getSegments().back()->rect.origin.y;
    rt->reloadData();  // placed messages keep their places
    EXPECT_FLOAT_EQ(y, rt->getSegments().back()->rect.origin.y);
    rt->setMaxRowCount(0);  // ignored
    EXPECT_EQ(50u, rt->getMaxRowCount());
}

TEST_F(RichTextLayoutTest, TenThousandMessagesKeepAFixedNodeCount) {
    CCSRichText* rt = makeView(20);
    rt->setMaxRowCount(30);
    size_t nodes = 0;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(rt->appendContent("<m><text value=\"player: hello there, all of you\" tag=\"9\"/></m>", 0));
        // Reloading on every seventh message lets several appends and removals gather between two
        // layouts, as in a busy chat.
        if (i % 7 == 0) rt->reloadData();
        // 105 is a multiple of 7, so a reload has just run, and by then the limit of 30 has long
        // been passed. Later counts are likewise taken right after a reload.
        if (i == 105) nodes = rt->getContentWidget()->getChildrenCount();
        if (i > 105 && i % 7 == 0) {
            ASSERT_EQ(nodes, rt->getContentWidget()->getChildrenCount()) << i;
        }
    }
    // The last reload in the loop came at 9996, so three messages are still to be laid out before
    // the counts can be compared.
    rt->reloadData();
    EXPECT_EQ(30u, rt->getCurLineCount());
    EXPECT_EQ(nodes, rt->getContentWidget()->getChildrenCount());
    // There is more than one node per message, so the equal counts above were not taken from an
    // empty view.
    EXPECT_GT(nodes, 30u);
}

TEST_F(RichTextLayoutTest, ScrolledUpViewsStayWhereTheyAreUnlessTheyFollowTheBottom) {
    CCSRichText* rt = makeView(0);
    for (int i = 0; i < 20; ++i) rt->appendContent("line", 0);
    rt->reloadData();
    const float bottom = rt->getContentWidget()->getPositionY();
    rt->getContentWidget()->setPositionY(bottom - 200);  // scrolled up by 200
    rt->appendContent("new", 0);
    rt->reloadData();  // the default distance: back to the bottom
    // The content's lower edge has a negative height. Moving the container up by that amount and
    // by the margin of 8 brings the last message to the bottom: a lower edge at -500 would give
    // 508.
    const float newBottom = 8 - rt->getContentRect().origin.y;
    EXPECT_FLOAT_EQ(newBottom, rt->getContentWidget()->getPositionY());
    // The view now stands 200 from the bottom, more than this distance of 100, so new messages
    // must not pull it down.
    rt->setCheckMoveDist(100);
    rt->getContentWidget()->setPositionY(newBottom - 200);
    rt->appendContent("newer", 0);
    rt->reloadData();
    EXPECT_FLOAT_EQ(newBottom - 200, rt->getContentWidget()->getPositionY());
    rt->showTop();
    // The content's upper edge has to meet the top of the view: its height of 300 less 8 at either
    // end.
    EXPECT_FLOAT_EQ(300 - 16 - (rt->getContentRect().size.height - std::fabs(rt->getContentRect().origin.y)),
                    rt->getContentWidget()->getPositionY());
    // Zero percent is the bottom, not the top.
    rt->showPercent(0);
    EXPECT_FLOAT_EQ(8 - rt->getContentRect().origin.y, rt->getContentWidget()->getPositionY());
}

TEST_F(RichTextLayoutTest, BubblesAndImagesLoadOnlyThroughTheSearchPaths) {
    vorn_test::TempDir dir, outside;
    dir.write("chat/bubble.png", vorn_test::rgbaPng(80, 60));
    dir.write("chat/gem.png", vorn_test::rgbaPng(24, 16));
    const std::string secret = outside.write("secret.png", vorn_test::rgbaPng(8, 8));
    // Makes the bare names "bubble.png" and "gem.png" resolve. The folder of the secret picture is
    // deliberately not added.
    CCFileUtils::sharedFileUtils()->addSearchPath(dir.path() + "/chat/", true);
    CCSRichText* rt = makeView(0);
    rt->setBubble("bubble.png", nullptr);
    ASSERT_TRUE(rt->appendXmlContent("<m><text value=\"hi\"/><image path=\"gem.png\" scale=\"2\" tag=\"4\"/></m>",
                                     0, "sender", nullptr, false));
    ASSERT_TRUE(rt->appendXmlContent(("<m><image path=\"" + secret + "\"/><image path=\"../chat/gem.png\"/>"
                                      "<image path=\"gem.png\" scale=\"1e30\"/></m>").c_str()));
    rt->reloadData();
    const CCS_RICH_TEXT_SEGMENT* s = rt->getSegments()[0];
    EXPECT_EQ("sender/hi|#", richTextLines(s));
    const CCS_RICH_TEXT_ELEMENT& gem = s->lines[1]->elements[1];
    EXPECT_EQ(CCS_ATLAS_TYPE_SPRITE, gem.type);
    EXPECT_EQ(4, gem.node->getTag());
    EXPECT_FLOAT_EQ(48, gem.rect.size.width);
    // The picture is 16 high and scaled by 2, so the line is at least 32, or more if the text is
    // taller.
    EXPECT_FLOAT_EQ(std::max(32.0f, s->lines[1]->elements[0].rect.size.height), s->lines[1]->rect.size.height);
    ASSERT_NE(nullptr, s->bubble);
    EXPECT_EQ(rt->getContentWidget(), s->bubble->getParent());
    // A low order draws the bubble behind the text that shares its parent.
    EXPECT_EQ(-100, s->bubble->getZOrder());
    const float body = s->lines[1]->rect.size.height;
    // The bubble is 60 wider and 40 higher than the body. It is centred on the body across and
    // sits 10 above its centre, so the prefix does not count towards its size.
    EXPECT_FLOAT_EQ(s->contentRect.size.width + 60, s->bubble->getSize().width);
    EXPECT_FLOAT_EQ(body + 40, s->bubble->getSize().height);
    EXPECT_FLOAT_EQ(s->contentRect.origin.x + s->contentRect.size.width * 0.5f, s->bubble->getPositionX());
    EXPECT_FLOAT_EQ(s->contentRect.origin.y + s->contentRect.size.height * 0.5f + 10, s->bubble->getPositionY());
    rt->setShowBubble(false);
    EXPECT_FALSE(s->bubble->isVisible());
    // Outside files and climbing paths load nothing; the scale is bounded.
    const CCS_RICH_TEXT_SEGMENT* second = rt->getSegments()[1];
    // One element is left of the three pictures, the one found by its bare name.
    EXPECT_EQ("#", richTextLines(second));
    EXPECT_FLOAT_EQ(24 * kRichTextMaxScale, second->lines[0]->elements[0].rect.size.width);
    // The shared file utilities would carry the temporary folder into later tests.
    CCFileUtils::purgeFileUtils();
}

TEST_F(RichTextLayoutTest, ArmaturesPlayInlineAndSingleRowViewsTakeTheirContentSize) {
    CCFileUtils::sharedFileUtils()->addSearchPath(vorn_test::sourceDir() + "/examples/demo/res/", true);
    CCSRichText* rt = makeView(0);
    ASSERT_TRUE(rt->appendXmlContent("<m><text value=\"look\"/><armature config=\"armature/knight.json\" "
                                     "armatureName=\"knight\" animation=\"idle\" tag=\"6\" scale=\"0.5\"/>"
                                     "<armature config=\"armature/none.json\" armatureName=\"x\" animation=\"y\"/></m>"));
    rt->reloadData();
    const CCS_RICH_TEXT_SEGMENT* s = rt->getSegments().back();
    EXPECT_EQ("look|#", richTextLines(s));  // the missing file is skipped
    const CCS_RICH_TEXT_ELEMENT& knight = s->lines[0]->elements[1];
    EXPECT_EQ(CCS_ATLAS_TYPE_ARMATURE, knight.type);
    EXPECT_EQ(6, knight.node->getTag());
    // An armature is not a widget, so it is put into one: the wrapper carries the tag from the
    // message, and the armature inside has the tag 1000.
    auto* wrapper = static_cast<Widget*>(knight.node);
    ASSERT_EQ(1u, wrapper->getNodes().size());
    EXPECT_EQ(1000, wrapper->getNodes()[0]->getTag());
    EXPECT_GT(knight.rect.size.width, 0);

    CCSRichText* row = CCSRichText::createSingleRow();
    scene->addChild(row);
    row->setFontSize(20);
    ASSERT_TRUE(row->appendContent("one line that never wraps\nat all", 0));
    row->reloadData();
    EXPECT_EQ("one line that never wraps|at all", richTextLastLines(row));  // no line feeds in one row
    // The single-row view takes its size from its content plus the margin of 8 on both sides,
    // unlike the fixed 400 by 300 of the others.
    EXPECT_FLOAT_EQ(row->getContentRect().size.width + 16, row->getSize().width);
    EXPECT_FLOAT_EQ(row->getContentRect().size.height + 16, row->getSize().height);
    CCFileUtils::purgeFileUtils();
}

}  // namespace
