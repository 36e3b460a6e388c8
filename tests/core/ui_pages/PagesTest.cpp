// Page views from Lua through the real host: a placeholder panel of a screen
// layout replaced by the script pager, pages built from layouts, turns by
// injected drags stepped frame by frame, page clicks, handlers that rebuild
// or remove the view during their own events, and the navigation of the
// page view with previous / next / immediate page changes.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <string>

#include "core/ui/CCSLayerBase.h"
#include "core/ui/CCSPageCellBase.h"
#include "core/ui/CCSPageViewEx.h"
#include "core/ui/VornPageView.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/gui/ImageView.h"
#include "engine/script/LuaGlue.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// A screen with a 300×200 placeholder panel "pages" at (100, 100).
const char* kPagesScreen = R"({
 "version": "0.3.0.0", "designWidth": 960, "designHeight": 640,
 "widgetTree": {"classname": "Panel", "options": {"name": "root", "width": 960, "height": 640},
  "children": [
   {"classname": "Panel", "options": {"name": "pages", "x": 100, "y": 100, "width": 300, "height": 200, "tag": 7}}
  ]}
})";

// A page: 300×200 with a button "go" at (20, 20) 60×40, a label "title" and
// an image "ImageView_Icon".
const char* kPageLayout = R"({
 "version": "0.3.0.0", "designWidth": 960, "designHeight": 640,
 "widgetTree": {"classname": "Panel", "options": {"name": "page", "width": 300, "height": 200},
  "children": [
   {"classname": "Button", "options": {"name": "go", "x": 20, "y": 20, "width": 60, "height": 40,
     "touchAble": true, "ignoreSize": false, "anchorPointX": 0, "anchorPointY": 0}},
   {"classname": "Label", "options": {"name": "title", "text": "Page", "x": 150, "y": 180}},
   {"classname": "ImageView", "options": {"name": "ImageView_Icon", "x": 150, "y": 100}}
  ]}
})";

std::string pagesMain() {
    return std::string(vorn_test::runningSceneMain()) + R"(
log = {}
function L(s) log[#log + 1] = s end
function newScreen()
    layer = CCSNormalLayer:create('screen.json')
    scene:addChild(layer)
    return layer
end
function pagePositions(v)
    local r = {}
    for i = 0, v:getPageCount() - 1 do r[#r + 1] = v:getPage(i):getPositionX() end
    return table.concat(r, ',')
end
)";
}

std::vector<vorn_test::ScriptHost::File> pagesFiles() {
    return {{"scripts/main.lua", pagesMain()}, {"screen.json", kPagesScreen}, {"page.json", kPageLayout}};
}

CCTouchDispatcher* touches() { return CCDirector::sharedDirector()->getTouchDispatcher(); }

// A drag from (x0, y) to (x1, y) in steps of at most 20 points, one frame
// between moves.
void drag(vorn_test::ScriptHost& host, float x0, float x1, float y, bool release = true) {
    touches()->injectTouch(CCTOUCHBEGAN, 1, x0, y);
    host.step();
    float x = x0;
    while (x != x1) {
        float d = x1 - x;
        if (d > 20) d = 20;
        if (d < -20) d = -20;
        x += d;
        touches()->injectTouch(CCTOUCHMOVED, 1, x, y);
        host.step();
    }
    if (release) touches()->injectTouch(CCTOUCHENDED, 1, x1, y);
}

void tap(float x, float y) {
    touches()->injectTouch(CCTOUCHBEGAN, 1, x, y);
    touches()->injectTouch(CCTOUCHENDED, 1, x, y);
}

std::string pagePositionsOf(PageView* view) {
    std::string out;
    for (int i = 0; i < view->getPageCount(); ++i) {
        if (i) out += ",";
        char text[32];
        std::snprintf(text, sizeof text, "%g", view->getPage(i)->getPositionX());
        out += text;
    }
    return out;
}

template <class T>
T* globalObject(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    T* t = static_cast<T*>(toluaNativePointer(L, -1));
    lua_pop(L, 1);
    return t;
}

const char* kBuildThree = R"(
    newScreen()
    view = CCSPageViewEx:createWithLayout(layer:getPanelByName('pages'))
    view:setPageCreateHandler(function(v, i)
        L('create ' .. i)
        local p = CCSPageCellBase:create('page.json')
        p:showTextWithLabel('title', 'page ' .. i)
        return p
    end)
    view:setPageTurnHandler(function(v, i, p) L('turn ' .. i .. ' ' .. p:getTextWithLabel('title')) end)
    r = {view:showPageWithCount(3), view:getPageCount()}
)";

}  // namespace

TEST(PageViewTest, ReplacesThePlaceholderAndTheLayerFindsIt) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(kBuildThree));
    EXPECT_EQ("0|3", host.eval("table.concat(r, '|')"));
    EXPECT_EQ("create 0|create 1|create 2", host.eval("table.concat(log, '|')"));
    // The view took the panel's name, tag, place and size, and the panel is gone.
    EXPECT_EQ("pages 7 100 100 300 200 1",
              host.eval("view:getName() .. ' ' .. view:getTag() .. ' ' .. view:getPositionX() .. ' ' .. "
                        "view:getPositionY() .. ' ' .. view:getSize().width .. ' ' .. view:getSize().height .. ' ' .. "
                        "layer:getRootWidget():getChildrenCount()"));
    EXPECT_EQ("true", host.eval("layer:getPageViewByName('pages') == view"));
    EXPECT_EQ("nil", host.eval("tostring(layer:getPageViewByName('root'))"));
    EXPECT_EQ("0,300,600", host.eval("pagePositions(view)"));
    // A missing panel gives no view.
    EXPECT_EQ("nil", host.eval("tostring(CCSPageViewEx:createWithLayout(nil))"));
}

TEST(PageViewTest, DragsTurnPastHalfAPageAndSettleBackBelowIt) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(kBuildThree));
    ASSERT_EQ("", host.run("log = {}"));
    host.step();
    // Left by 100 (below half of 300): back to page 0, no event.
    drag(host, 300, 200, 200);
    host.step(20);
    EXPECT_EQ("0,300,600", host.eval("pagePositions(view)"));
    EXPECT_EQ("", host.eval("table.concat(log, '|')"));
    // Left by 200: page 1, one event with that page.
    drag(host, 300, 100, 200);
    host.step(20);
    EXPECT_EQ("-300,0,300", host.eval("pagePositions(view)"));
    EXPECT_EQ("turn 1 page 1", host.eval("table.concat(log, '|')"));
    // Right by 200: page 0 again.
    drag(host, 100, 300, 200);
    host.step(20);
    EXPECT_EQ("turn 1 page 1|turn 0 page 0", host.eval("table.concat(log, '|')"));
    // A rebuild takes the page current at that time as the last reported one.
    ASSERT_EQ("", host.run("log = {}; view:scrollToPage(2)"));
    host.step(20);
    ASSERT_EQ("", host.run("view:showPageWithCount(3); log = {}; view:scrollToPage(0)"));
    host.step(20);
    EXPECT_EQ("", host.eval("table.concat(log, '|')"));  // page 0 was current at the rebuild
}

TEST(PageViewTest, TurningOffKeepsPagesStillButFinishesADragUnderWay) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(kBuildThree));
    host.step();
    ASSERT_EQ("", host.run("view:setPageTurnEnabled(false); log = {}"));
    EXPECT_EQ("false", host.eval("tostring(view:getPageTurnEnabled())"));
    drag(host, 300, 100, 200);
    host.step(20);
    EXPECT_EQ("0,300,600", host.eval("pagePositions(view)"));
    // Programmatic turns still work.
    ASSERT_EQ("", host.run("view:scrollToPage(1)"));
    host.step(20);
    EXPECT_EQ("-300,0,300|turn 1 page 1", host.eval("pagePositions(view) .. '|' .. table.concat(log, '|')"));
    // Turned off in the middle of a drag: the release still settles the pages.
    ASSERT_EQ("", host.run("view:setPageTurnEnabled(true); log = {}"));
    drag(host, 300, 200, 200, false);
    EXPECT_EQ("-400,-100,200", host.eval("pagePositions(view)"));
    ASSERT_EQ("", host.run("view:setPageTurnEnabled(false)"));
    touches()->injectTouch(CCTOUCHENDED, 1, 200, 200);
    host.step(20);
    EXPECT_EQ("-300,0,300", host.eval("pagePositions(view)"));
}

TEST(PageViewTest, ATurnReportsNilForAPageThatIsNotAPageCell) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(kBuildThree));
    ASSERT_EQ("", host.run(R"(
        log = {}
        view:addPage(Layout:create())
        view:setPageTurnHandler(function(v, i, p) L('turn ' .. i .. ' ' .. tostring(p)) end)
        view:scrollToPage(3)
    )"));
    host.step(20);
    EXPECT_EQ("turn 3 nil", host.eval("table.concat(log, '|')"));
    CCSPageViewEx* view = globalObject<CCSPageViewEx>(host.L(), "view");
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(nullptr, view->getPageCell(3));
    EXPECT_EQ(nullptr, view->getPageCell(4));
    EXPECT_EQ(nullptr, view->getPageCell(-1));
    EXPECT_NE(nullptr, view->getPageCell(2));
}

TEST(PageViewTest, PageClicksReachThePageThenTheView) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(kBuildThree));
    ASSERT_EQ("", host.run(R"(
        log = {}
        view:setClickCellHandler(function(v, i, p) L('view click ' .. i .. ' ' .. p:getTextWithLabel('title')) end)
        local p = view:getPage(0)
        p:registerCellClickEvent(function(c, i) L('page click ' .. i) end)
        p:registerBtnClickEvent('go', function(b, extra) L('go ' .. b:getName() .. ' ' .. tostring(extra)) end)
    )"));
    host.step();
    tap(250, 250);  // on page 0, away from its button
    tap(140, 140);  // its button "go"
    EXPECT_EQ("page click 0|view click 0 page 0|go go nil", host.eval("table.concat(log, '|')"));
}

TEST(PageViewTest, HandlersThatRebuildDuringTheirOwnEventRunAfterIt) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(kBuildThree));
    ASSERT_EQ("", host.run(R"(
        log = {}
        view:setClickCellHandler(function(v, i, p)
            L('click ' .. i .. ' -> ' .. v:showPageWithCount(2) .. ' ' .. v:getPageCount())
        end)
    )"));
    host.step();
    tap(250, 250);
    // The rebuild ran once the click returned.
    EXPECT_EQ("click 0 -> 0 3|create 0|create 1", host.eval("table.concat(log, '|')"));
    EXPECT_EQ("2", host.eval("view:getPageCount()"));
    // A turn handler that loads another chapter.
    ASSERT_EQ("", host.run(R"(
        log = {}
        view:setPageTurnHandler(function(v, i, p) L('turn ' .. i); v:showPageWithCount(4) end)
        view:scrollToPage(1)
    )"));
    host.step(20);
    EXPECT_EQ("turn 1|create 0|create 1|create 2|create 3", host.eval("table.concat(log, '|')"));
    EXPECT_EQ("4 0", host.eval("view:getPageCount() .. ' ' .. view:getCurPageIndex()"));
    // A create handler that asks for a build of its own: the nested build
    // waits for the outer one, and the latest request wins.
    ASSERT_EQ("", host.run(R"(
        log = {}
        view:setPageCreateHandler(function(v, i)
            L('create ' .. i)
            if i == 0 and not nested then nested = true; v:showPageWithCount(2) end
            return CCSPageCellBase:create('page.json')
        end)
        view:showPageWithCount(3)
    )"));
    EXPECT_EQ("create 0|create 1|create 2|create 0|create 1", host.eval("table.concat(log, '|')"));
    EXPECT_EQ("2", host.eval("view:getPageCount()"));
}

TEST(PageViewTest, HandlersThatRemoveTheViewDuringTheirOwnEvent) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(kBuildThree));
    host.step();
    // The create handler removes the view while it builds.
    ASSERT_EQ("", host.run(R"(
        log = {}
        view:setPageCreateHandler(function(v, i)
            L('create ' .. i)
            if i == 1 then v:removeFromParentAndCleanup(true) end
            return CCSPageCellBase:create('page.json')
        end)
        r = view:showPageWithCount(3)
    )"));
    EXPECT_EQ("create 0|create 1|create 2", host.eval("table.concat(log, '|')"));
    host.step(2);
    // The turn handler closes the screen; the click handler removes the view.
    ASSERT_EQ("", host.run(R"(
        log = {}
        newScreen()
        view = CCSPageViewEx:createWithLayout(layer:getPanelByName('pages'))
        view:setPageCreateHandler(function(v, i) return CCSPageCellBase:create('page.json') end)
        view:showPageWithCount(3)
        view:setPageTurnHandler(function(v, i, p) L('turn ' .. i); layer:removeFromParentAndCleanup(true); layer = nil end)
        view:scrollToPage(1)
    )"));
    host.step(20);
    EXPECT_EQ("turn 1", host.eval("table.concat(log, '|')"));
    ASSERT_EQ("", host.run(R"(
        log = {}
        newScreen()
        view = CCSPageViewEx:createWithLayout(layer:getPanelByName('pages'))
        view:setPageCreateHandler(function(v, i) return CCSPageCellBase:create('page.json') end)
        view:showPageWithCount(3)
        view:setClickCellHandler(function(v, i, p) L('click ' .. i); v:removeFromParentAndCleanup(true) end)
    )"));
    host.step();
    tap(250, 250);
    host.step(2);
    EXPECT_EQ("click 0", host.eval("table.concat(log, '|')"));
}

TEST(PageViewTest, PagesFromTheLayoutFileWithoutACreateHandler) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(R"(
        newScreen()
        view = VornPageView:createWithJsonFile(layer:getPanelByName('pages'), 'page.json')
        r = {view:showPageWithCount(5), view:getPageCount()}
    )"));
    EXPECT_EQ("0|5", host.eval("table.concat(r, '|')"));
    VornPageView* view = globalObject<VornPageView>(host.L(), "view");
    ASSERT_NE(nullptr, view);
    EXPECT_EQ("page.json", view->getPageLayoutFile());
    for (int i = 0; i < 5; ++i) {
        CCSPageCellBase* page = view->getPageCell(i);
        ASSERT_NE(nullptr, page) << i;
        EXPECT_EQ(i, page->getPageIndex());
        EXPECT_EQ(view, page->getOwnerPageView());
        ImageView* icon = page->getImageViewByName("ImageView_Icon");
        ASSERT_NE(nullptr, icon);
        EXPECT_EQ("/res/icon/" + std::to_string(i + 13) + ".png", icon->getTextureFile()) << i;
    }
    // Pages made outside a page view have no index.
    CCSPageCellBase* loose = CCSPageCellBase::create("page.json");
    ASSERT_NE(nullptr, loose);
    EXPECT_EQ(-1, loose->getPageIndex());
    // A page file that cannot be read gives no pages (and nothing breaks).
    ASSERT_EQ("", host.run(R"(
        newScreen()
        broken = VornPageView:createWithJsonFile(layer:getPanelByName('pages'), 'missing.json')
        r = {broken:showPageWithCount(3), broken:getPageCount(), view:showPageWithCount(0), view:getPageCount()}
    )"));
    EXPECT_EQ("0|0|0|0", host.eval("table.concat(r, '|')"));
    EXPECT_EQ("nil", host.eval("tostring(VornPageView:createWithJsonFile(nil, 'page.json'))"));
}

TEST(PageCellTest, LookupsRegistrationsAndTheirHandlers) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(R"(
        newScreen()
        view = CCSPageViewEx:createWithLayout(layer:getPanelByName('pages'))
        view:setPageCreateHandler(function(v, i) return CCSPageCellBase:create('page.json') end)
        view:showPageWithCount(1)
        p = view:getPage(0)
        r = {}
        r[#r + 1] = tostring(p:getButtonByName('go') ~= nil) .. tostring(p:getLabelByName('go'))
        r[#r + 1] = tostring(p:registerBtnClickEvent('missing', function() end))
        r[#r + 1] = tostring(p:registerCheckboxEvent('go', function() end))  -- a button, not a box
        r[#r + 1] = tostring(p:registerBtnClickEvent('go', function() L('first') end))
        r[#r + 1] = tostring(p:registerBtnClickEvent('go', function() L('second') end))
        r[#r + 1] = tostring(p:regisgerWidgetTouchEvent('go', function(w, k) L('touch ' .. k) end))
        r[#r + 1] = p:getTextWithLabel('title') .. '/' .. p:getTextWithLabel('missing') .. '/'
        p:showTextWithLabel('title', nil)
        r[#r + 1] = '[' .. p:getTextWithLabel('title') .. ']'
        p:showWidgetByName('missing', false)
        local extra = Layout:create()
        extra:setTag(42)
        p:addChild_Dynamic(extra)
        r[#r + 1] = tostring(p:getPanelByName('page'):getChildByTag(42) == extra)
    )"));
    EXPECT_EQ("truenil|false|false|true|true|true|Page//|[]|true", host.eval("table.concat(r, '|')"));
    host.step();
    tap(140, 140);
    EXPECT_EQ("touch 0|touch 2|second", host.eval("table.concat(log, '|')"));
    // A page made from a given panel keeps that panel as its content.
    ASSERT_EQ("", host.run(R"(
        local panel = Layout:create()
        panel:setSize(CCSizeMake(120, 80))
        q = CCSPageCellBase:createWithLayout(panel)
        r = {q:getSize().width, q:getSize().height, tostring(CCSPageCellBase:createWithLayout(nil)),
             tostring(CCSPageCellBase:create('missing.json'))}
    )"));
    EXPECT_EQ("120|80|nil|nil", host.eval("table.concat(r, '|')"));
}

namespace {

// A page that puts a new page into its view whenever it leaves it: the
// removal of every page then never shrinks the page list.
class RespawningPage : public Layout {
public:
    static RespawningPage* create(PageView* view, int* budget) {
        RespawningPage* p = new RespawningPage();
        p->m_view = view;
        p->m_budget = budget;
        return autoreleasedIf(p, p->init());
    }
    void onExit() override {
        Layout::onExit();
        if (m_view && *m_budget > 0) {
            --*m_budget;
            m_view->addPage(RespawningPage::create(m_view, m_budget));
        }
    }

private:
    PageView* m_view = nullptr;
    int* m_budget = nullptr;
};

}  // namespace

TEST(PageViewTest, ClearingPagesEndsWhenRemovalsDoNotShrinkTheList) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(R"(
        newScreen()
        view = CCSPageViewEx:createWithLayout(layer:getPanelByName('pages'))
    )"));
    CCSPageViewEx* view = globalObject<CCSPageViewEx>(host.L(), "view");
    ASSERT_NE(nullptr, view);
    int budget = 1000;
    view->addPage(RespawningPage::create(view, &budget));
    view->addPage(RespawningPage::create(view, &budget));
    view->clearAllPages();
    // One removal per page at most, and the first that did not shrink the
    // list ended it.
    EXPECT_GE(budget, 998);
    EXPECT_EQ(2, view->getPageCount());
    budget = 0;
    view->clearAllPages();
    EXPECT_EQ(0, view->getPageCount());
}

TEST(VornPageViewTest, NavigationAndImmediatePageChanges) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(R"(
        newScreen()
        view = VornPageView:createWithLayout(layer:getPanelByName('pages'))
        view:setPageCreateHandler(function(v, i) return CCSPageCellBase:create('page.json') end)
        view:setPageTurnHandler(function(v, i, p) L('turn ' .. i) end)
        view:showPageWithCount(5)
        log = {}
        view:scrollToLastPage()     -- on page 0: nothing
        view:setCurPage(0)          -- already current: nothing
        view:setCurPage(5)          -- out of range
        view:setCurPage(-1)
    )"));
    host.step(20);
    VornPageView* view = globalObject<VornPageView>(host.L(), "view");
    ASSERT_NE(nullptr, view);
    auto positions = [&] { return pagePositionsOf(view); };
    EXPECT_EQ("0,300,600,900,1200", positions());
    EXPECT_EQ("", host.eval("table.concat(log, '|')"));
    // setCurPage(2) from page 0 moves the pages by −600, no event.
    ASSERT_EQ("", host.run("view:setCurPage(2)"));
    host.step(20);
    EXPECT_EQ("-600,-300,0,300,600", positions());
    EXPECT_EQ("2 ", host.eval("view:getCurPageIndex() .. ' ' .. table.concat(log, '|')"));
    // From page 1, setCurPage(3) shows page 3.
    ASSERT_EQ("", host.run("view:setCurPage(1)"));
    EXPECT_EQ("-300,0,300,600,900", positions());
    ASSERT_EQ("", host.run("view:setCurPage(3)"));
    EXPECT_EQ("-900,-600,-300,0,300", positions());
    EXPECT_EQ(3, view->getCurPageIndex());
    // Next and previous are animated turns with events.
    ASSERT_EQ("", host.run("view:scrollToNextPage()"));
    host.step(20);
    ASSERT_EQ("", host.run("view:scrollToNextPage()"));  // on the last page: nothing
    host.step(20);
    EXPECT_EQ("4|turn 4", host.eval("view:getCurPageIndex() .. '|' .. table.concat(log, '|')"));
    ASSERT_EQ("", host.run("view:scrollToLastPage()"));
    host.step(20);
    EXPECT_EQ("3|turn 4|turn 3", host.eval("view:getCurPageIndex() .. '|' .. table.concat(log, '|')"));
    // A drag after the immediate changes turns by one page from where it stands.
    drag(host, 300, 100, 200);
    host.step(20);
    EXPECT_EQ("4|-1200,-900,-600,-300,0", host.eval("view:getCurPageIndex() .. '|'") + pagePositionsOf(view));
}

TEST(VornPageViewTest, SettingsThatWouldStopTheSettlingAreRefused) {
    vorn_test::ScriptHost host(pagesFiles());
    ASSERT_EQ("", host.run(R"(
        newScreen()
        view = VornPageView:createWithLayout(layer:getPanelByName('pages'))
        view:setPageCreateHandler(function(v, i) return CCSPageCellBase:create('page.json') end)
        view:showPageWithCount(3)
        view:setCellSize(CCSizeMake(0, 50))   -- no width: not a cell size
        view:setScrollSpeed(0)
        view:setScrollSpeed(-2)
    )"));
    VornPageView* view = globalObject<VornPageView>(host.L(), "view");
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(300.0f, view->getPageStep());
    EXPECT_EQ(1.0f, view->getScrollSpeed());
    EXPECT_EQ("0,300,600", pagePositionsOf(view));
    ASSERT_EQ("", host.run("view:setCurPage(1)"));
    EXPECT_EQ("-300,0,300", pagePositionsOf(view));
    // A real cell size and offset are taken.
    ASSERT_EQ("", host.run("view:setCellSize(CCSizeMake(200, 50)); view:setCellXoffset(50); view:setScrollSpeed(2)"));
    EXPECT_EQ("-150,50,250", pagePositionsOf(view));
    EXPECT_EQ(2.0f, view->getScrollSpeed());
    // The script constructors make an empty view.
    EXPECT_EQ("0 0", host.eval("VornPageView:new():getPageCount() .. ' ' .. VornPageView():getCurPageIndex()"));
}
