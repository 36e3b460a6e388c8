// The script table views from Lua through the real host: rows leaving a
// vertical table (gap closing, new rows fading in, the move-over handler and
// what it answers, reloads and teardown during a move), and the handler-driven
// table view (data-source questions, taps and drags, scroll notices, the
// scroll indicator).
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "core/ui/LuaTableView.h"
#include "core/ui/TableViewVertical.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/script/LuaGlue.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// A running scene and a TableViewVertical `tv` of `rows` rows of 200×40 in a
// 200×200 view at (0, 0): the kind-1000 handler appends "type idx" to `told`,
// drops one row and answers the global `answer`.
const char* kVerticalMain = R"(
scene = CCScene:create()
CCDirector:sharedDirector():runWithScene(scene)
told = {}
taps = {}
rows = 5
rowHeight = 40
answer = nil
function makeTable()
    local t = TableViewVertical:create(CCSizeMake(200, 200))
    t:registerScriptHandler(function(v) return rows end, kNumberOfCellsInTableView)
    t:registerScriptHandler(function(v, i) return 200, rowHeight end, kTableCellSizeForIndex)
    t:registerScriptHandler(function(v, i) return v:dequeueCell() or CCTableViewCell:create() end,
                            kTableCellSizeAtIndex)
    t:registerScriptHandler(function(v, cell)
        told[#told + 1] = tolua.type(v) .. ' ' .. cell:getIdx()
        rows = rows - 1
        return answer
    end, TableViewVertical.kTableViewMoveOver or kTableViewMoveOver)
    t:registerScriptHandler(function(v, cell) taps[#taps + 1] = cell:getIdx() end, kTableCellTouched)
    return t
end
tv = makeTable()
scene:addChild(tv)
tv:reloadData()
)";

TableViewVertical* globalTable(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    auto* t = static_cast<TableViewVertical*>(toluaNativePointer(L, -1));
    lua_pop(L, 1);
    return t;
}

void tap(float x, float y) {
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->injectTouch(CCTOUCHBEGAN, 7, x, y);
    d->injectTouch(CCTOUCHENDED, 7, x, y);
}

TEST(TableViewVerticalTest, MovingOutTheLastRowEndsWithTheSlideAndTellsTheScriptOnce) {
    vorn_test::ScriptHost host({{"scripts/main.lua", kVerticalMain}});
    TableViewVertical* tv = globalTable(host.L(), "tv");
    ASSERT_NE(nullptr, tv);
    ASSERT_EQ("", host.run("moved = tv:cellAtIndex(4); tv:moveOutCell(moved, false)"));
    EXPECT_TRUE(tv->isCellMoving());
    EXPECT_FLOAT_EQ(0.4f, tv->getFollowDelay());  // a row at x 0: one row width takes the whole slide
    EXPECT_EQ("true", host.eval("moved:getParent() == scene"));
    // A second move and taps are ignored while the row slides.
    ASSERT_EQ("", host.run("tv:moveOutCell(tv:cellAtIndex(0), false)"));
    tap(100, 190);
    host.step(20);  // 0.33 s
    EXPECT_EQ("0", host.eval("#told"));
    EXPECT_LT(std::stof(host.eval("moved:getPositionX()")), -50.0f);
    host.step(10);
    EXPECT_EQ("1|TableViewVertical 4", host.eval("#told .. '|' .. told[1]"));
    EXPECT_FALSE(tv->isCellMoving());
    EXPECT_EQ("true 4", host.eval("tostring(tolua.isnull(moved)) .. ' ' .. tv:numberOfCells()"));  // released
    host.step(60);
    EXPECT_EQ("1", host.eval("#told"));
    EXPECT_EQ("0", host.eval("#taps"));
    tap(100, 190);  // touches work again
    EXPECT_EQ("1|0", host.eval("#taps .. '|' .. taps[1]"));
}

TEST(TableViewVerticalTest, RowsBelowRiseIntoTheGapAndRowsAboveBounce) {
    vorn_test::ScriptHost host({{"scripts/main.lua", kVerticalMain}});
    TableViewVertical* tv = globalTable(host.L(), "tv");
    // Top-down: row i sits at y = 200 − 40 (i + 1).
    ASSERT_EQ("", host.run("tv:moveOutCell(tv:cellAtIndex(1), false)"));
    host.step(24);  // the slide's follow-up starts at 0.4 s
    host.step(9);   // 0.55 s: row 2 has risen (0.13 s), row 3 is still rising (0.2 s)
    EXPECT_NEAR(80 + 40, tv->cellAtIndex(2)->getPositionY(), 10.5);
    float row3 = tv->cellAtIndex(3)->getPositionY();
    EXPECT_GT(row3, 40.0f);
    EXPECT_LT(row3, 80.0f);
    EXPECT_GE(tv->cellAtIndex(0)->getPositionY(), 160.0f);  // bouncing up from 160
    EXPECT_EQ("0", host.eval("#told"));
    host.step(12);  // 0.75 s: the move ended 0.28 s after the follow-up began
    EXPECT_EQ("1|TableViewVertical 1", host.eval("#told .. '|' .. told[1]"));
    EXPECT_FALSE(tv->isCellMoving());
    // The reload put the four remaining rows in their places, at the top of
    // the view.
    ASSERT_EQ(4u, tv->numberOfCells());
    EXPECT_FLOAT_EQ(40, tv->getContentOffset().y);
    for (unsigned int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(120 - 40.0f * i, tv->cellAtIndex(i)->getPositionY()) << i;
}

TEST(TableViewVerticalTest, TheMoveOverAnswerDecidesTheOffset) {
    // Rows of 100 in a 50-point view: the saved offset minus (rows − 1) × 100
    // stays inside the content.
    struct Case {
        const char* answer;
        float offset;
    } cases[] = {{"0", -200}, {"0.7", -200}, {"1", -250}, {"nil", -250}, {"'no'", -250}};
    for (const Case& c : cases) {
        vorn_test::ScriptHost host({{"scripts/main.lua", kVerticalMain}});
        ASSERT_EQ("", host.run(std::string("rows = 4; rowHeight = 100; answer = ") + c.answer + R"(
            tv:removeFromParentAndCleanup(true)
            tv = makeTable()
            tv:setViewSize(CCSizeMake(200, 50))
            scene:addChild(tv)
            tv:reloadData()
            tv:setContentOffset(ccp(0, 0))  -- the bottom: the last row
            tv:moveOutCell(tv:cellAtIndex(3), false)
        )"));
        host.step(40);
        EXPECT_EQ("1", host.eval("#told")) << c.answer;
        EXPECT_FLOAT_EQ(c.offset, globalTable(host.L(), "tv")->getContentOffset().y) << c.answer;
    }
}

TEST(TableViewVerticalTest, ANewRowFadesInAndTouchesWaitForIt) {
    vorn_test::ScriptHost host({{"scripts/main.lua", kVerticalMain}});
    TableViewVertical* tv = globalTable(host.L(), "tv");
    // The handler drops a row; the data source's rows shift up.
    ASSERT_EQ("", host.run("tv:moveOutCell(tv:cellAtIndex(2), true)"));
    host.step(25);
    EXPECT_EQ("1", host.eval("#told"));
    EXPECT_TRUE(tv->isCellMoving());
    host.step(30);  // half a second into the fade
    int opacity = tv->cellAtIndex(2)->getOpacity();
    EXPECT_GT(opacity, 90);
    EXPECT_LT(opacity, 170);
    // The offset went back to where it was (0): row 2 spans y 40 to 80.
    EXPECT_FLOAT_EQ(0, tv->getContentOffset().y);
    tap(100, 60);
    EXPECT_EQ("0", host.eval("#taps"));
    host.step(35);
    EXPECT_FALSE(tv->isCellMoving());
    EXPECT_EQ(255, tv->cellAtIndex(2)->getOpacity());
    tap(100, 60);
    EXPECT_EQ("1|2", host.eval("#taps .. '|' .. taps[1]"));

    // When the script removed the row at that index, the move ends at once.
    ASSERT_EQ("", host.run("rows = 3; tv:reloadData(); tv:moveOutCell(tv:cellAtIndex(2), true)"));
    host.step(25);
    EXPECT_EQ("2", host.eval("#told"));
    EXPECT_FALSE(tv->isCellMoving());
}

TEST(TableViewVerticalTest, ReloadsAndTeardownDuringAMoveNeverLeaveItHanging) {
    vorn_test::ScriptHost host({{"scripts/main.lua", kVerticalMain}});
    TableViewVertical* tv = globalTable(host.L(), "tv");
    // A reload mid-slide finishes the move at once.
    ASSERT_EQ("", host.run("moved = tv:cellAtIndex(1); tv:moveOutCell(moved, false)"));
    host.step(10);
    ASSERT_EQ("", host.run("tv:reloadData()"));
    EXPECT_EQ("1|true", host.eval("#told .. '|' .. tostring(tolua.isnull(moved))"));
    EXPECT_FALSE(tv->isCellMoving());
    host.step(60);
    EXPECT_EQ("1", host.eval("#told"));
    // The same during the fade of a new row.
    ASSERT_EQ("", host.run("tv:moveOutCell(tv:cellAtIndex(0), true)"));
    host.step(30);
    EXPECT_TRUE(tv->isCellMoving());
    ASSERT_EQ("", host.run("tv:reloadData()"));
    EXPECT_FALSE(tv->isCellMoving());
    // A size handler without an answer: rows of no size (all at one place,
    // the last one shown), and the move still ends (its follow-up starts
    // when the slide ends).
    ASSERT_EQ("", host.run(R"(
        tv:registerScriptHandler(function(v, i) end, kTableCellSizeForIndex)
        tv:reloadData()
        tv:moveOutCell(tv:cellAtIndex(2), false)
    )"));
    EXPECT_TRUE(tv->isCellMoving());
    EXPECT_FLOAT_EQ(0.4f, tv->getFollowDelay());
    host.step(60);
    EXPECT_EQ("3", host.eval("#told"));
    EXPECT_FALSE(tv->isCellMoving());
    // The view taken down mid-slide takes the row with it; nothing is told.
    ASSERT_EQ("", host.run(R"(
        tv:registerScriptHandler(function(v, i) return 200, 40 end, kTableCellSizeForIndex)
        tv:reloadData()
        moved = tv:cellAtIndex(0)
        tv:moveOutCell(moved, false)
        tv:removeFromParentAndCleanup(true)
        tv = nil
    )"));
    EXPECT_EQ("nil", host.eval("tostring(moved:getParent())"));  // taken down with the view
    host.step(60);
    EXPECT_EQ("true", host.eval("tostring(tolua.isnull(moved))"));  // and released
    EXPECT_EQ("3", host.eval("#told"));
}

TEST(TableViewVerticalTest, AHandlerThatRemovesTheViewAndRefusedMoves) {
    vorn_test::ScriptHost host({{"scripts/main.lua", kVerticalMain}});
    ASSERT_EQ("", host.run(R"(
        tv:registerScriptHandler(function(v, cell)
            told[#told + 1] = cell:getIdx()
            v:removeFromParentAndCleanup(true)
            return 0
        end, kTableViewMoveOver)
        tv:moveOutCell(tv:cellAtIndex(1), false)
    )"));
    host.step(60);
    EXPECT_EQ("1", host.eval("#told"));
    // No parent, a cell of another table, no cell: nothing moves.
    ASSERT_EQ("", host.run(R"(
        lone = makeTable()
        lone:reloadData()
        lone:moveOutCell(lone:cellAtIndex(0), false)
        other = makeTable()
        scene:addChild(other)
        other:reloadData()
        other:moveOutCell(lone:cellAtIndex(1), false)
        other:moveOutCell(nil, false)
    )"));
    EXPECT_FALSE(globalTable(host.L(), "lone")->isCellMoving());
    EXPECT_FALSE(globalTable(host.L(), "other")->isCellMoving());
}

// ---- LuaTableView

const char* kHandlerMain = R"(
scene = CCScene:create()
CCDirector:sharedDirector():runWithScene(scene)
events = {}
count = 10
function handler(event, view, a, b)
    if event == 'numberOfCells' then return count end
    if event == 'cellSize' then return CCSizeMake(200, 40) end
    if event == 'cellAtIndex' then return b or CCTableViewCell:create() end
    if event == 'scroll' then scrolls = (scrolls or 0) + 1 return end
    if event == 'cellTouched' or event == 'cellTouchEnded' or event == 'cellTouchBegan' then
        events[#events + 1] = event .. ' ' .. a:getIdx() .. ' ' .. tostring(b ~= nil)
        if closeOnTap and event == 'cellTouched' then view:removeFromParentAndCleanup(true) end
    end
end
ltv = LuaTableView:createWithHandler(LuaEventHandler:createAppHandler(handler), CCRectMake(0, 0, 200, 200))
ltv:setVerticalFillOrder(kCCTableViewFillTopDown)
ltv:reloadData()
scene:addChild(ltv)
)";

TEST(LuaTableViewTest, OneHandlerAnswersAndHearsTheTable) {
    vorn_test::ScriptHost host({{"scripts/main.lua", kHandlerMain}});
    EXPECT_EQ("10 400", host.eval("ltv:numberOfCells() .. ' ' .. ltv:getContainer():getContentSize().height"));
    host.step();
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    // A tap on row 0, then a drag that ends on a row.
    tap(100, 190);
    d->injectTouch(CCTOUCHBEGAN, 3, 100, 110);
    d->injectTouch(CCTOUCHMOVED, 3, 100, 125);
    d->injectTouch(CCTOUCHMOVED, 3, 100, 150);
    d->injectTouch(CCTOUCHENDED, 3, 100, 150);
    EXPECT_EQ("cellTouchBegan 0 true|cellTouched 0 true|cellTouchBegan 2 true|cellTouchEnded 1 true",
              host.eval("table.concat(events, '|')"));
    // Every scroll step with rows is told twice.
    ASSERT_EQ("", host.run("scrolls = 0; ltv:setContentOffset(ccp(0, -150))"));
    EXPECT_EQ("2", host.eval("scrolls"));
    ASSERT_EQ("", host.run("count = 0; ltv:reloadData(); scrolls = 0; ltv:setContentOffset(ccp(0, -10))"));
    EXPECT_EQ("1", host.eval("scrolls"));
    // A handler that closes the view on a tap.
    ASSERT_EQ("", host.run("count = 10; ltv:reloadData(); closeOnTap = true"));
    tap(100, 190);
    host.step(2);
    EXPECT_EQ("true", host.eval("tostring(tolua.isnull(ltv))"));
}

TEST(LuaTableViewTest, AHiddenViewStillLetsGoOfItsTouch) {
    vorn_test::ScriptHost host({{"scripts/main.lua", kHandlerMain}});
    host.step();
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->injectTouch(CCTOUCHBEGAN, 4, 100, 190);
    ASSERT_EQ("", host.run("ltv:setVisible(false)"));
    d->injectTouch(CCTOUCHENDED, 4, 100, 190);
    ASSERT_EQ("", host.run("ltv:setVisible(true); events = {}"));
    EXPECT_EQ("0 false", host.eval("ltv:getTouchCount() .. ' ' .. tostring(ltv:isDragging())"));
    tap(100, 150);
    EXPECT_EQ("cellTouchBegan 1 true|cellTouched 1 true", host.eval("table.concat(events, '|')"));
}

TEST(LuaTableViewTest, TheIndicatorFollowsTheContent) {
    vorn_test::ScriptHost host({{"scripts/main.lua", kHandlerMain}});
    ASSERT_EQ("", host.run(R"(
        bar = CCScale9Sprite:create()
        bar:setPreferredSize(CCSizeMake(6, 30))
        ltv:setScrollBar(bar)
    )"));
    host.step();  // the bar's only owner is now the view
    ASSERT_EQ("", host.run(R"(
        ltv:setScrollBar(bar)  -- the same bar again changes nothing
        track = CCScale9Sprite:create()
        track:setPreferredSize(CCSizeMake(10, 40))
        marker = CCNode:create()
        ltv:setScrollTrack(track)
        ltv:setScrollNode(marker)
        ltv:setScrollOffset(4)
        ltv:reloadData()
        r = {}
        r[#r + 1] = tostring(bar:isVisible()) .. ' ' .. tostring(bar:getParent() ~= nil)
        r[#r + 1] = bar:getPreferredSize().height   -- 200 / 400 × 200 − 2 × 5
        r[#r + 1] = bar:getPositionX() .. ',' .. bar:getPositionY()  -- 200 + 4 − (10 − 6) / 2; the top: 400 − 90 − 5
        r[#r + 1] = track:getPreferredSize().height .. ' ' .. track:getPositionX()
        ltv:setContentOffset(ccp(0, 0))  -- the end of the content
        r[#r + 1] = bar:getPositionY() .. ' ' .. marker:getPositionY() .. ' ' .. track:getPositionY()
        count = 3
        ltv:reloadData()
        r[#r + 1] = tostring(bar:isVisible()) .. ' ' .. tostring(track:isVisible())
    )"));
    EXPECT_EQ("true true|90|202,305|200 204|-5 200 0|false false", host.eval("table.concat(r, '|')"));
    // Bar visible by hand with content as long as the view: no division by
    // zero (the bar rests at its start: 200 − 90 − 5).
    ASSERT_EQ("", host.run("count = 5; ltv:reloadData(); bar:setVisible(true); ltv:setContentOffset(ccp(0, 0))"));
    EXPECT_EQ("105", host.eval("bar:getPositionY()"));
}

TEST(LuaTableViewTest, WithoutAHandlerTheTableIsEmpty) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    ASSERT_EQ("", host.run(R"(
        t = LuaTableView:createWithHandler(nil, CCRectMake(0, 0, 100, 100))
        scene:addChild(t)
        t:reloadData()
        r = t:numberOfCells()
    )"));
    EXPECT_EQ("0", host.eval("r"));
}

}  // namespace
