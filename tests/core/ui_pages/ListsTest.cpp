// Script lists from Lua through the real host: a placeholder panel replaced
// by the list wrapper, cells built from layouts through the create handler,
// binds reaching the update handler, clicks reaching the cell and then the
// list, scroll-to completions, and handlers that clear, rebuild or remove
// the list during their own events.
#include <gtest/gtest.h>

#include "engine/base/CCLog.h"

#include <lua.hpp>

#include <string>

#include "core/ui/CCSItemCellBase.h"
#include "core/ui/CCSListViewEx.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/script/LuaGlue.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// A screen with a 200×300 placeholder "list" at (100, 100).
const char* kListScreen = R"({
 "version": "0.3.0.0", "designWidth": 960, "designHeight": 640,
 "widgetTree": {"classname": "Panel", "options": {"name": "root", "width": 960, "height": 640},
  "children": [
   {"classname": "Panel", "options": {"name": "list", "x": 100, "y": 100, "width": 200, "height": 300, "tag": 9}}
  ]}
})";

// A cell: 200×64 with a label "name" and a button "del" at (150, 10) 40×40.
const char* kCellLayout = R"({
 "version": "0.3.0.0", "designWidth": 960, "designHeight": 640,
 "widgetTree": {"classname": "Panel", "options": {"name": "cell", "width": 200, "height": 64},
  "children": [
   {"classname": "Label", "options": {"name": "name", "text": "-", "x": 50, "y": 32}},
   {"classname": "Button", "options": {"name": "del", "x": 150, "y": 10, "width": 40, "height": 40,
     "touchAble": true, "ignoreSize": false, "anchorPointX": 0, "anchorPointY": 0}}
  ]}
})";

// Another cell file: 200×40 with a label "other".
const char* kOtherCellLayout = R"({
 "version": "0.3.0.0", "designWidth": 960, "designHeight": 640,
 "widgetTree": {"classname": "Panel", "options": {"name": "othercell", "width": 200, "height": 40},
  "children": [ {"classname": "Label", "options": {"name": "other", "text": "o", "x": 50, "y": 20}} ]}
})";

std::string listsMain() {
    // The prefix supplies the `scene` that newList adds its layer to. newList overwrites the
    // globals `layer` and `list` on each call, so a script that needs two lists has to copy the
    // first into another name. cellMaker logs each call, which is why many tests empty the log
    // before the part they check.
    return std::string(vorn_test::runningSceneMain()) + R"(
log = {}
function L(s) log[#log + 1] = s end
function newList(dir)
    layer = CCSNormalLayer:create('screen.json')
    scene:addChild(layer)
    list = CCSListViewEx:createWithPanel(layer:getPanelByName('list'), dir or 1)
    return list
end
function cellMaker(file)
    return function(l, i)
        L('create ' .. i)
        return CCSItemCellBase:create(file or 'cell.json')
    end
end
function binder(l, i, c)
    c:showTextWithLabel('name', 'row ' .. i)
end
)";
}

std::vector<vorn_test::ScriptHost::File> listsFiles() {
    return {{"scripts/main.lua", listsMain()},
            {"screen.json", kListScreen},
            {"cell.json", kCellLayout},
            {"other.json", kOtherCellLayout}};
}

void listTap(float x, float y) {
    // Press and release come at the same point with no frame between, so the list sees a click and
    // never a drag.
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->injectTouch(CCTOUCHBEGAN, 1, x, y);
    d->injectTouch(CCTOUCHENDED, 1, x, y);
}

CCSListViewEx* listGlobal(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    // The cast is not checked, so the global must hold a list. The pointer carries no reference
    // and is good only while something else keeps the list alive. The pop leaves the Lua stack as
    // it was.
    CCSListViewEx* t = static_cast<CCSListViewEx*>(toluaNativePointer(L, -1));
    lua_pop(L, 1);
    return t;
}

}  // namespace

TEST(ListViewExTest, BuildsOneCellPerLengthPlusASpareAndBinds) {
    vorn_test::ScriptHost host(listsFiles());
    // Setting the create handler builds at once. The first cell is asked for as index 0 and its
    // length decides how many more are needed; their numbers start at 0 again, which gives `create
    // 0` twice in the log. Binding comes later, with the data length.
    ASSERT_EQ("", host.run(R"(
        newList(1)
        r = {list:getName(), list:getTag(), list:getSize().height, layer:getRootWidget():getChildrenCount(),
             tostring(layer:getListViewByName('list') == list), tostring(layer:getListViewByName('root'))}
        list:setCreateCellHandler(cellMaker())
        list:setUpdateCellHandler(function(l, i, c) L('bind ' .. i .. ' ' .. c:getCellIndex()); binder(l, i, c) end)
        list:initChildWithDataLength(100)
    )"));
    // The child count of 1 shows that the list took the placeholder's place under the root, along
    // with its name, tag and size. The lookup by list name finds lists alone, so the root panel
    // gives nil.
    EXPECT_EQ("list|9|300|1|true|nil", host.eval("table.concat(r, '|')"));
    // 300 / 64: truncate(5.69) = 5, 300 mod 64 = 44 ≥ 5 adds 1, minus 1: 5 more cells.
    EXPECT_EQ("create 0|create 0|create 1|create 2|create 3|create 4|bind 0 0|bind 1 1|bind 2 2|bind 3 3|bind 4 4|bind 5 5",
              host.eval("table.concat(log, '|')"));
    CCSListViewEx* list = listGlobal(host.L(), "list");
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(6u, list->getItemWidgets().size());
    for (size_t p = 0; p < 6; ++p) {
        CCSItemCellBase* cell = dynamic_cast<CCSItemCellBase*>(list->getItemWidgets()[p]);
        ASSERT_NE(nullptr, cell);
        EXPECT_EQ(list, cell->parentList());
        EXPECT_FLOAT_EQ(0, cell->getPositionX());
        // The first row ends 5 units below the list's top of 300: it lies at 231, the next at 167,
        // and the sixth at -89, out of view.
        EXPECT_FLOAT_EQ(295 - (p + 1) * 64.0f, cell->getPositionY()) << p;
        EXPECT_NE(nullptr, cell->getContentWidget());
        EXPECT_EQ(10000, cell->getContentWidget()->getTag());
    }
    // Shows that the handler's text reached the cell's own label and not one shared between
    // clones.
    EXPECT_EQ("row 3", host.eval("list:getCellByIndex(3):getTextWithLabel('name')"));
}

TEST(ListViewExTest, CellCountsForListAndCellLengths) {
    vorn_test::ScriptHost host(listsFiles());
    struct Case {
        float listLength, cellLength;
        int cells;
    } cases[] = {
        {300, 64, 6},   // remainder 44
        {320, 64, 6},   // exact multiple: one more than fits
        {322, 64, 6},   // remainder 2 < 5
        {325, 64, 7},   // remainder 5
        {30, 64, 2},    // shorter than one cell: that one and the spare
        {300, 0, 1},    // a cell without length: that cell only
        {300, 0.5f, 1}, // below one unit
        {100000, 1, 257},  // clamped
    };
    for (const Case& c : cases) {
        char code[512];
        // The cell is made without a file and sized by hand, so its length can be set freely, down
        // to 0. The finished script has to fit the 512 bytes, as snprintf cuts off what is longer.
        std::snprintf(code, sizeof code, R"(
            newList(1)
            list:setSize(CCSizeMake(200, %g))
            calls = 0
            list:setCreateCellHandler(function(l, i)
                calls = calls + 1
                local cell = CCSItemCellBase:create()
                cell:setSize(CCSizeMake(200, %g))
                return cell
            end)
        )", c.listLength, c.cellLength);
        ASSERT_EQ("", host.run(code));
        CCSListViewEx* list = listGlobal(host.L(), "list");
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(static_cast<size_t>(c.cells), list->getItemWidgets().size()) << c.listLength << "/" << c.cellLength;
        // As many calls as cells: the one that is measured first is kept as a cell and not thrown
        // away.
        EXPECT_EQ(std::to_string(c.cells), host.eval("calls")) << c.listLength << "/" << c.cellLength;
    }
}

TEST(ListViewExTest, ACellAlreadyInUseEndsTheBuild) {
    vorn_test::ScriptHost host(listsFiles());
    // The first list accepts the cell once and stops at the second call, when it gets the same one
    // back: two calls, one cell. The second list is offered a cell that already hangs in a layer,
    // so it stops after one call and the cell stays where it was.
    ASSERT_EQ("", host.run(R"(
        newList(1)
        kept = nil
        list:setCreateCellHandler(function(l, i)
            L('create ' .. i)
            if not kept then kept = CCSItemCellBase:create('cell.json') end
            return kept   -- the same cell every time
        end)
        r = {#log}
        first = list
        log = {}
        loose = CCSItemCellBase:create('cell.json')
        layer:addChild(loose)
        firstLayer = layer
        second = newList(1)
        second:setCreateCellHandler(function(l, i) L('create ' .. i) return loose end)  -- has a parent
        r[#r + 1] = #log
        r[#r + 1] = tostring(loose:getParent() == firstLayer)
    )"));
    EXPECT_EQ("2|1|true", host.eval("table.concat(r, '|')"));
    CCSListViewEx* list = listGlobal(host.L(), "first");
    ASSERT_NE(nullptr, list);
    // The cell that was accepted before the build ended stays in the list.
    EXPECT_EQ(1u, list->getItemWidgets().size());
    EXPECT_EQ(0u, listGlobal(host.L(), "second")->getItemWidgets().size());
}

TEST(ListViewExTest, ACreateHandlerAnswerThatIsNoCellEndsTheBuildWithOneLine) {
    vorn_test::ScriptHost host(listsFiles());
    // A wrong Lua type, nothing, a number, and a native object of the wrong class: the last one
    // shows that being an engine object is not enough.
    const char* answers[] = {"return 'cell'", "return nil", "return 42", "return CCNode:create()"};
    for (const char* answer : answers) {
        // Started anew for each answer, so the count below covers one build.
        engine::LogCapture::start();
        ASSERT_EQ("", host.run(std::string("bad = newList(1)\nbad:setCreateCellHandler(function(l, i) ") + answer +
                               " end)"));
        EXPECT_EQ(0u, listGlobal(host.L(), "bad")->getItemWidgets().size()) << answer;
        int lines = 0;
        for (const engine::LogLine& l : engine::LogCapture::lines())
            if (l.text.find("the create handler gave no CCSItemCellBase for cell 0") != std::string::npos) ++lines;
        // Exactly one line proves that the build gives up at the first bad answer and does not ask
        // again for the remaining cells.
        EXPECT_EQ(1, lines) << answer;
        engine::LogCapture::stop();
    }
}

TEST(ListViewExTest, CellsOfAnotherLayoutReadTheirOwnFileDuringABuild) {
    vorn_test::ScriptHost host(listsFiles());
    // During a build, later cells of the same file are cloned from the first cell's content. The
    // cell from the other file is made in the middle of that and still has to load its own layout,
    // so it has the label `other`, no label `name`, and height 40 instead of 64. It is retained as
    // no list takes it over.
    ASSERT_EQ("", host.run(R"(
        newList(1)
        list:setCreateCellHandler(function(l, i)
            if i == 1 then
                other = CCSItemCellBase:create('other.json')
                other:retain()
            end
            return CCSItemCellBase:create('cell.json')
        end)
        r = {tostring(other:getLabelByName('other') ~= nil), tostring(other:getLabelByName('name')),
             other:getSize().height}
        other:release()
    )"));
    EXPECT_EQ("true|nil|40", host.eval("table.concat(r, '|')"));
    // The clone source belongs to the running build and has to be cleared at its end, or later
    // cells would go on copying this list's first one.
    EXPECT_EQ(nullptr, CCSItemCellBase::getCloneSource().widget);
}

TEST(ListViewExTest, ClicksReachTheCellThenTheList) {
    vorn_test::ScriptHost host(listsFiles());
    // The cell handlers are registered again on each bind, and the clicks report the index the
    // cell shows at that moment. The log is emptied after binding, so it holds just what the taps
    // cause.
    ASSERT_EQ("", host.run(R"(
        newList(1)
        list:setCreateCellHandler(cellMaker())
        list:setUpdateCellHandler(function(l, i, c)
            binder(l, i, c)
            c:registerCellClickEvent(function(cell, index) L('cell ' .. index) end)
            c:registerBtnClickEvent('del', function(b, cell) L('del ' .. cell:getCellIndex()) end)
        end)
        list:setClickCellHandler(function(l, i, c) L('list ' .. i .. ' ' .. c:getTextWithLabel('name')) end)
        list:setSelectCellHandler(function(l, a, b, c) L('select ' .. a .. ' ' .. b) return a > b end)
        list:initChildWithDataLength(20)
        log = {}
    )"));
    host.step();
    // Row 0 lies at y 100 + 231 .. 295 in the world; its button at x 250..290.
    listTap(150, 360);
    // The button covers x 250 to 290 and y 341 to 381 in the world, so this tap is inside it. It
    // logs the button alone: neither the cell nor the list hears of it.
    listTap(265, 345);
    EXPECT_EQ("cell 0|list 0 row 0|del 0", host.eval("table.concat(log, '|')"));
    // The handler answers a > b, so (2, 1) gives true and (1, 2) false. When the handler raises an
    // error the answer is false, while a cell in no list answers true and has the index -1.
    ASSERT_EQ("", host.run(R"(
        log = {}
        local c = list:getCellByIndex(1)
        r = {tostring(c:selectedCell(2, 1)), tostring(c:selectedCell(1, 2)), tostring(c:parentList() == list)}
        list:setSelectCellHandler(function() error('broken') end)
        r[#r + 1] = tostring(c:selectedCell(2, 1))
        local loose = CCSItemCellBase:create('cell.json')
        r[#r + 1] = tostring(loose:selectedCell(1, 2)) .. tostring(loose:getCellIndex())
    )"));
    EXPECT_EQ("true|false|true|false|true-1", host.eval("table.concat(r, '|')"));
}

TEST(ListViewExTest, HandlersThatClearOrRebuildDuringTheirOwnEvent) {
    vorn_test::ScriptHost host(listsFiles());
    // A cell's click handler that clears the list ("delete this mail"): the
    // list hears nothing of the click afterwards.
    ASSERT_EQ("", host.run(R"(
        newList(1)
        list:setCreateCellHandler(cellMaker())
        list:setUpdateCellHandler(function(l, i, c)
            c:registerCellClickEvent(function(cell, index) L('cell ' .. index); list:clearAllItem() end)
        end)
        list:setClickCellHandler(function(l, i, c) L('list ' .. i) end)
        list:initChildWithDataLength(20)
        log = {}
    )"));
    host.step();
    // Hits row 0, whose handler empties the list while the click is still being passed on. The log
    // must end with the cell's line, without one from the list.
    listTap(150, 360);
    host.step();
    EXPECT_EQ("cell 0", host.eval("table.concat(log, '|')"));
    EXPECT_EQ(0u, listGlobal(host.L(), "list")->getItemWidgets().size());
    // A create handler that clears the list: the clearing waits for the end
    // of the build. One that sets another create handler: stored, no new build.
    ASSERT_EQ("", host.run(R"(
        log = {}
        newList(1)
        list:setCreateCellHandler(function(l, i)
            L('a ' .. i)
            if i == 1 then l:clearAllItem() end
            return CCSItemCellBase:create('cell.json')
        end)
        first = list
        second = newList(1)
        second:setCreateCellHandler(function(l, i)
            L('b ' .. i)
            if i == 1 then l:setCreateCellHandler(function(l2, j) L('c ' .. j) return CCSItemCellBase:create('cell.json') end) end
            return CCSItemCellBase:create('cell.json')
        end)
    )"));
    // The first list still makes all six cells and is emptied afterwards, so clearing does not cut
    // the build short. In the second the new handler takes over from the next call on, at `c 2`,
    // and the count does not begin again.
    EXPECT_EQ("a 0|a 0|a 1|a 2|a 3|a 4|b 0|b 0|b 1|c 2|c 3|c 4", host.eval("table.concat(log, '|')"));
    EXPECT_EQ(0u, listGlobal(host.L(), "first")->getItemWidgets().size());
    EXPECT_EQ(6u, listGlobal(host.L(), "second")->getItemWidgets().size());
}

TEST(ListViewExTest, HandlersThatRemoveTheListDuringTheirOwnEvent) {
    vorn_test::ScriptHost host(listsFiles());
    host.step();
    // The layer, and the list with it, is removed during the build, and setting `layer` to nil
    // drops the script's own hold on it. There is no result to compare here; the build has to run
    // to its end without touching a destroyed list.
    ASSERT_EQ("", host.run(R"(
        newList(1)
        list:setCreateCellHandler(function(l, i)
            L('create ' .. i)
            if i == 2 then layer:removeFromParentAndCleanup(true); layer = nil end
            return CCSItemCellBase:create('cell.json')
        end)
    )"));
    // Lets pending releases take effect before the next list is made.
    host.step(2);
    ASSERT_EQ("", host.run(R"(
        log = {}
        newList(1)
        list:setCreateCellHandler(cellMaker())
        list:setUpdateCellHandler(function(l, i, c)
            L('bind ' .. i)
            if i == 2 then l:removeFromParentAndCleanup(true) end
        end)
        list:initChildWithDataLength(50)
    )"));
    host.step(2);
    // Six create lines fill the start of the log, so the text is read from entry 7. Rows 3 to 5
    // are still bound after the list was removed at row 2: the pass is completed, not broken off.
    EXPECT_EQ("bind 0|bind 1|bind 2|bind 3|bind 4|bind 5",
              host.eval("table.concat(log, '|', 7)"));
}

TEST(ListViewExTest, ScrollToCompletionsAndScrollEvents) {
    vorn_test::ScriptHost host(listsFiles());
    // Three rows of 64 are 192 units, less than the 300 of the view. Such a list cannot scroll and
    // the completion is not called, hence the 0. With 100 rows index 500 is limited to 99, and the
    // completion gets the index that was reached, not the one asked for. A time of 0 makes the
    // calls happen before the next script line.
    ASSERT_EQ("", host.run(R"(
        newList(1)
        list:setCreateCellHandler(cellMaker())
        list:setUpdateCellHandler(binder)
        list:initChildWithDataLength(3)  -- not long enough to scroll
        log = {}
        list:scrollToBottomRightCellIndex(2, 0, 0, function(l, i, top) L('short ' .. i) end)
        r = {#log}
        list:initChildWithDataLength(100)
        list:setScrollEventHandler(function(l, kind, s, e) if kind == CCS_SCROLLVIEW_EVENT_SCROLLING then scrolls = (scrolls or 0) + 1 end end)
        list:scrollToBottomRightCellIndex(500, 0, 0, function(l, i, top) L('bottom ' .. i .. ' ' .. tostring(top)) end)
        r[#r + 1] = table.concat(log, '|')
        r[#r + 1] = list:getShowEnd()
        list:scrollToTopLeftCellIndex(10, 0, 0, function(l, i, top) L('top ' .. i .. ' ' .. tostring(top)) end)
        r[#r + 1] = table.concat(log, '|')
        r[#r + 1] = tostring(scrolls > 0)
    )"));
    EXPECT_EQ("0|bottom 99 false|99|bottom 99 false|top 10 true|true", host.eval("table.concat(r, '|')"));
}

TEST(ListViewExTest, CellRegistrationsAndTheLayerListEvent) {
    vorn_test::ScriptHost host(listsFiles());
    // No update handler is set, so the two binds reach just the layer, as kind 0 with the row
    // index. For the widgets, a registration succeeds only if the name exists and has the right
    // type: `del` is a button, so it is refused as a checkbox and not found as a label.
    ASSERT_EQ("", host.run(R"(
        newList(1)
        layer:registerListViewEvent('list', function(l, kind, index) L('layer ' .. kind .. ' ' .. index) end)
        list:setCreateCellHandler(cellMaker())
        list:initChildWithDataLength(2)
        r = {table.concat(log, '|', 7)}
        local c = list:getCellByIndex(0)
        r[#r + 1] = tostring(c:registerBtnClickEvent('del', function() L('first') end))
        r[#r + 1] = tostring(c:registerBtnClickEvent('del', function() L('second') end))
        r[#r + 1] = tostring(c:registerBtnClickEvent('missing', function() end))
        r[#r + 1] = tostring(c:registerCheckboxEvent('del', function() end))
        r[#r + 1] = tostring(c:getButtonByName('del') ~= nil) .. tostring(c:getLabelByName('del'))
        -- A cell made outside a list stays where it is.
        loose = CCSItemCellBase:create('cell.json')
        layer:addChild(loose)
        loose:removeFromParent()
        r[#r + 1] = tostring(loose:getParent() == layer)
        -- A cell of the list asks the list to remove it.
        local d = list:getCellByIndex(1)
        d:removeFromParent()
        r[#r + 1] = tostring(d:getParent())
        r[#r + 1] = tostring(CCSListViewEx:createWithPanel(nil, 1))
        r[#r + 1] = tostring(CCSItemCellBase:create('missing.json'))
        local e = CCSItemCellBase:create()
        r[#r + 1] = e:getSize().width .. 'x' .. e:getSize().height
    )"));
    // A loose cell's removeFromParent leaves it in the layer, while a cell of a list loses its
    // parent through the list. A null panel and an unknown file give nil; a cell made without a
    // file measures 20 by 20.
    EXPECT_EQ("layer 0 0|layer 0 1|true|true|false|false|truenil|true|nil|nil|nil|20x20", host.eval("table.concat(r, '|')"));
    host.step();

    ASSERT_EQ("", host.run("log = {}"));
    // Registering twice for the same button replaces the handler, so one tap logs `second` and
    // nothing else. Row 0 is still in its place although row 1 was removed.
    listTap(265, 345);
    EXPECT_EQ("second", host.eval("table.concat(log, '|')"));
}

TEST(ListViewExTest, AnimationsOfTheReplacedPlaceholderStillPlay) {
    // The screen's animation "open" moves the placeholder (action tag 5).
    const char* animated = R"({
     "version": "0.3.0.0", "designWidth": 960, "designHeight": 640,
     "widgetTree": {"classname": "Panel", "options": {"name": "root", "width": 960, "height": 640},
      "children": [
       {"classname": "Panel", "options": {"name": "list", "x": 100, "y": 100, "width": 200, "height": 300,
         "actiontag": 5}}
      ]},
     "animation": {"actionlist": [{"name": "open", "unittime": 0.1, "actionnodelist": [{"ActionTag": 5,
        "actionframelist": [{"frameid": 0, "positionx": 100}, {"frameid": 10, "positionx": 300}]}]}]}
    })";
    vorn_test::ScriptHost host({{"scripts/main.lua", listsMain()}, {"anim.json", animated}, {"cell.json", kCellLayout}});
    // The list takes over the placeholder's action tag, but the animation goes on driving the
    // placeholder it was loaded with, which is no longer in the tree.
    ASSERT_EQ("", host.run(R"(
        layer = CCSNormalLayer:create('anim.json')
        scene:addChild(layer)
        list = CCSListViewEx:createWithPanel(layer:getPanelByName('list'), 1)
        list:setCreateCellHandler(cellMaker())
        r = {list:getActionTag()}
        layer:playAnimation('open', function(name, status) L('anim ' .. status) end)
    )"));
    host.step(5);

    // The animation runs for one second, ten frames of 0.1, so it is still playing here.
    // Collecting garbage drops unused script references to the placeholder, which therefore has to
    // be kept alive from the native side.
    ASSERT_EQ("", host.run("collectgarbage()"));
    host.step(70);
    EXPECT_EQ("5", host.eval("table.concat(r, '|')"));
    // The list itself is not what the animation moves: it stays in place.
    EXPECT_EQ("100", host.eval("list:getPositionX()"));
}

TEST(ListViewExTest, DetailCellsReachTheDetailHandler) {
    vorn_test::ScriptHost host(listsFiles());
    // The first click on row 2 unfolds the detail cell and reports true; the same click later
    // folds it and reports false. The handler gets the detail cell, the clicked row's cell and its
    // index.
    ASSERT_EQ("", host.run(R"(
        newList(1)
        list:setCreateCellHandler(cellMaker())
        list:setUpdateCellHandler(binder)
        detail = CCSItemCellBase:create('other.json')
        list:setDetailCell(detail)
        list:setDetailEnabled(true)
        list:setDetailCellHandler(function(l, d, c, i, shown)
            L('detail ' .. tostring(d == detail) .. ' ' .. c:getTextWithLabel('name') .. ' ' .. i .. ' ' .. tostring(shown))
        end)
        list:initChildWithDataLength(20)
        log = {}
        list:onCellClick(list:getCellByIndex(2), 2)
    )"));
    // Lets the unfold finish, so the second click meets an open detail cell and not a running
    // fold.
    host.step(30);
    ASSERT_EQ("", host.run("list:onCellClick(list:getCellByIndex(2), 2)"));
    host.step(30);
    EXPECT_EQ("detail true row 2 2 true|detail true row 2 2 false", host.eval("table.concat(log, '|')"));
}

TEST(ItemCellTest, ClonesKeepTheContentAndChildrenGoIntoIt) {
    // Needed although no script is run here: it supplies cell.json and the running engine.
    vorn_test::ScriptHost host(listsFiles());
    CCSItemCellBase* cell = CCSItemCellBase::create("cell.json");
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(200, cell->getSize().width);
    EXPECT_EQ(64, cell->getSize().height);
    Widget* extra = Widget::create();
    cell->addChild(extra, 3, 77);
    // addChild on the cell passes the widget on to the content, so the cell keeps the content as
    // its only direct child.
    EXPECT_EQ(cell->getContentWidget(), extra->getParent());
    CCSItemCellBase* copy = dynamic_cast<CCSItemCellBase*>(cell->clone());
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(nullptr, copy->getContentWidget());
    EXPECT_NE(cell->getContentWidget(), copy->getContentWidget());
    EXPECT_EQ(10000, copy->getContentWidget()->getTag());
    EXPECT_EQ(0, copy->getContentWidget()->getZOrder());
    EXPECT_EQ(64, copy->getSize().height);
    EXPECT_NE(nullptr, copy->getLabelByName("name"));
    // The copy has one child, its content. Two would mean that cloning copied the children and
    // then loaded or added the content again.
    EXPECT_EQ(1u, copy->getWidgetChildrenCount());
}

TEST(ListViewExTest, DraggingOverCellsScrollsAndRebindsThem) {
    vorn_test::ScriptHost host(listsFiles());
    ASSERT_EQ("", host.run(R"(
        newList(1)
        list:setCreateCellHandler(cellMaker())
        list:setUpdateCellHandler(function(l, i, c) binder(l, i, c); c:registerCellTouchEvent(function(cell, index, kind) L('touch ' .. index .. ' ' .. kind) end) end)
        list:initChildWithDataLength(100)
        log = {}
    )"));
    host.step();
    CCTouchDispatcher* d = CCDirector::sharedDirector()->getTouchDispatcher();
    // Row 1 covers y 267 to 331 in the world, so the press lands on it and the first log line is
    // `touch 1 0`.
    d->injectTouch(CCTOUCHBEGAN, 1, 150, 300);
    host.step();
    // 20 moves of 10 units lift the content by 200, about three rows, with one frame for each
    // move. The finger ends above the list's upper edge of 400.
    for (int y = 310; y <= 500; y += 10) {
        d->injectTouch(CCTOUCHMOVED, 1, 150, static_cast<float>(y));
        host.step();
    }
    d->injectTouch(CCTOUCHENDED, 1, 150, 500);
    // Time for the inertia to run out, so the range read below no longer changes.
    host.step(120);
    EXPECT_EQ("touch 1 0", host.eval("log[1]"));
    CCSListViewEx* list = listGlobal(host.L(), "list");
    ASSERT_NE(nullptr, list);
    EXPECT_GT(list->getShowStart(), 0);
    // Every shown cell shows the row of its data index.
    for (int i = list->getShowStart(); i <= list->getShowEnd(); ++i) {
        CCSItemCellBase* cell = dynamic_cast<CCSItemCellBase*>(list->getCellByIndex(i));
        ASSERT_NE(nullptr, cell) << i;
        // Index and label are checked apart: the index comes from the list, the text from the
        // update handler, and a recycled cell has to have both renewed.
        EXPECT_EQ(i, cell->getCellIndex());
        EXPECT_EQ("row " + std::to_string(i), cell->getTextWithLabel("name"));
    }
}

TEST(ListViewExTest, AListThatOutlivesItsLayerNoLongerCallsIt) {
    vorn_test::ScriptHost host(listsFiles());
    // The script's own reference keeps the list alive after its layer is gone. The list must have
    // forgotten the layer by then, or the binds below would call into a destroyed object.
    ASSERT_EQ("", host.run(R"(
        newList(1)
        layer:registerListViewEvent('list', function(l, kind, index) L('layer ' .. kind) end)
        list:setCreateCellHandler(cellMaker())
        list:retain()
        layer:removeFromParentAndCleanup(true)
        layer = nil
    )"));
    host.step(2);
    // The log is emptied first, as building the cells has written to it. The release gives back
    // the script's reference once the binds are done.
    ASSERT_EQ("", host.run("log = {}; list:initChildWithDataLength(3); list:release()"));
    EXPECT_EQ("", host.eval("table.concat(log, '|')"));
}

TEST(ItemCellTest, ACellWhoseContentWasRemovedHasNoWidgets) {
    vorn_test::ScriptHost host(listsFiles());
    // Removing the content by removeAllChildren or by removeChild must leave no pointer to it
    // behind. Lookups then give nil and the label text is empty instead of reading a destroyed
    // widget.
    ASSERT_EQ("", host.run(R"(
        c = CCSItemCellBase:create('cell.json')
        c:retain()
        c:removeAllChildren()
        r = {tostring(c:getWidgetByName('name')), '[' .. c:getTextWithLabel('name') .. ']'}
        d = CCSPageCellBase:create('cell.json')
        d:retain()
        d:removeChild(d:getPanelByName('cell'))
        r[#r + 1] = tostring(d:getButtonByName('del'))
        c:release()
        d:release()
    )"));
    EXPECT_EQ("nil|[]|nil", host.eval("table.concat(r, '|')"));
}

TEST(ListViewExTest, ANestedBuildRestoresTheOuterCloneSource) {
    vorn_test::ScriptHost host(listsFiles());
    // The first cell's label is changed to FIRST, so a cell cloned from it can be told from one
    // loaded from the file, whose label is `-`. The third call runs a whole second build, which
    // sets a clone source of its own.
    ASSERT_EQ("", host.run(R"(
        outer = newList(1)
        outerLayer = layer
        calls = 0
        outer:setCreateCellHandler(function(l, i)
            calls = calls + 1
            local c = CCSItemCellBase:create('cell.json')
            if calls == 1 then c:showTextWithLabel('name', 'FIRST') end
            if calls == 3 then
                inner = newList(1)
                inner:setCreateCellHandler(function(l2, j) return CCSItemCellBase:create('other.json') end)
            end
            return c
        end)
    )"));
    CCSListViewEx* outer = listGlobal(host.L(), "outer");
    ASSERT_NE(nullptr, outer);
    ASSERT_EQ(6u, outer->getItemWidgets().size());
    // Cells made after the nested build still clone the first cell's content.
    for (size_t p : {1u, 2u, 5u}) {
        CCSItemCellBase* cell = dynamic_cast<CCSItemCellBase*>(outer->getItemWidgets()[p]);
        ASSERT_NE(nullptr, cell);
        EXPECT_EQ("FIRST", cell->getTextWithLabel("name")) << p;
    }
    EXPECT_FALSE(listGlobal(host.L(), "inner")->getItemWidgets().empty());
}
