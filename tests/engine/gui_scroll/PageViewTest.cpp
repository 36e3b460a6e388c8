// The page view: turning by drag past or short of the threshold, the settling
// speed, the cell size and x offset placement, the relative page move and its
// clamp, the page list, drags over a page's child, touch logic a subclass
// skips, and a handler that removes the view in its turning event.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/base/CCArray.h"
#include "tests/engine/gui_scroll/ScrollFixture.h"

using namespace engine;

namespace {

class PageViewTest : public vorn_test::ScrollFixture {
protected:
    // A 300 x 200 view at (100, 100) with `pages` pages of its size.
    template <class View = PageView>
    View* makePager(int pages, View* view = nullptr) {
        if (!view) view = View::create();
        view->setAnchorPoint(CCPoint(0, 0));
        view->setSize(CCSize(300, 200));
        view->setPosition(CCPoint(100, 100));
        for (int i = 0; i < pages; ++i) {
            Layout* page = Layout::create();
            page->setSize(CCSize(300, 200));
            view->addPage(page);
        }
        view->addEventListenerPageView(recorder, pagevieweventselector(vorn_test::ScrollEventRecorder::onPage));
        group->addWidget(view);
        return view;
    }
    static std::vector<float> pageXs(PageView* view) {
        std::vector<float> xs;
        for (int i = 0; i < view->getPageCount(); ++i) xs.push_back(view->getPage(i)->getPositionX());
        return xs;
    }
    static std::vector<float> restXs(int count, float step, int current, float offset) {
        std::vector<float> xs;
        for (int i = 0; i < count; ++i) xs.push_back(step * (i - current) + offset);
        return xs;
    }
    int stepUntilSettled(PageView* view, int bound = 600) {
        int frames = 0;
        while (view->isAutoScrolling() && frames < bound) {
            step();
            ++frames;
        }
        return frames;
    }
};

struct TurnCase {
    const char* name;
    int start;
    float fingerDx;
    float pageXAtRelease;  // the start page's x when the finger lifts
    int end;
};

TEST_F(PageViewTest, TurningByDragPastOrShortOfTheThreshold) {
    const TurnCase cases[] = {
        {"left 160 turns to the next page", 0, -160, -160, 1},
        {"left 150, exactly half a page, turns", 0, -150, -150, 1},
        {"left 140 settles back", 0, -140, -140, 0},
        {"right on the first page is clamped", 0, 200, 0, 0},
        {"right 155 from the middle page turns back", 1, 155, 155, 0},
        {"right 100 from the middle page settles back", 1, 100, 100, 1},
        {"left on the last page is clamped", 2, -200, 0, 2},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        PageView* view = makePager(3);
        view->setCurPageIndex(c.start);
        view->updateChildrenPosition();
        recorder->page.clear();
        drag(CCPoint(250, 200), CCPoint(250 + c.fingerDx, 200), 5);
        EXPECT_FLOAT_EQ(c.pageXAtRelease, view->getPage(c.start)->getPositionX());
        EXPECT_EQ(c.end, view->getCurPageIndex());
        EXPECT_TRUE(recorder->page.empty()) << "the event waits for the settle";
        const int frames = stepUntilSettled(view);
        EXPECT_LE(frames, 13);
        EXPECT_EQ(restXs(3, 300, c.end, 0), pageXs(view)) << "rests exactly";
        EXPECT_EQ(std::vector<int>({PAGEVIEW_EVENT_TURNING}), recorder->page);
        detach(view);
    }
}

struct SpeedCase {
    float factor;
    int frames;  // at |distance| / 0.2 x factor points per second
};

TEST_F(PageViewTest, ScrollSpeedSetsTheSettleRate) {
    const SpeedCase cases[] = {{1, 12}, {2, 6}, {0.5f, 24}, {3, 4}};
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.factor);
        PageView* view = makePager(3);
        EXPECT_EQ(1.0f, view->getScrollSpeed());
        view->setScrollSpeed(c.factor);
        view->setScrollSpeed(0);  // refused
        view->setScrollSpeed(-1);
        EXPECT_EQ(c.factor, view->getScrollSpeed());
        recorder->page.clear();
        view->scrollToPage(1);
        EXPECT_EQ(1, view->getCurPageIndex());
        EXPECT_FLOAT_EQ(-300, view->getAutoScrollDistance());
        step(c.frames / 2);
        EXPECT_NEAR(150, view->getPage(1)->getPositionX(), 0.01) << "half way at half the time";
        step(c.frames / 2 - 1);
        EXPECT_TRUE(view->isAutoScrolling());
        EXPECT_TRUE(recorder->page.empty());
        step(2);
        EXPECT_FALSE(view->isAutoScrolling());
        EXPECT_EQ(restXs(3, 300, 1, 0), pageXs(view));
        EXPECT_EQ(std::vector<int>({PAGEVIEW_EVENT_TURNING}), recorder->page);
        detach(view);
    }
}

struct CellCase {
    const char* name;
    CCSize cellSize;
    float xOffset;
    int current;
    float step;
};

// Page i lies at step x (i - current) + x offset, step being the cell width
// when a cell size is set, else the view's width.
TEST_F(PageViewTest, CellSizeAndXoffsetPlacePages) {
    const CellCase cases[] = {
        {"defaults", CCSize(0, 0), 0, 0, 300},
        {"defaults on the last page", CCSize(0, 0), 0, 2, 300},
        {"cell 200", CCSize(200, 100), 0, 1, 200},
        {"cell 200, offset 50", CCSize(200, 100), 50, 1, 200},
        {"offset 40", CCSize(0, 0), 40, 0, 300},
        {"cell 120, offset -30, page 3", CCSize(120, 200), -30, 3, 120},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        PageView* view = makePager(4);
        view->setLayoutType(LAYOUT_LINEAR_VERTICAL);  // the view places its pages itself
        view->setCurPageIndex(c.current);
        view->setCellSize(c.cellSize);
        view->setCellXoffset(c.xOffset);
        EXPECT_EQ(c.step, view->getPageStep());
        view->sortAllChildren();
        EXPECT_EQ(restXs(4, c.step, c.current, c.xOffset), pageXs(view));
        // A settle rests on the same rule.
        const int target = c.current == 0 ? 2 : 0;
        view->scrollToPage(target);
        stepUntilSettled(view);
        EXPECT_EQ(restXs(4, c.step, target, c.xOffset), pageXs(view));
        // So does a drag past half a step.
        drag(CCPoint(250, 200), CCPoint(250 + (target == 0 ? -1 : 1) * (c.step / 2 + 10), 200), 5);
        stepUntilSettled(view);
        const int turned = target == 0 ? 1 : target - 1;
        EXPECT_EQ(turned, view->getCurPageIndex());
        EXPECT_EQ(restXs(4, c.step, turned, c.xOffset), pageXs(view));
        detach(view);
    }
}

// The relative page move: every page moves by the offset, clamped so the
// first page stays at or left of the x offset and the last at or right of it.
TEST_F(PageViewTest, RelativePageMoveClampsAtTheFirstAndLastPage) {
    PageView* view = makePager(3);
    EXPECT_TRUE(view->scrollPages(-600));
    EXPECT_EQ(restXs(3, 300, 2, 0), pageXs(view));
    EXPECT_FALSE(view->scrollPages(-100));
    EXPECT_EQ(restXs(3, 300, 2, 0), pageXs(view));
    view->updateChildrenPosition();  // the index is still 0
    EXPECT_EQ(restXs(3, 300, 0, 0), pageXs(view));
    EXPECT_FALSE(view->scrollPages(-700));
    EXPECT_EQ(restXs(3, 300, 2, 0), pageXs(view));
    view->updateChildrenPosition();
    EXPECT_FALSE(view->scrollPages(50));
    EXPECT_EQ(restXs(3, 300, 0, 0), pageXs(view));
    EXPECT_TRUE(view->scrollPages(-120));
    EXPECT_TRUE(view->scrollPages(70));
    EXPECT_EQ(restXs(3, 300, 0, -50), pageXs(view));

    // A subclass's immediate page change: the index, then the move by
    // -step x page from page 0; no event follows.
    view->updateChildrenPosition();
    view->setCurPageIndex(2);
    view->scrollPages(-300.0f * 2);
    EXPECT_EQ(restXs(3, 300, 2, 0), pageXs(view));
    step(20);
    EXPECT_TRUE(recorder->page.empty());

    // A pending distance set on its own starts nothing.
    view->setAutoScrollDistance(300);
    step(20);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_EQ(restXs(3, 300, 2, 0), pageXs(view));
    EXPECT_TRUE(recorder->page.empty());
}

TEST_F(PageViewTest, PageListOperations) {
    PageView* view = makePager(2);
    Layout* first = view->getPage(0);
    view->addPage(nullptr);
    view->addPage(first);  // already a page
    EXPECT_EQ(2, view->getPageCount());
    EXPECT_EQ(nullptr, view->getPage(2));
    EXPECT_EQ(nullptr, view->getPage(-1));

    Layout* inserted = Layout::create();
    view->insertPage(inserted, 0);
    EXPECT_EQ(inserted, view->getPage(0));
    EXPECT_EQ(first, view->getPage(1));
    EXPECT_EQ(3u, view->getPages()->count());
    EXPECT_EQ(restXs(3, 300, 0, 0), pageXs(view));

    Widget* w = Widget::create();
    view->addWidgetToPage(w, 3, true);  // a new page of the view's size
    EXPECT_EQ(4, view->getPageCount());
    EXPECT_EQ(view->getPage(3), w->getParent());
    EXPECT_EQ(CCSize(300, 200), view->getPage(3)->getSize());
    Widget* w2 = Widget::create();
    view->addWidgetToPage(w2, 1, false);
    EXPECT_EQ(first, w2->getParent());
    view->addWidgetToPage(Widget::create(), 9, true);  // out of range
    EXPECT_EQ(4, view->getPageCount());

    view->setCurPageIndex(3);
    view->updateChildrenPosition();
    view->removePageAtIndex(3);  // the current page: the index follows
    EXPECT_EQ(3, view->getPageCount());
    EXPECT_EQ(2, view->getCurPageIndex());
    EXPECT_EQ(restXs(3, 300, 2, 0), pageXs(view));
    view->removePageAtIndex(5);
    view->removePageAtIndex(-1);
    EXPECT_EQ(3, view->getPageCount());

    detach(first);  // a page node leaving the view leaves the list
    EXPECT_EQ(2, view->getPageCount());
    EXPECT_FALSE(view->getPages()->containsObject(first));
    view->removePage(inserted);
    EXPECT_EQ(1, view->getPageCount());
    view->removeAllPages();
    EXPECT_EQ(0, view->getPageCount());
    EXPECT_EQ(0, view->getCurPageIndex());
    drag(CCPoint(250, 200), CCPoint(50, 200), 5);  // no pages: nothing to settle
    EXPECT_FALSE(view->isAutoScrolling());
}

// A drag that begins on a page's button turns the page and cancels the button.
TEST_F(PageViewTest, DragOverAPagesChildTurnsAndCancelsIt) {
    PageView* view = makePager(2);
    Widget* button = Widget::create();
    button->setAnchorPoint(CCPoint(0, 0));
    button->setSize(CCSize(300, 200));
    button->setTouchEnabled(true);
    button->addTouchEventListener(recorder, toucheventselector(vorn_test::ScrollEventRecorder::onTouch));
    button->addClickEventListener(recorder, clickeventselector(vorn_test::ScrollEventRecorder::onClick));
    view->getPage(0)->addChild(button);

    tap(250, 200);
    EXPECT_EQ(1, recorder->clicks);
    stepUntilSettled(view);
    EXPECT_EQ(0, view->getCurPageIndex());
    recorder->touch.clear();

    drag(CCPoint(250, 200), CCPoint(50, 200), 5);
    stepUntilSettled(view);
    EXPECT_EQ(1, view->getCurPageIndex());
    EXPECT_EQ(1, recorder->clicks);
    ASSERT_FALSE(recorder->touch.empty());
    EXPECT_EQ(TOUCH_EVENT_CANCELED, recorder->touch.back());
}

// A row of a vertical list on a page: a sideways drag on the row turns the
// page, an upward one scrolls the list; either way the row is cancelled.
TEST_F(PageViewTest, ListOnAPageFollowsTheSameDrag) {
    PageView* view = makePager(2);
    ListView* list = ListView::create();
    list->setAnchorPoint(CCPoint(0, 0));
    list->setSize(CCSize(300, 200));
    list->setInertiaScrollEnabled(false);
    for (int i = 0; i < 4; ++i) {
        Widget* row = Widget::create();
        row->setSize(CCSize(300, 100));
        row->setTouchEnabled(true);
        row->addTouchEventListener(recorder, toucheventselector(vorn_test::ScrollEventRecorder::onTouch));
        list->pushBackCustomItem(row);
    }
    view->getPage(0)->addChild(list);
    step();
    const float top = list->getInnerContainer()->getPositionY();
    drag(CCPoint(250, 250), CCPoint(250, 290), 4);
    EXPECT_FLOAT_EQ(top + 40, list->getInnerContainer()->getPositionY());
    stepUntilSettled(view);
    EXPECT_EQ(0, view->getCurPageIndex());
    EXPECT_EQ(TOUCH_EVENT_CANCELED, recorder->touch.back());
    recorder->touch.clear();

    drag(CCPoint(350, 250), CCPoint(150, 250), 5);
    stepUntilSettled(view);
    EXPECT_EQ(1, view->getCurPageIndex());
    EXPECT_EQ(TOUCH_EVENT_CANCELED, recorder->touch.back());
}

// A subclass that switches the touch logic off: drags move nothing, the
// animated turn still works.
class LockedPageView : public PageView {
public:
    static LockedPageView* create() {
        LockedPageView* v = new LockedPageView();
        return autoreleasedIf(v, v->init());
    }
    bool locked = true;

protected:
    void handlePressLogic(const CCPoint& p) override {
        if (!locked) PageView::handlePressLogic(p);
    }
    void handleMoveLogic(const CCPoint& p) override {
        if (!locked) PageView::handleMoveLogic(p);
    }
    void handleReleaseLogic(const CCPoint& p) override {
        if (!locked) PageView::handleReleaseLogic(p);
    }
};

TEST_F(PageViewTest, SubclassSkipsThePressMoveReleaseLogic) {
    LockedPageView* view = makePager<LockedPageView>(3);
    drag(CCPoint(250, 200), CCPoint(50, 200), 5);
    step(20);
    EXPECT_EQ(restXs(3, 300, 0, 0), pageXs(view));
    EXPECT_TRUE(recorder->page.empty());
    view->scrollToPage(2);
    stepUntilSettled(view);
    EXPECT_EQ(restXs(3, 300, 2, 0), pageXs(view));
    EXPECT_EQ(std::vector<int>({PAGEVIEW_EVENT_TURNING}), recorder->page);
    view->locked = false;
    drag(CCPoint(250, 200), CCPoint(450, 200), 5);
    stepUntilSettled(view);
    EXPECT_EQ(1, view->getCurPageIndex());
}

class DyingPageView : public PageView {
public:
    explicit DyingPageView(bool* destroyed) : m_destroyed(destroyed) {}
    ~DyingPageView() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

TEST_F(PageViewTest, HandlerRemovesTheViewDuringItsTurningEvent) {
    bool destroyed = false;
    DyingPageView* view = new DyingPageView(&destroyed);
    ASSERT_TRUE(view->init());
    view->autorelease();
    makePager<PageView>(3, view);
    step();
    recorder->victim = view;
    recorder->removeOnPage = true;
    view->scrollToPage(1);
    step(20);
    EXPECT_EQ(nullptr, recorder->victim) << "the handler ran";
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(std::vector<int>({PAGEVIEW_EVENT_TURNING}), recorder->page);
}

TEST_F(PageViewTest, CloneKeepsPagesAndSettings) {
    PageView* view = makePager(2);
    view->getPage(1)->setName("second");
    view->setScrollSpeed(2.5f);
    view->setCellSize(CCSize(250, 200));
    view->setCellXoffset(25);
    PageView* copy = dynamic_cast<PageView*>(view->clone());
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(2, copy->getPageCount());
    EXPECT_STREQ("second", copy->getPage(1)->getName());
    EXPECT_NE(view->getPage(1), copy->getPage(1));
    EXPECT_EQ(2.5f, copy->getScrollSpeed());
    EXPECT_EQ(CCSize(250, 200), copy->getCellSize());
    EXPECT_EQ(25.0f, copy->getCellXoffset());
    EXPECT_EQ(restXs(2, 250, 0, 25), pageXs(copy));
}

}  // namespace
