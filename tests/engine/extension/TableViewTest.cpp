// Scroll and table views: the visible window of cells and their reuse, row
// lookups, touches to cells, dragging with deceleration and bounce, script
// data sources and handlers, and clipping to the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/director/CCDirector.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDrawLog.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/extension/CCTableView.h"
#include "engine/scene/CCLayerColor.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// Rows of one height; records what the table asks and tells.
class Rows : public CCTableViewDataSource, public CCTableViewDelegate {
public:
    Rows(unsigned int count, float height) : count(count), height(height) {}
    CCSize tableCellSizeForIndex(CCTableView*, unsigned int) override { return CCSize(200, height); }
    CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int idx) override {
        CCTableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = CCTableViewCell::create();
            ++created;
        }
        (void)idx;
        return cell;
    }
    unsigned int numberOfCellsInTableView(CCTableView*) override { return count; }
    void tableCellTouched(CCTableView* table, CCTableViewCell* cell) override {
        events.push_back("touched " + std::to_string(cell->getIdx()));
        if (removeOnTouch) table->removeFromParentAndCleanup(true);
    }
    void tableCellHighlight(CCTableView*, CCTableViewCell* cell) override {
        events.push_back("highlight " + std::to_string(cell->getIdx()));
    }
    void tableCellUnhighlight(CCTableView*, CCTableViewCell* cell) override {
        events.push_back("unhighlight " + std::to_string(cell->getIdx()));
    }
    void tableCellWillRecycle(CCTableView*, CCTableViewCell*) override { ++recycled; }

    unsigned int count;
    float height;
    int created = 0;
    int recycled = 0;
    bool removeOnTouch = false;
    std::vector<std::string> events;
};

std::vector<unsigned int> shownRows(CCTableView* table) {
    std::vector<unsigned int> rows;
    for (CCTableViewCell* c : table->getCellsUsed()) rows.push_back(c->getIdx());
    return rows;
}

class TableViewTest : public vorn_test::SceneFixture {
protected:
    // A 200×200 table at (100, 100) with rows of 40.
    CCTableView* makeTable(Rows& rows, CCTableViewVerticalFillOrder order = kCCTableViewFillTopDown) {
        CCTableView* table = CCTableView::create(&rows, CCSize(200, 200));
        table->setDelegate(&rows);
        table->setVerticalFillOrder(order);
        table->setPosition(CCPoint(100, 100));
        table->reloadData();
        scene->addChild(table);
        return table;
    }
    void touch(CCTouchPhase phase, float x, float y) {
        director->getTouchDispatcher()->injectTouch(phase, 1, x, y);
    }
};

TEST_F(TableViewTest, OnlyVisibleRowsHaveCellsAndScrolledOutCellsAreReused) {
    Rows rows(100, 40);
    CCTableView* table = makeTable(rows);
    // Top-down: the view starts at the top of the 4000-point content.
    EXPECT_FLOAT_EQ(-3800, table->getContentOffset().y);
    EXPECT_EQ((std::vector<unsigned int>{0, 1, 2, 3, 4}), shownRows(table));
    EXPECT_FLOAT_EQ(4000 - 40, table->cellAtIndex(0)->getPositionY());
    EXPECT_FLOAT_EQ(4000 - 5 * 40, table->cellAtIndex(4)->getPositionY());

    // Row 10 at the top of the view: rows 10 to 14.
    table->setContentOffset(CCPoint(0, -3800 + 400));
    EXPECT_EQ((std::vector<unsigned int>{10, 11, 12, 13, 14}), shownRows(table));
    // Half a row further: six rows meet the window.
    table->setContentOffset(CCPoint(0, -3800 + 420));
    EXPECT_EQ((std::vector<unsigned int>{10, 11, 12, 13, 14, 15}), shownRows(table));

    // Scrolling through everything makes no more cells than the window holds.
    for (float y = -3800; y <= 0; y += 13) table->setContentOffset(CCPoint(0, y));
    table->setContentOffset(CCPoint(0, 0));
    EXPECT_LE(rows.created, 7);
    EXPECT_GT(rows.recycled, 90);
    EXPECT_EQ((std::vector<unsigned int>{95, 96, 97, 98, 99}), shownRows(table));
}

TEST_F(TableViewTest, RowLookupsFollowTheFillOrder) {
    Rows rows(10, 40);  // content 400 high
    struct Case {
        CCTableViewVerticalFillOrder order;
        float y;
        unsigned int row;
    } cases[] = {
        {kCCTableViewFillTopDown, 400, 0},  {kCCTableViewFillTopDown, 360.5f, 0},
        {kCCTableViewFillTopDown, 359, 1},  {kCCTableViewFillTopDown, 0.5f, 9},
        {kCCTableViewFillTopDown, 400.5f, CC_INVALID_INDEX}, {kCCTableViewFillTopDown, 0, CC_INVALID_INDEX},
        {kCCTableViewFillBottomUp, 0, 0},   {kCCTableViewFillBottomUp, 39.9f, 0},
        {kCCTableViewFillBottomUp, 40, 1},  {kCCTableViewFillBottomUp, 399, 9},
        {kCCTableViewFillBottomUp, 400, CC_INVALID_INDEX},
    };
    for (const Case& c : cases) {
        CCTableView* table = makeTable(rows, c.order);
        EXPECT_EQ(c.row, table->indexFromOffset(CCPoint(5, c.y))) << c.order << " y " << c.y;
        table->removeFromParentAndCleanup(true);
    }
    CCTableView* table = makeTable(rows, kCCTableViewFillBottomUp);
    EXPECT_FLOAT_EQ(120, table->offsetFromIndex(3).y);
    Rows none(0, 40);
    CCTableView* empty = makeTable(none);
    EXPECT_EQ(CC_INVALID_INDEX, empty->indexFromOffset(CCPoint(0, 0)));
    EXPECT_TRUE(shownRows(empty).empty());
}

TEST_F(TableViewTest, ATapReportsItsCellAndADragDoesNot) {
    Rows rows(100, 40);
    CCTableView* table = makeTable(rows);
    step();
    // World y 290 is 10 below the view's top: row 0.
    touch(CCTOUCHBEGAN, 150, 290);
    touch(CCTOUCHENDED, 150, 290);
    // A drag over row 1 moves the content and touches nothing.
    touch(CCTOUCHBEGAN, 150, 250);
    touch(CCTOUCHMOVED, 150, 245);  // within the threshold: no scroll yet
    EXPECT_FLOAT_EQ(-3800, table->getContentOffset().y);
    touch(CCTOUCHMOVED, 150, 230);
    touch(CCTOUCHMOVED, 150, 270);
    EXPECT_FLOAT_EQ(-3800 + 40, table->getContentOffset().y);
    touch(CCTOUCHENDED, 150, 270);
    EXPECT_EQ((std::vector<std::string>{"highlight 0", "unhighlight 0", "touched 0", "highlight 1", "unhighlight 1"}),
              rows.events);
    // A touch outside the view is not taken.
    rows.events.clear();
    touch(CCTOUCHBEGAN, 50, 50);
    touch(CCTOUCHENDED, 50, 50);
    EXPECT_TRUE(rows.events.empty());
}

TEST_F(TableViewTest, AReleasedDragDeceleratesAndBouncesBackIntoBounds) {
    Rows rows(100, 40);
    CCTableView* table = makeTable(rows);
    step();
    // Fling downwards at the top of the content: it overshoots, then returns.
    touch(CCTOUCHBEGAN, 150, 150);
    touch(CCTOUCHMOVED, 150, 140);
    touch(CCTOUCHMOVED, 150, 120);
    touch(CCTOUCHENDED, 150, 120);
    EXPECT_FLOAT_EQ(-3820, table->getContentOffset().y);
    step();
    EXPECT_FLOAT_EQ(-3840, table->getContentOffset().y);  // one frame of the carried move
    step(120);
    EXPECT_FLOAT_EQ(-3800, table->getContentOffset().y);  // back at the top
    EXPECT_FALSE(table->isDragging());

    // An upward fling stays inside: it just slows down to rest.
    touch(CCTOUCHBEGAN, 150, 150);
    touch(CCTOUCHMOVED, 150, 160);
    touch(CCTOUCHMOVED, 150, 190);
    touch(CCTOUCHENDED, 150, 190);
    step(200);
    float rest = table->getContentOffset().y;
    step(10);
    EXPECT_FLOAT_EQ(rest, table->getContentOffset().y);
    EXPECT_GT(rest, -3800 + 30 + 300);  // carried well beyond the drag
    EXPECT_LE(rest, 0);

    // Without bouncing, offsets stay within the bounds.
    table->setBounceable(false);
    table->setContentOffset(CCPoint(0, 500));
    EXPECT_FLOAT_EQ(0, table->getContentOffset().y);
    table->setContentOffset(CCPoint(0, -9000));
    EXPECT_FLOAT_EQ(-3800, table->getContentOffset().y);
}

TEST_F(TableViewTest, AHandlerThatRemovesTheTableDuringATapIsSafe) {
    Rows rows(5, 40);
    makeTable(rows);
    rows.removeOnTouch = true;
    step();
    touch(CCTOUCHBEGAN, 150, 290);
    touch(CCTOUCHENDED, 150, 290);  // the scene held the only reference
    step();
    EXPECT_EQ((std::vector<std::string>{"highlight 0", "unhighlight 0", "touched 0"}), rows.events);
    EXPECT_TRUE(scene->getChildren().empty());
}

class TableViewRenderTest : public render_test::RenderFixture {};

TEST_F(TableViewRenderTest, CellsAreClippedToTheView) {
    Rows rows(10, 40);
    // Cells that paint themselves red, 300 wide: beyond the 200-point view.
    struct RedRows : Rows {
        RedRows() : Rows(10, 40) {}
        CCTableViewCell* tableCellAtIndex(CCTableView* table, unsigned int idx) override {
            CCTableViewCell* cell = Rows::tableCellAtIndex(table, idx);
            if (!cell->getChildrenCount()) cell->addChild(CCLayerColor::create(ccc4(255, 0, 0, 255), 300, 40));
            return cell;
        }
    } red;
    CCTableView* table = CCTableView::create(&red, CCSize(200, 200));
    table->setPosition(CCPoint(100, 100));
    scene->addChild(table);
    CCFrameBuffer fb = frame();
    EXPECT_TRUE(render_test::near(fb.pixelAtGL(150, 150), render_test::kRed));
    EXPECT_TRUE(render_test::near(fb.pixelAtGL(299, 150), render_test::kRed));
    EXPECT_TRUE(render_test::near(fb.pixelAtGL(350, 150), render_test::kBlack));  // past the view's right side
    EXPECT_TRUE(render_test::near(fb.pixelAtGL(150, 320), render_test::kBlack));  // above the view
    table->setClippingToBounds(false);
    fb = frame();
    EXPECT_TRUE(render_test::near(fb.pixelAtGL(350, 150), render_test::kRed));
}

TEST(TableViewScriptTest, ScriptHandlersServeAsDataSourceAndHearTheTable) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    ASSERT_EQ("", host.run(R"(
        log = {}
        local answers = {count = 3}
        table1 = CCTableView:create(CCSizeMake(200, 120))
        table1:setVerticalFillOrder(kCCTableViewFillTopDown)
        table1:setPosition(ccp(100, 100))
        table1:registerScriptHandler(function(t) return answers.count end, kNumberOfCellsInTableView)
        table1:registerScriptHandler(function(t, i) return 200, 40 + i end, kTableCellSizeForIndex)
        table1:registerScriptHandler(function(t, i)
            local cell = t:dequeueCell() or CCTableViewCell:create()
            return cell
        end, kTableCellSizeAtIndex)
        table1:registerScriptHandler(function(t, cell)
            log[#log + 1] = 'touched ' .. cell:getIdx() .. ' ' .. tostring(rawequal(t, table1))
        end, kTableCellTouched)
        table1:registerScriptHandler(function(t) log[#log + 1] = 'scroll' end, kScrollViewScriptScroll)
        scene:addChild(table1)
        table1:reloadData()
        r = {}
        r[#r + 1] = table1:numberOfCells()
        r[#r + 1] = table1:getContainer():getContentSize().height
        r[#r + 1] = tostring(table1:cellAtIndex(0) ~= nil) .. tostring(table1:cellAtIndex(2) ~= nil)
        -- Answers of the wrong type: no rows, no sizes, no cells.
        answers.count = 'many'
        table1:reloadData()
        r[#r + 1] = table1:numberOfCells() .. ' ' .. table1:getContainer():getContentSize().height
        answers.count = 3
        table1:reloadData()
    )"));
    EXPECT_EQ("3|123|truetrue|0 0", host.eval("table.concat(r, '|')"));
    host.step();
    // Row 0 is the top 40 points of the view (world y 180 to 220).
    auto* d = CCDirector::sharedDirector()->getTouchDispatcher();
    d->injectTouch(CCTOUCHBEGAN, 1, 150, 210);
    d->injectTouch(CCTOUCHENDED, 1, 150, 210);
    EXPECT_EQ("touched 0 true", host.eval("log[#log]"));
    EXPECT_NE("0", host.eval("#log"));  // scroll notices came first
    // A cell answer of another type is no cell.
    ASSERT_EQ("", host.run(R"(
        table1:registerScriptHandler(function(t, i) return 'cell' end, kTableCellSizeAtIndex)
        table1:reloadData()
        r2 = tostring(table1:cellAtIndex(0))
    )"));
    EXPECT_EQ("nil", host.eval("r2"));
}

TEST(TableViewScriptTest, BadAnswersGiveDefaultsAndOneLineEach) {
    vorn_test::ScriptHost host({{"scripts/main.lua", vorn_test::runningSceneMain()}});
    struct Case {
        const char* count;
        const char* size;
        unsigned int rows;
        float height;
        int lines;  // bad answers told (row count, size, cell)
    } cases[] = {
        {"return 'many'", "return 10, 20", 0, 0, 1}, {"return -3", "return 10, 20", 0, 0, 1},
        {"return 1e9", "return 10, 20", 0, 0, 1},    {"return 4", "return 'wide', 20", 4, 0, 2},
        {"return 4", "return 10, -20", 4, 0, 1},     {"return 4", "return 10, 0/0", 4, 0, 1},
        {"error('boom')", "return 10, 20", 0, 0, 0}, {"return 4", "return 10, 20", 4, 80, 1},
    };
    for (const Case& c : cases) {
        LogCapture::start();
        ASSERT_EQ("", host.run(std::string("t = CCTableView:create(CCSizeMake(100, 100))\n") +
                               "t:registerScriptHandler(function(v) " + c.count + " end, kNumberOfCellsInTableView)\n" +
                               "t:registerScriptHandler(function(v, i) " + c.size + " end, kTableCellSizeForIndex)\n" +
                               "t:registerScriptHandler(function(v, i) return 'cell' end, kTableCellSizeAtIndex)\n" +
                               "t:reloadData(); t:reloadData()\n" +
                               "r = t:numberOfCells() .. ' ' .. t:getContainer():getContentSize().height"));
        EXPECT_EQ(std::to_string(c.rows) + " " + (c.height == 0 ? "0" : "80"), host.eval("r")) << c.count << " / " << c.size;
        // Each kind's bad answer (of the wrong type) is told once, however
        // often it is asked; sizes that are numbers are only sanitised, and a
        // script error is told by the script engine.
        int lines = 0;
        for (const LogLine& l : LogCapture::lines())
            if (l.text.find("[CCTableView] the script handler of kind") != std::string::npos) ++lines;
        EXPECT_EQ(c.lines, lines) << c.count << " / " << c.size;
        LogCapture::stop();
    }
}

}  // namespace
