// CCSRichText from Lua through the real host: taps on links, faces, plain
// text and empty space with their kinds and tags, drags and inertia, touch
// targets that are deleted while the finger is down, click listeners and
// handlers that clear the view or remove it, and face handlers that answer
// something other than a free widget or re-enter the view.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "core/ui/CCSRichText.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/script/LuaGlue.h"
#include "tests/core/ui_richtext/RichTextSupport.h"
#include "tests/support/ScriptHost.h"

using namespace engine;
using vorn_test::richTextLastLines;

namespace {

// A 400×300 rich text `rt` (tag 77) centred at (480, 320) in a touch group:
// taps are appended to `taps` as "kind tag"; the face "smile" is a fresh
// 30×30 panel, any other face is the global `faceAnswer`.
const char* kRichTextMain = R"(
scene = CCScene:create()
CCDirector:sharedDirector():runWithScene(scene)
group = TouchGroup:create()
scene:addChild(group)
rt = CCSRichText:create(400, 300)
rt:setPosition(ccp(480, 320))
rt:setTag(77)
rt:setFontSize(20)
group:addWidget(rt)
taps = {}
onTap = nil
rt:setClickHandler(function(node, x, y, kind, tag)
    taps[#taps + 1] = kind .. ' ' .. tag .. ' ' .. node:getTag()
    if onTap then onTap(node) end
end)
faceAnswer = nil
rt:setParseFaceHandler(function(name)
    if name == 'smile' then
        local f = Layout:create()
        f:setSize(CCSizeMake(30, 30))
        return f
    end
    if type(faceAnswer) == 'function' then return faceAnswer() end
    return faceAnswer
end)
)";

CCSRichText* richTextGlobal(lua_State* L) {
    lua_getglobal(L, "rt");
    auto* rt = static_cast<CCSRichText*>(toluaNativePointer(L, -1));
    lua_pop(L, 1);
    return rt;
}

CCPoint richTextWorldCentre(CCSRichText* rt, const CCRect& r) {
    return rt->getContentWidget()->convertToWorldSpace(
        CCPoint(r.origin.x + r.size.width * 0.5f, r.origin.y + r.size.height * 0.5f));
}

void richTextTouch(CCTouchPhase phase, const CCPoint& p) {
    CCDirector::sharedDirector()->getTouchDispatcher()->injectTouch(phase, 3, p.x, p.y);
}

void richTextTap(const CCPoint& p) {
    richTextTouch(CCTOUCHBEGAN, p);
    richTextTouch(CCTOUCHENDED, p);
}

class RichTextTouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt = richTextGlobal(host.L());
        ASSERT_NE(nullptr, rt);
        ASSERT_EQ("", host.run(R"(
            rt:appendXmlContent('<m><text value="link" tag="7"/></m>')
            rt:appendContent('plain [smile] text', 16777215, 5, nil, nil, false)
            rt:reloadData()
        )"));
        const auto& segments = rt->getSegments();
        ASSERT_EQ(2u, segments.size());
        link = segments[0]->lines[0]->elements[0].rect;
        ASSERT_EQ(3u, segments[1]->lines[0]->elements.size());
        plain = segments[1]->lines[0]->elements[0].rect;
        face = segments[1]->lines[0]->elements[1].rect;
        other = segments[1]->lines[0]->elements[2].rect;
    }
    std::string taps() { return host.eval("table.concat(taps, ',')"); }

    vorn_test::ScriptHost host{{"scripts/main.lua", kRichTextMain}};
    CCSRichText* rt = nullptr;
    CCRect link, plain, face, other;
};

TEST_F(RichTextTouchTest, TapsReportTheElementKindAndTag) {
    richTextTap(richTextWorldCentre(rt, link));
    richTextTap(richTextWorldCentre(rt, face));
    richTextTap(richTextWorldCentre(rt, plain));
    richTextTap(CCPoint(480, 460));  // inside the widget, above the messages
    EXPECT_EQ("1 7 7,2 -1 -1,1 5 5,0 77 77", taps());
    richTextTap(CCPoint(480, 500));  // outside the widget
    EXPECT_EQ("1 7 7,2 -1 -1,1 5 5,0 77 77", taps());
    // A tag of 0 reports -1; a decimal colour is 0xRRGGBB.
    ASSERT_EQ("", host.run(R"(
        rt:appendXmlContent('<m><text value="zero" tag="0" color="16711680"/></m>')
        rt:reloadData()
    )"));
    const CCS_RICH_TEXT_ELEMENT& zero = rt->getSegments().back()->lines[0]->elements[0];
    const ccColor3B red = static_cast<Label*>(zero.node)->getColor();
    EXPECT_EQ(255, red.r);
    EXPECT_EQ(0, red.g + red.b);
    richTextTap(richTextWorldCentre(rt, zero.rect));
    EXPECT_EQ("1 7 7,2 -1 -1,1 5 5,0 77 77,1 -1 -1", taps());
}

TEST_F(RichTextTouchTest, AReleaseOverAnotherElementReportsNothing) {
    richTextTouch(CCTOUCHBEGAN, richTextWorldCentre(rt, plain));
    richTextTouch(CCTOUCHENDED, richTextWorldCentre(rt, other));
    EXPECT_EQ("", taps());
}

TEST_F(RichTextTouchTest, AMovedTouchStillTapsItsElementButDraggingTheViewDoesNot) {
    const CCPoint p = richTextWorldCentre(rt, link);
    richTextTouch(CCTOUCHBEGAN, p);
    richTextTouch(CCTOUCHMOVED, CCPoint(p.x + 1, p.y));
    richTextTouch(CCTOUCHENDED, CCPoint(p.x + 1, p.y));
    EXPECT_EQ("1 7 7", taps());
    richTextTouch(CCTOUCHBEGAN, CCPoint(480, 460));
    richTextTouch(CCTOUCHMOVED, CCPoint(480, 455));
    richTextTouch(CCTOUCHENDED, CCPoint(480, 455));
    EXPECT_EQ("1 7 7", taps());
}

TEST_F(RichTextTouchTest, DeletingTheTouchedMessageDropsTheTarget) {
    richTextTouch(CCTOUCHBEGAN, richTextWorldCentre(rt, link));
    ASSERT_NE(nullptr, rt->getTouchTarget());
    ASSERT_EQ("", host.run("rt:setMaxRowCount(2); rt:appendContent('one', 0); rt:appendContent('two', 0)"));
    EXPECT_EQ(nullptr, rt->getTouchTarget());
    ASSERT_EQ("", host.run("rt:reloadData()"));
    richTextTouch(CCTOUCHENDED, richTextWorldCentre(rt, link));
    EXPECT_EQ("", taps());
    // Clearing drops it too.
    richTextTouch(CCTOUCHBEGAN, richTextWorldCentre(rt, rt->getSegments()[0]->lines[0]->elements[0].rect));
    ASSERT_NE(nullptr, rt->getTouchTarget());
    ASSERT_EQ("", host.run("rt:clearRichElement()"));
    EXPECT_EQ(nullptr, rt->getTouchTarget());
    richTextTouch(CCTOUCHENDED, CCPoint(480, 200));
    EXPECT_EQ("", taps());
}

TEST_F(RichTextTouchTest, HandlersMayClearTheViewOrRemoveIt) {
    ASSERT_EQ("", host.run("onTap = function(node) rt:clearRichElement(); seen = node:getTag() end"));
    richTextTap(richTextWorldCentre(rt, link));
    EXPECT_EQ("1 7 7", taps());
    EXPECT_EQ("7", host.eval("seen"));
    EXPECT_EQ(0u, rt->getCurLineCount());
    // A native listener that clears the view before the script handler runs.
    ASSERT_EQ("", host.run(R"(
        onTap = nil
        rt:appendXmlContent('<m><text value="link" tag="8"/></m>')
        rt:reloadData()
    )"));
    host.step(1);  // the frame's end: only the view holds the new run
    struct Clearer : CCObject {
        CCSRichText* view = nullptr;
        void clicked(CCNode*, int, float, float, int) { view->clearRichElement(); }
    } clearer;
    clearer.view = rt;
    rt->setOnTextRichClickListener(&clearer, static_cast<SEL_RichTextClick>(&Clearer::clicked));
    richTextTap(richTextWorldCentre(rt, rt->getSegments()[0]->lines[0]->elements[0].rect));
    EXPECT_EQ("1 7 7,1 8 8", taps());
    rt->setOnTextRichClickListener(nullptr, nullptr);
    // A handler that removes the whole view.
    ASSERT_EQ("", host.run(R"(
        rt:appendXmlContent('<m><text value="bye" tag="9"/></m>')
        rt:reloadData()
        onTap = function() rt:removeFromParentAndCleanup(true) end
    )"));
    richTextTap(richTextWorldCentre(rt, rt->getSegments()[0]->lines[0]->elements[0].rect));
    EXPECT_EQ("1 7 7,1 8 8,1 9 9", taps());
    host.step(2);
    EXPECT_EQ("true", host.eval("tostring(tolua.isnull(rt))"));  // freed at the end of the frame
}

TEST_F(RichTextTouchTest, OnlyAFreeWidgetFromTheFaceHandlerIsAFace) {
    struct Case {
        const char* answer;
        const char* lines;
    } cases[] = {
        {"nil", "[x]"},
        {"42", "[x]"},
        {"'text'", "[x]"},
        {"CCNode:create()", "[x]"},
        {"(function() local w = Layout:create(); scene:addChild(w); return w end)()", "[x]"},
        {"Layout:create()", "#"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ("", host.run(std::string("faceAnswer = ") + c.answer + "; rt:appendContent('[x]', 0)"));
        EXPECT_EQ(c.lines, richTextLastLines(rt)) << c.answer;
    }
    // One cached widget for every face: the first use takes it.
    ASSERT_EQ("", host.run("cached = Layout:create(); faceAnswer = cached; rt:appendContent('[x][x]', 0)"));
    EXPECT_EQ("#|[x]", richTextLastLines(rt));
    // A handler that appends to or clears this view while it is asked.
    ASSERT_EQ("", host.run(R"(
        faceAnswer = function()
            okAppend = rt:appendContent('inner', 0)
            rt:appendXmlContent('<m><text value="inner"/></m>')
            rt:clearRichElement()
            rt:reloadData()
            return nil
        end
        before = rt:getCurLineCount()
        rt:appendContent('a[x]b', 0)
    )"));
    EXPECT_EQ("false", host.eval("tostring(okAppend)"));
    EXPECT_EQ(host.eval("before + 1 > 50 and 50 or before + 1"), host.eval("rt:getCurLineCount()"));
    EXPECT_EQ("a|[x]|b", richTextLastLines(rt));
}

TEST_F(RichTextTouchTest, ADragScrollsAndInertiaStopsInsideTheContent) {
    ASSERT_EQ("", host.run("for i = 1, 40 do rt:appendContent('row ' .. i, 0) end rt:reloadData()"));
    Widget* content = rt->getContentWidget();
    const float bottom = content->getPositionY();
    richTextTouch(CCTOUCHBEGAN, CCPoint(480, 300));
    host.step(1);
    richTextTouch(CCTOUCHMOVED, CCPoint(480, 290));
    host.step(1);
    richTextTouch(CCTOUCHMOVED, CCPoint(480, 270));
    EXPECT_FLOAT_EQ(bottom - 30, content->getPositionY());
    host.step(1);
    richTextTouch(CCTOUCHENDED, CCPoint(480, 260));
    EXPECT_TRUE(rt->isInertiaRunning());
    const float released = content->getPositionY();
    host.step(120);
    EXPECT_FALSE(rt->isInertiaRunning());
    EXPECT_LT(content->getPositionY(), released);
    EXPECT_LE(content->getPositionY(), 8 - rt->getContentRect().origin.y);
    EXPECT_EQ("", taps());
}

}  // namespace
