// The virtual list view driven frame by frame: recycling over long data,
// inertia and bounce after real drags through the touch dispatcher, the
// detail cell's fold, the selection frame, scroll-to, and handlers that
// rebuild, clear or remove the list during its own events.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "core/ui/OldUIListView.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/gui/TouchGroup.h"
#include "engine/script/LuaGlue.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

// Records every bind (cell → data index) and every event of one list.
class OldListRecorder : public CCObject {
public:
    OldUIListView* list = nullptr;
    // Holds the last data index bound to each cell, keyed by the cell's address. Entries stay
    // after a list is removed, and a new cell may get a freed cell's address, so several tests
    // clear the map before they bind new cells.
    std::map<Widget*, int> bound;
    int binds = 0;
    std::vector<int> scrollEvents;
    std::vector<std::pair<int, bool>> arrivals;
    std::function<void(int)> onBind;
    std::function<void(int)> onScroll;

    // Serves both the init and the update event. Everything is recorded before onBind runs,
    // because that hook may reload or clear the list and so start further binds from inside this
    // one.
    void bind(CCObject*) {
        list->setUpdateSuccess(true);
        bound[list->getUpdateChild()] = list->getUpdateDataIndex();
        ++binds;
        if (onBind) onBind(list->getUpdateDataIndex());
    }
    // The type is stored before the hook runs, since onScroll may remove the list that is sending
    // the event.
    void scrolled(CCObject*, int type) {
        scrollEvents.push_back(type);
        if (onScroll) onScroll(type);
    }
    void arrived(CCObject*, int index, bool toTopLeft) { arrivals.emplace_back(index, toTopLeft); }
    int count(int type) const { return static_cast<int>(std::count(scrollEvents.begin(), scrollEvents.end(), type)); }
};

class OldListViewTest : public vorn_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        group = TouchGroup::create();
        scene->addChild(group);
        // The object starts with one reference, which belongs to the fixture and is given back in
        // TearDown.
        rec = new OldListRecorder();
    }
    void TearDown() override {
        rec->release();
        SceneFixture::TearDown();
    }

    // A 200×200 vertical list at (0, 0) with `cells` panels of 200×`height`
    // placed from y = `firstY` down by `pitch`, bound to `length` items.
    OldUIListView* makeList(int cells, int length, float firstY = 160, float pitch = 40, float height = 40) {
        // A negative length leaves the cells unbound, so a test can install onBind first and see
        // just the binds of its own call. With the defaults the cells sit at y 160, 120, 80, 40, 0
        // and -40: five fill the 200-unit view and the sixth waits below it.
        OldUIListView* l = OldUIListView::create();
        l->setSize(CCSize(200, 200));
        l->setPosition(CCPoint(0, 0));
        group->addWidget(l);
        // The recorder reads the list through this pointer during a bind, so it has to point at
        // the new list before initChildWithDataLength sends the first one.
        rec->list = l;
        l->addInitChildEvent(rec, listchildeventselector(OldListRecorder::bind));
        l->addUpdateChildEvent(rec, listchildeventselector(OldListRecorder::bind));
        l->addEventListenerCCSScrollView(rec, ccsscrollvieweventselector(OldListRecorder::scrolled));
        for (int i = 0; i < cells; ++i) {
            Layout* c = Layout::create();
            c->setSize(CCSize(200, height));
            c->setPosition(CCPoint(0, firstY - pitch * i));
            l->addListItem(c);
        }
        if (length >= 0) l->initChildWithDataLength(length);
        return l;
    }

    // The data's scroll position: 0 with data index 0 at the top edge,
    // positive when the content moved up.
    static float scrollPos(OldUIListView* l) {
        // Needs at least one bound cell. Example: after a scroll of 50 with row 0 recycled, row 1
        // is in front with its top at 210, and 210 + 1 * 40 - 200 gives 50 again. The result
        // therefore does not jump when a cell is rebound.
        const auto& shown = l->getShownCells();
        return shown.front()->getTopInParent() + l->getShowStart() * l->getCellPitch() - l->getSize().height;
    }

    // Every bound cell shows the index its place implies, cells sit one
    // pitch apart, and the view is covered by bound cells.
    ::testing::AssertionResult consistent(OldUIListView* l, size_t cells) {
        const auto& shown = l->getShownCells();
        if (l->getItemWidgets().size() != cells) return ::testing::AssertionFailure() << "cell count changed";
        // With less data than cells the surplus cells stay unbound: 8 cells over 5 items show 5. A
        // negative length is taken as 0.
        const size_t expectShown = std::min(cells, static_cast<size_t>(std::max(0, l->getDataLength())));
        if (shown.size() != expectShown)
            return ::testing::AssertionFailure() << "bound " << shown.size() << " of " << expectShown;
        // Has to come before the edge checks below, which call front() and back().
        if (shown.empty()) return ::testing::AssertionSuccess();
        // The range is inclusive, so 6 cells from start 94 must end at 99, and that may not pass
        // the last data index.
        if (l->getShowStart() < 0 || l->getShowEnd() > l->getDataLength() - 1 ||
            l->getShowEnd() != l->getShowStart() + static_cast<int>(shown.size()) - 1)
            return ::testing::AssertionFailure() << "range " << l->getShowStart() << ".." << l->getShowEnd();
        for (size_t k = 0; k < shown.size(); ++k) {
            // Compares what the handler was told with what the position implies. A cell that was
            // never bound is printed as -1.
            auto it = rec->bound.find(shown[k]);
            if (it == rec->bound.end() || it->second != l->getShowStart() + static_cast<int>(k))
                return ::testing::AssertionFailure() << "position " << k << " shows "
                                                     << (it == rec->bound.end() ? -1 : it->second) << " not "
                                                     << l->getShowStart() + static_cast<int>(k);
            if (!shown[k]->isVisible()) return ::testing::AssertionFailure() << "position " << k << " hidden";
            // y falls from one row to the next, so the previous cell minus this one gives the
            // pitch. The tolerance absorbs float error that builds up over many scrolls.
            if (k > 0 && std::fabs(shown[k - 1]->getPositionY() - shown[k]->getPositionY() - l->getCellPitch()) > 1e-3f)
                return ::testing::AssertionFailure() << "gap at " << k;
        }
        // Space above the first cell is wrong just when earlier data exists. At index 0 it is
        // allowed, since a bounce shows it. The 200 is the view height from makeList.
        if (l->getShowStart() > 0 && shown.front()->getTopInParent() < 200)
            return ::testing::AssertionFailure() << "blank at the top";
        // The same rule for the lower edge: a last cell that ends exactly at 0 still covers the
        // view, and past the final item a gap is accepted.
        if (l->getShowEnd() < l->getDataLength() - 1 && shown.back()->getBottomInParent() > 0)
            return ::testing::AssertionFailure() << "blank at the bottom";
        return ::testing::AssertionSuccess();
    }

    void touch(CCTouchPhase phase, float x, float y) {
        // One fixed touch id ties the press, moves and release together as a single finger.
        director->getTouchDispatcher()->injectTouch(phase, 3, x, y);
    }

    // Presses at (100, 100), moves by `perFrame` each frame for `frames`
    // frames and releases.
    void drag(float perFrame, int frames) {
        // A positive perFrame moves the finger and the content up, towards higher indices; a
        // negative one pulls back towards index 0. drag(6, 4) goes from y 100 to 124.
        float y = 100;
        touch(CCTOUCHBEGAN, 100, y);
        for (int i = 0; i < frames; ++i) {
            // The frame runs before its move, so the release comes right after the last move and
            // the press has lasted exactly `frames` frames. The inertia test builds its expected
            // speed on that.
            step();
            y += perFrame;
            touch(CCTOUCHMOVED, 100, y);
        }
        touch(CCTOUCHENDED, 100, y);
    }

    TouchGroup* group = nullptr;
    OldListRecorder* rec = nullptr;
};

TEST_F(OldListViewTest, TenThousandItemsScrollDownAndBackWithSixCells) {
    OldUIListView* l = makeList(6, 10000);
    ASSERT_EQ(6, l->getVisibleCellCount());
    ASSERT_TRUE(consistent(l, 6));
    // Taken before any scrolling and compared at the end: recycling must reuse the six cells and
    // add no widget.
    const unsigned int children = l->getWidgetChildrenCount();
    int frames = 0;
    // 37 is no divisor of the pitch of 40, so rows cross the edges at ever different offsets.
    // Reaching start 9994 takes 9994 * 40 / 37, about 10,805 calls; the limit of 20,000 ends the
    // loop if the list stops advancing.
    while (l->getShowEnd() < 9999 && frames < 20000) {
        l->doScrollDistance(37, 0);
        // Most scrolls run without a frame in between, so the check on the next line sees the
        // cells as doScrollDistance left them. Recycling may not wait for the next update.
        if (++frames % 250 == 0) step();
        ASSERT_TRUE(consistent(l, 6)) << "frame " << frames;
    }
    EXPECT_EQ(9999, l->getShowEnd());
    EXPECT_EQ(9994, l->getShowStart());
    step(30);  // any bounce settles
    // The counter runs on from the first loop, so the way back has at least 20,000 calls of its
    // own.
    while (l->getShowStart() > 0 && frames < 40000) {
        l->doScrollDistance(-37, 0);
        if (++frames % 250 == 0) step();
        ASSERT_TRUE(consistent(l, 6)) << "frame " << frames;
    }
    // The loop stops at the first scroll that brings index 0 back, which leaves row 0 partly above
    // the edge: the position lies between 0 and one pitch.
    EXPECT_EQ(0, l->getShowStart());
    EXPECT_GE(scrollPos(l), 0);
    EXPECT_LT(scrollPos(l), 40);
    EXPECT_EQ(children, l->getWidgetChildrenCount());
    // Each row entered once on the way down and once on the way back.
    EXPECT_EQ(6 + (10000 - 6) * 2, rec->binds);
}

TEST_F(OldListViewTest, InertiaAfterAFlickFollowsTheDeceleration) {
    struct Case {
        float perFrame;
    } cases[] = {{6}, {12}, {24}};
    // At 60 frames a second the cases release at 180, 360 and 720 units per second. The first one
    // drags 24 units and then coasts 25.5 more, 49.5 in all; the last one drags 96 and coasts 426.
    for (const Case& c : cases) {
        OldUIListView* l = makeList(6, 10000);
        const float dt = kDt;
        drag(c.perFrame, 4);
        ASSERT_TRUE(l->isAutoScrolling()) << c.perFrame;
        // The release speed is half the press's average speed.
        float speed = (4 * c.perFrame) / (4 * dt) * 0.5f;
        EXPECT_NEAR(speed, l->getAutoScrollSpeed(), speed * 1e-4) << c.perFrame;
        double expected = 4 * c.perFrame;
        for (;;) {
            // The speed drops before the move, so a release at 180 coasts its first frame at 170.
            // Swapping the two steps would add one frame's travel at full speed to the expected
            // distance.
            speed -= dt * 600.0f;
            const float d = speed * dt;
            // Ends the coasting once the speed is used up; without it the sum would run backwards.
            if (d <= 0) break;
            expected += d;
        }
        // 300 frames are five seconds, while the fastest case comes to rest after about 1.2.
        step(300);
        EXPECT_FALSE(l->isAutoScrolling());
        EXPECT_NEAR(expected, scrollPos(l), 0.05) << c.perFrame;
        EXPECT_TRUE(consistent(l, 6));
        // The lists of all cases lie at the same place in the group, so the old one goes before
        // the next case sends touches.
        group->removeWidget(l);
    }
}

TEST_F(OldListViewTest, DraggingPastTheTopBouncesBackInAFifthOfASecond) {
    struct Case {
        bool bounce;
        float dragged;  // how far the content follows a 30-unit drag down
    } cases[] = {{true, 30}, {false, 0}};
    for (const Case& c : cases) {
        // The recorder serves both cases, and the counts below must belong to one list alone.
        rec->scrollEvents.clear();
        OldUIListView* l = makeList(6, 10000);
        l->setBouncedEnable(c.bounce);
        touch(CCTOUCHBEGAN, 100, 100);
        for (int i = 1; i <= 3; ++i) {
            step();
            touch(CCTOUCHMOVED, 100, 100 - 10.0f * i);
        }
        // With bounce the content follows the finger from 200 down to 170; without it the first
        // row stays at the edge.
        EXPECT_FLOAT_EQ(200 - c.dragged, l->getShownCells().front()->getTopInParent()) << c.bounce;
        touch(CCTOUCHENDED, 100, 70);
        // Letting go past the edge starts the bounce and has reported the scroll to the top once.
        // The bounce event itself is due only when the content is back, as the check half-way
        // shows.
        EXPECT_EQ(c.bounce, l->isBouncing());
        EXPECT_EQ(c.bounce ? 1 : 0, rec->count(CCS_SCROLLVIEW_EVENT_SCROLL_TO_TOP));
        if (c.bounce) {
            step(6);  // 0.1 s: half-way
            // Half of the 30 units are made up after half the time, so the top stands at 170 + 15.
            EXPECT_NEAR(185, l->getShownCells().front()->getTopInParent(), 0.01);
            EXPECT_EQ(0, rec->count(CCS_SCROLLVIEW_EVENT_BOUNCE_TOP));
        }
        // Together with the six frames above this makes 14, about 0.23 s, just past the 0.2 s that
        // the bounce takes.
        step(8);
        EXPECT_FALSE(l->isBouncing());
        EXPECT_FALSE(l->isAutoScrolling());
        EXPECT_FLOAT_EQ(200, l->getShownCells().front()->getTopInParent());
        EXPECT_EQ(c.bounce ? 1 : 0, rec->count(CCS_SCROLLVIEW_EVENT_BOUNCE_TOP));
        EXPECT_TRUE(consistent(l, 6));
        group->removeWidget(l);
    }
}

TEST_F(OldListViewTest, ReloadNearTheEndNeverBindsPastTheData) {
    // More cells than fill the view (the caller added eight).
    struct Case {
        int cells, length, start, showStart;
    } cases[] = {{8, 100, 98, 92}, {8, 100, 94, 92}, {8, 100, 10, 10}, {6, 100, 98, 94}, {8, 5, 3, 0}, {8, 0, 3, 0}};
    // The start is pulled back until all cells have data: 8 cells over 100 items can start no
    // later than 92, 6 cells no later than 94. Start 94 with 8 cells is pulled back too, as it
    // would need index 101. With 5 items the limit would be negative, so it becomes 0.
    for (const Case& c : cases) {
        rec->bound.clear();
        OldUIListView* l = makeList(c.cells, -1);
        int highest = -1;
        rec->onBind = [&](int index) { highest = std::max(highest, index); };
        l->reloadWithLength(c.length, c.start);
        EXPECT_EQ(c.showStart, l->getShowStart()) << c.cells << " " << c.start;
        // For empty data this reads -1 <= -1, so it holds only if nothing was bound at all.
        EXPECT_LE(highest, c.length - 1) << c.cells << " " << c.start;
        EXPECT_TRUE(consistent(l, static_cast<size_t>(c.cells))) << c.cells << " " << c.start;
        // The hook captures a local of this iteration by reference and must not outlive it.
        rec->onBind = nullptr;
        group->removeWidget(l);
    }
}

TEST_F(OldListViewTest, SeveralCellsPastAnEdgeStopRecyclingAtTheEndOfTheData) {
    // Eight cells, the list ends two below the last bound one... going up,
    // two cells start above the view (a negative leading margin).
    {
        // The cells start at y 240, so the first two lie at or above the upper edge of 200 and
        // both qualify for recycling on the first move up.
        OldUIListView* l = makeList(8, -1, 240);
        int highest = -1;
        rec->onBind = [&](int index) { highest = std::max(highest, index); };
        // Indices 0 to 7 are bound and only 8 is left. The first cell can take it; moving the
        // second as well would ask for index 9.
        l->initChildWithDataLength(9);
        ASSERT_EQ(7, l->getShowEnd());
        l->doScrollDistance(1, 0);
        EXPECT_LE(highest, 8);
        EXPECT_EQ(8, l->getShowEnd());
        EXPECT_TRUE(consistent(l, 8));
        rec->onBind = nullptr;
        group->removeWidget(l);
    }
    // ... going down from start 1, three cells are below the view.
    {
        // Rows at y -40, -80 and -120 are out of view at the bottom, so three cells could move to
        // the top while only index 0 is free there. A second move would bind -1.
        OldUIListView* l = makeList(8, -1);
        int lowest = 1000;
        rec->onBind = [&](int index) { lowest = std::min(lowest, index); };
        l->reloadWithLength(100, 1);
        ASSERT_EQ(1, l->getShowStart());
        l->doScrollDistance(-1, 0);
        EXPECT_GE(lowest, 0);
        EXPECT_EQ(0, l->getShowStart());
        EXPECT_EQ(static_cast<int>(l->getShownCells().size()) - 1, l->getShowEnd());
        rec->onBind = nullptr;
        group->removeWidget(l);
    }
}

TEST_F(OldListViewTest, BadArgumentsGiveClearResults) {
    // A pitch under one unit: no integer remainder test.
    OldUIListView* l = makeList(2, -1, 100, 0.5f);
    // 200 / 0.5 gives 400 rows and one spare. The count comes from the view and the pitch, not
    // from the two cells that were added.
    EXPECT_EQ(401, l->getVisibleCellCount());
    group->removeWidget(l);
    // Negative lengths are empty data.
    l = makeList(6, -5);
    EXPECT_EQ(0, l->getDataLength());
    EXPECT_EQ(0, l->getShowCellCount());
    l->reloadWithLength(-3, 2);
    EXPECT_EQ(0, l->getDataLength());
    EXPECT_EQ(0, l->getShowCellCount());
    EXPECT_EQ(0, rec->binds);
    // No null cell, no cell twice.
    const unsigned int children = l->getWidgetChildrenCount();
    EXPECT_FALSE(l->addListItem(nullptr));
    // Adding a cell the list already has counts as success but changes neither the item list nor
    // the child count.
    EXPECT_TRUE(l->addListItem(l->getItemWidgets()[2]));
    EXPECT_EQ(6u, l->getItemWidgets().size());
    EXPECT_EQ(children, l->getWidgetChildrenCount());
    // Out-of-range lookups.
    l->initChildWithDataLength(3);
    // With three items the valid indices are 0 to 2, and 3 is the first one past the end.
    EXPECT_EQ(nullptr, l->getCellByIndex(3));
    EXPECT_EQ(nullptr, l->getShowCellByIndex(-1));
    EXPECT_EQ(l->getItemWidgets()[1], l->getCellByIndex(1));
}

TEST_F(OldListViewTest, TheDetailCellFoldsOpenAndShutAndIsNeverLeftHalfWay) {
    OldUIListView* l = makeList(6, 50);
    Layout* detail = Layout::create();
    detail->setSize(CCSize(200, 60));
    l->setDetailCell(detail);
    l->setDetailEnabled(true);
    Widget* row1 = l->getCellByIndex(1);
    // With the detail enabled, a click on a row unfolds the detail cell below it, and a second
    // click on the same row folds it shut.
    l->onCellClick(row1, 1);
    EXPECT_TRUE(l->isFoldRunning());
    // 20 frames are a third of a second, just longer than the 0.3 s fold.
    step(20);
    EXPECT_FALSE(l->isFoldRunning());
    EXPECT_EQ(1, l->getDetailCellIndex());
    // Row 2 starts at y 80 and is pushed down by the detail height of 60.
    EXPECT_FLOAT_EQ(80 - 60, l->getCellByIndex(2)->getPositionY());
    EXPECT_FLOAT_EQ(0, detail->getPositionY());  // slid into the container's visible part
    // A press during the fold is ignored.
    l->onCellClick(row1, 1);  // fold shut (0.3 s)
    ASSERT_TRUE(l->isFoldRunning());
    // The drag itself runs three frames, 0.05 s, so the fold is still under way for the whole
    // press.
    drag(-15, 3);
    EXPECT_EQ(0, l->getShowStart());
    EXPECT_FLOAT_EQ(200, l->getShownCells().front()->getTopInParent());
    // A scroll within the fold finishes it at once.
    l->doScrollDistance(12, 0.1f);
    EXPECT_FALSE(l->isFoldRunning());
    EXPECT_EQ(-1, l->getDetailCellIndex());
    step(30);
    EXPECT_TRUE(consistent(l, 6));
    EXPECT_FALSE(detail->isVisible());
    // The detail cell still opens, and a reload during the unfold leaves the
    // new binding in place.
    l->onCellClick(l->getCellByIndex(3), 3);
    EXPECT_TRUE(l->isFoldRunning());
    // Five frames are about 0.08 s, so the reload meets the fold part-way.
    step(5);
    l->reloadWithLength(50, 10);
    EXPECT_FALSE(l->isFoldRunning());
    // Gives a fold that was not really stopped the time to shift the new rows, which the checks
    // below would show.
    step(30);
    EXPECT_EQ(10, l->getShowStart());
    EXPECT_FLOAT_EQ(200, l->getShownCells().front()->getTopInParent());
    EXPECT_TRUE(consistent(l, 6));
    // Clicking another cell closes the open one at once and unfolds the new one.
    l->onCellClick(l->getCellByIndex(11), 11);
    step(20);
    l->onCellClick(l->getCellByIndex(13), 13);
    step(20);
    EXPECT_EQ(13, l->getDetailCellIndex());
    // Row 14 lies one pitch plus the detail height below row 13, while row 12 is back to one pitch
    // below row 11: just one gap is open.
    EXPECT_FLOAT_EQ(l->getCellByIndex(13)->getPositionY() - 40 - 60, l->getCellByIndex(14)->getPositionY());
    EXPECT_FLOAT_EQ(l->getCellByIndex(11)->getPositionY() - 40, l->getCellByIndex(12)->getPositionY());
}

TEST_F(OldListViewTest, TheSelectionFrameFollowsTheChosenRowAndSurvivesReplacement) {
    OldUIListView* l = makeList(6, 50);
    Layout* frame = Layout::create();
    frame->setSize(CCSize(200, 40));
    l->setClickSelected(true, frame);
    step();  // the list is the frame's only owner now
    l->onCellClick(l->getCellByIndex(2), 2);
    EXPECT_EQ(2, l->getSelectedIndex());
    EXPECT_TRUE(frame->isVisible());
    // Row 2 spans 80 to 120 and the frame is placed by the row's middle, 100. It then moves along
    // with the content, to 115 after a scroll of 15.
    EXPECT_FLOAT_EQ(80 + 20, frame->getPositionY());
    l->doScrollDistance(15, 0);
    EXPECT_FLOAT_EQ(115, frame->getPositionY());
    // The same frame again, toggled off and on.
    l->setClickSelected(false, frame);
    EXPECT_EQ(frame, l->getSelectionFrame());
    EXPECT_EQ(l, frame->getParent());
    l->setClickSelected(true, frame);
    EXPECT_EQ(l, frame->getParent());
    l->unselectCell();
    EXPECT_FALSE(frame->isVisible());
    // The same postfix item and detail cell again.
    Layout* postfix = Layout::create();
    postfix->setSize(CCSize(200, 30));
    l->setPostfixItem(postfix);
    Layout* detail = Layout::create();
    detail->setSize(CCSize(200, 60));
    l->setDetailCell(detail);
    // Drains the creation references, so setting the same two widgets again puts them to the same
    // test as the frame above.
    step();
    l->setPostfixItem(postfix);
    l->setDetailCell(detail);
    EXPECT_EQ(l, postfix->getParent());
    // The detail cell hangs in its container, not directly in the list.
    EXPECT_EQ(l->getDetailContainer(), detail->getParent());
    l->doScrollDistance(10, 0);
    EXPECT_TRUE(consistent(l, 6));
}

TEST_F(OldListViewTest, ScrollToLandsExactlyAndReportsArrivalOnce) {
    OldUIListView* l = makeList(6, 1000);
    // At once, twenty rows away.
    l->scrollToTopLeftCellIndex(20, 0, 0, rec, listscrolltodoneselector(OldListRecorder::arrived));
    ASSERT_NE(nullptr, l->getCellByIndex(20));
    EXPECT_FLOAT_EQ(200, l->getCellByIndex(20)->getTopInParent());
    // Checked before any frame has run: a scroll without duration reports its arrival inside the
    // call.
    ASSERT_EQ(1u, rec->arrivals.size());
    EXPECT_EQ(std::make_pair(20, true), rec->arrivals[0]);
    step(30);
    EXPECT_EQ(1u, rec->arrivals.size());
    // Animated, with increments larger than a pitch per frame.
    struct Case {
        int index;
        bool topLeft;
        float timePerCell;
    } cases[] = {{530, true, 0.002f}, {510, true, 0.05f}, {300, false, 0.01f}, {999, false, 0.001f}};
    // The immediate scroll above has already reported once.
    size_t told = 1;
    for (const Case& c : cases) {
        if (c.topLeft)
            l->scrollToTopLeftCellIndex(c.index, 0, c.timePerCell, rec,
                                        listscrolltodoneselector(OldListRecorder::arrived));
        else
            l->scrollToBottomRightCellIndex(c.index, 0, c.timePerCell, rec,
                                            listscrolltodoneselector(OldListRecorder::arrived));
        step(200);
        ++told;
        // Has to stop the test on failure, because the next line reads the last entry.
        ASSERT_EQ(told, rec->arrivals.size()) << c.index;
        EXPECT_EQ(std::make_pair(c.index, c.topLeft), rec->arrivals.back());
        ASSERT_NE(nullptr, l->getCellByIndex(c.index)) << c.index;
        if (c.topLeft)
            EXPECT_FLOAT_EQ(200, l->getCellByIndex(c.index)->getTopInParent()) << c.index;
        else
            EXPECT_FLOAT_EQ(0, l->getCellByIndex(c.index)->getBottomInParent()) << c.index;
        EXPECT_TRUE(consistent(l, 6)) << c.index;
    }
}

TEST_F(OldListViewTest, HandlersMayRebindClearOrRemoveTheListDuringItsEvents) {
    // A bind handler that rebinds elsewhere.
    OldUIListView* l = makeList(6, 100);
    // The reload binds cells too and so enters this handler again; without the flag it would
    // reload without end.
    bool once = true;
    rec->onBind = [&](int) {
        if (once) {
            once = false;
            l->reloadWithLength(100, 50);
        }
    };
    l->doScrollDistance(40, 0);
    // The scroll that triggered the bind may not go on after the reload: start 50 has to sit
    // exactly at the top, not 40 units further.
    EXPECT_EQ(50, l->getShowStart());
    EXPECT_FLOAT_EQ(200, l->getShownCells().front()->getTopInParent());
    EXPECT_TRUE(consistent(l, 6));
    // A bind handler that clears the list; it can then be rebuilt.
    rec->onBind = [&](int) { l->removeAllChildren(); };
    l->doScrollDistance(40, 0);
    // The hook must be gone before the rebuild, or the first new bind would clear the list again.
    rec->onBind = nullptr;
    EXPECT_TRUE(l->getItemWidgets().empty());
    EXPECT_TRUE(l->getShownCells().empty());
    EXPECT_EQ(0, l->getDataLength());
    EXPECT_EQ(0u, l->getWidgetChildrenCount());
    // Scrolling a list without cells or data has to do nothing.
    l->doScrollDistance(40, 0);
    for (int i = 0; i < 6; ++i) {
        Layout* c = Layout::create();
        c->setSize(CCSize(200, 40));
        c->setPosition(CCPoint(0, 160 - 40.0f * i));
        l->addListItem(c);
    }
    rec->bound.clear();
    l->initChildWithDataLength(30);
    l->doScrollDistance(70, 0);
    EXPECT_TRUE(consistent(l, 6));
    // A scroll handler that removes the list, its last owner, mid-step.
    rec->onScroll = [&](int type) {
        if (type == CCS_SCROLLVIEW_EVENT_SCROLLING) {
            rec->onScroll = nullptr;
            l->removeFromParentAndCleanup(true);
        }
    };
    // Drains the pool reference from creation, so the group holds the only one left.
    step();
    l->doScrollDistance(40, 0);
    EXPECT_EQ(nullptr, l->getParent());
    step();
}

TEST_F(OldListViewTest, RemovingChildrenBehindTheListsBackLeavesNoDanglingItem) {
    OldUIListView* l = makeList(6, 50);
    Layout* postfix = Layout::create();
    postfix->setSize(CCSize(200, 30));
    l->setPostfixItem(postfix);
    Layout* detail = Layout::create();
    detail->setSize(CCSize(200, 60));
    l->setDetailCell(detail);
    l->setDetailEnabled(true);
    l->onCellClick(l->getCellByIndex(1), 1);
    // Three frames into the unfold, so the container is removed while the fold still works on it.
    step(3);
    Layout* container = l->getDetailContainer();
    // removeChild goes around the setters. The list has to notice by itself that its postfix item
    // and detail container are gone and drop its pointers to them.
    l->removeChild(postfix);
    l->removeChild(container);
    step();
    EXPECT_EQ(nullptr, l->getPostfixItem());
    EXPECT_EQ(nullptr, l->getDetailContainer());
    EXPECT_EQ(-1, l->getDetailCellIndex());
    EXPECT_FALSE(l->isFoldRunning());
    l->doScrollDistance(30, 0);
    // The detail is still enabled but has no container any more, so the click may not start from
    // the old one.
    l->onCellClick(l->getCellByIndex(2), 2);
    step(30);
    // A full removal forgets everything; the next cells are the only ones.
    l->setPostfixItem(Layout::create());
    l->removeAllChildren();
    step();
    EXPECT_EQ(nullptr, l->getPostfixItem());
    l->doScrollDistance(30, 0);
    for (int i = 0; i < 6; ++i) {
        Layout* c = Layout::create();
        c->setSize(CCSize(200, 40));
        c->setPosition(CCPoint(0, 160 - 40.0f * i));
        l->addListItem(c);
    }
    rec->bound.clear();
    l->initChildWithDataLength(20);
    EXPECT_EQ(6u, l->getItemWidgets().size());
    l->doScrollDistance(50, 0);
    EXPECT_TRUE(consistent(l, 6));
}

TEST(OldListViewScriptTest, ScriptsBuildAndQueryTheList) {
    // The view is 100 high with rows of 40, placed at y 60, 20, -20 and -60. No handlers are set,
    // so this also shows that binding works without a listener.
    vorn_test::ScriptHost host({{"scripts/main.lua", R"(
scene = CCScene:create()
CCDirector:sharedDirector():runWithScene(scene)
list = OldUIListView:create()
list:setSize(CCSizeMake(200, 100))
for i = 0, 3 do
    local c = Layout:create()
    c:setSize(CCSizeMake(200, 40))
    c:setPosition(ccp(0, 60 - 40 * i))
    list:addListItem(c)
end
list:setDirection(LISTVIEW_DIR_VERTICAL)
list:initChildWithDataLength(10)
)"}});
    EXPECT_EQ("4 10 0 3", host.eval("list:getShowCellCount() .. ' ' .. list:getDataLength() .. ' ' .. "
                                    "list:getShowStart() .. ' ' .. list:getShowEnd()"));
    EXPECT_EQ("1 ListViewEx", host.eval("list:getDirection() .. ' ' .. list:getDescription()"));
    // Position and data index agree only while the first shown row is 0; after the reload below
    // they differ.
    EXPECT_EQ("true", host.eval("list:getShowCellByIndex(1) == list:getCellByIndex(1)"));
    // Keeps the index of the latest bind, here the last of the rows 0 to 3.
    EXPECT_EQ("3", host.eval("list:getUpdateDataIndex()"));
    ASSERT_EQ("", host.run("list:reloadWithLength(10, 9)"));
    // Start 9 would leave three of the four cells without data, so it is pulled back to 10 - 4.
    EXPECT_EQ("6 9", host.eval("list:getShowStart() .. ' ' .. list:getShowEnd()"));
    EXPECT_EQ("true false", host.eval("tostring(list:isScrollEnabled()) .. ' ' .. tostring(list:isAtTopBoundary())"));
    // Row 0 exists in the data but no cell shows it now, and the lookup finds just bound rows.
    EXPECT_EQ("nil", host.eval("list:getCellByIndex(0)"));
}

}  // namespace
