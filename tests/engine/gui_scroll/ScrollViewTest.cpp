// The scroll view: drag and inertia stepped frame by frame, bounce at the four
// ends with their events, timed scrolls, clipping of taps, drags over a child,
// and a handler that removes the view inside its own event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "tests/engine/gui_scroll/ScrollFixture.h"

using namespace engine;

namespace {

class ScrollViewTest : public vorn_test::ScrollFixture {
protected:
    // A 100 x 100 view at (100, 100) with an inner container of `inner`.
    ScrollView* makeView(SCROLLVIEW_DIR direction, const CCSize& inner) {
        ScrollView* view = ScrollView::create();
        view->setAnchorPoint(CCPoint(0, 0));
        view->setSize(CCSize(100, 100));
        view->setPosition(CCPoint(100, 100));
        view->setDirection(direction);
        view->setInnerContainerSize(inner);
        view->addEventListenerScrollView(recorder, scrollvieweventselector(vorn_test::ScrollEventRecorder::onScroll));
        group->addWidget(view);
        return view;
    }
    // Steps until the view rests (bounded); returns the frames stepped.
    int stepUntilRest(ScrollView* view, int bound = 1200) {
        int frames = 0;
        while (view->isScrolling() && frames < bound) {
            step();
            ++frames;
        }
        return frames;
    }
    CCPoint offset(ScrollView* view) { return view->getInnerContainer()->getPosition(); }
};

TEST_F(ScrollViewTest, InnerContainerStartsAtTheTopAndIsAtLeastTheView) {
    ScrollView* view = makeView(SCROLLVIEW_DIR_VERTICAL, CCSize(50, 400));
    EXPECT_EQ(CCSize(100, 400), view->getInnerContainerSize());
    EXPECT_EQ(CCPoint(0, -300), offset(view));  // the top edge at the view's top
    view->setInnerContainerSize(CCSize(100, 250));
    EXPECT_EQ(CCPoint(0, -150), offset(view));  // the top edge stays
    Widget* child = Widget::create();
    view->addChild(child);
    EXPECT_EQ(view->getInnerContainer(), child->getParent());
    view->removeChild(child);
    EXPECT_EQ(nullptr, child->getParent());
}

// A flick upward: the content follows the finger, then coasts and slows frame
// by frame until it rests; the same drag gives the same path every time.
TEST_F(ScrollViewTest, DragThenInertiaSteppedToRest) {
    auto run = [this](std::vector<float>* path) {
        ScrollView* view = makeView(SCROLLVIEW_DIR_VERTICAL, CCSize(100, 2000));
        const float start = offset(view).y;
        drag(CCPoint(150, 110), CCPoint(150, 170), 6);  // 60 points in 6 frames: 600 pt/s
        EXPECT_FLOAT_EQ(start + 60, offset(view).y) << "the content follows the finger exactly";
        EXPECT_TRUE(view->isScrolling()) << "inertia after the release";
        float last = offset(view).y;
        float lastStep = 1e9f;
        int frames = 0;
        while (view->isScrolling() && frames < 1200) {
            step();
            ++frames;
            const float now = offset(view).y;
            path->push_back(now);
            EXPECT_GE(now, last) << "frame " << frames;
            EXPECT_LE(now - last, lastStep + 1e-3f) << "slows down, frame " << frames;
            lastStep = now - last;
            last = now;
        }
        EXPECT_LT(frames, 1200);
        EXPECT_GT(frames, 10);
        EXPECT_GT(offset(view).y, start + 60 + 100) << "coasted on after the finger left";
        EXPECT_LE(offset(view).y, 0.0f);
        const float rest = offset(view).y;
        detach(view);
        return rest;
    };
    std::vector<float> first, second;
    const float a = run(&first);
    const float b = run(&second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::vector<int>({SCROLLVIEW_EVENT_SCROLLING}), recorder->collapsedScroll());
}

// A slow drag that stops before the release leaves no inertia.
TEST_F(ScrollViewTest, FingerRestingBeforeReleaseLeavesNoInertia) {
    ScrollView* view = makeView(SCROLLVIEW_DIR_VERTICAL, CCSize(100, 2000));
    const float start = offset(view).y;
    drag(CCPoint(150, 110), CCPoint(150, 170), 6, false);
    step(12);  // 0.2 s without moving
    release(150, 170);
    EXPECT_FALSE(view->isScrolling());
    EXPECT_FLOAT_EQ(start + 60, offset(view).y);
}

// Bounce at each end: the drag arrives at the end (arrival event), goes past
// it at half the finger's speed, and the release bounces back to the end.
struct BounceCase {
    const char* name;
    SCROLLVIEW_DIR direction;
    CCPoint fingerBy;  // the drag, from the middle of the view
    CCPoint pastEnd;   // the offset at the release
    CCPoint end;       // where the bounce lands
    int arrival, bounce;
};

TEST_F(ScrollViewTest, BounceBackAtEachEndWithItsEventsInOrder) {
    const BounceCase cases[] = {
        {"top", SCROLLVIEW_DIR_VERTICAL, CCPoint(0, -150), CCPoint(0, -225), CCPoint(0, -200),
         SCROLLVIEW_EVENT_SCROLL_TO_TOP, SCROLLVIEW_EVENT_BOUNCE_TOP},
        {"bottom", SCROLLVIEW_DIR_VERTICAL, CCPoint(0, 150), CCPoint(0, 25), CCPoint(0, 0),
         SCROLLVIEW_EVENT_SCROLL_TO_BOTTOM, SCROLLVIEW_EVENT_BOUNCE_BOTTOM},
        {"left", SCROLLVIEW_DIR_HORIZONTAL, CCPoint(150, 0), CCPoint(25, 0), CCPoint(0, 0),
         SCROLLVIEW_EVENT_SCROLL_TO_LEFT, SCROLLVIEW_EVENT_BOUNCE_LEFT},
        {"right", SCROLLVIEW_DIR_HORIZONTAL, CCPoint(-150, 0), CCPoint(-225, 0), CCPoint(-200, 0),
         SCROLLVIEW_EVENT_SCROLL_TO_RIGHT, SCROLLVIEW_EVENT_BOUNCE_RIGHT},
    };
    for (const BounceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool vertical = c.direction == SCROLLVIEW_DIR_VERTICAL;
        ScrollView* view = makeView(c.direction, vertical ? CCSize(100, 300) : CCSize(300, 100));
        view->setBounceEnabled(true);
        if (vertical) view->jumpToPercentVertical(50);
        else view->jumpToPercentHorizontal(50);
        EXPECT_EQ(vertical ? CCPoint(0, -100) : CCPoint(-100, 0), offset(view));
        recorder->scroll.clear();

        // From 45 points before the view's centre, so the press is inside.
        const CCPoint from(150 - (c.fingerBy.x > 0 ? 45 : c.fingerBy.x < 0 ? -45 : 0),
                           150 - (c.fingerBy.y > 0 ? 45 : c.fingerBy.y < 0 ? -45 : 0));
        drag(from, from + c.fingerBy, 15);
        EXPECT_EQ(c.pastEnd, offset(view));
        EXPECT_EQ(std::vector<int>({SCROLLVIEW_EVENT_SCROLLING, c.arrival, SCROLLVIEW_EVENT_SCROLLING, c.bounce}),
                  recorder->collapsedScroll());
        const int frames = stepUntilRest(view);
        EXPECT_EQ(c.end, offset(view)) << "lands exactly on the end";
        EXPECT_GE(frames, 11);
        EXPECT_LE(frames, 13);  // 0.2 s
        EXPECT_EQ(std::vector<int>({SCROLLVIEW_EVENT_SCROLLING, c.arrival, SCROLLVIEW_EVENT_SCROLLING, c.bounce,
                                    SCROLLVIEW_EVENT_SCROLLING}),
                  recorder->collapsedScroll());
        detach(view);
        recorder->scroll.clear();
    }
}

TEST_F(ScrollViewTest, WithoutBounceTheDragStopsAtTheEnd) {
    ScrollView* view = makeView(SCROLLVIEW_DIR_VERTICAL, CCSize(100, 300));
    view->jumpToPercentVertical(50);
    recorder->scroll.clear();
    drag(CCPoint(150, 200), CCPoint(150, 50), 15);
    EXPECT_EQ(CCPoint(0, -200), offset(view));
    stepUntilRest(view);
    EXPECT_EQ(CCPoint(0, -200), offset(view));
    EXPECT_EQ(std::vector<int>({SCROLLVIEW_EVENT_SCROLLING, SCROLLVIEW_EVENT_SCROLL_TO_TOP}),
              recorder->collapsedScroll());
}

// A flick that coasts into an end: with bounce it runs past the end, brakes
// and bounces back; without bounce it stops at the end.
TEST_F(ScrollViewTest, InertiaIntoAnEndBouncesOrStops) {
    for (int bounce = 0; bounce < 2; ++bounce) {
        SCOPED_TRACE(bounce ? "bounce" : "no bounce");
        ScrollView* view = makeView(SCROLLVIEW_DIR_VERTICAL, CCSize(100, 400));
        view->setBounceEnabled(bounce != 0);
        view->jumpToPercentVertical(75);
        EXPECT_EQ(CCPoint(0, -75), offset(view));
        recorder->scroll.clear();
        drag(CCPoint(150, 110), CCPoint(150, 140), 3);  // 600 pt/s toward the bottom end
        EXPECT_EQ(CCPoint(0, -45), offset(view));
        float highest = offset(view).y;
        int frames = 0;
        while (view->isScrolling() && frames < 600) {
            step();
            ++frames;
            highest = std::max(highest, offset(view).y);
        }
        EXPECT_LT(frames, 600);
        EXPECT_EQ(CCPoint(0, 0), offset(view));
        if (bounce) {
            EXPECT_GT(highest, 0.0f) << "ran past the end";
            EXPECT_EQ(std::vector<int>({SCROLLVIEW_EVENT_SCROLLING, SCROLLVIEW_EVENT_SCROLL_TO_BOTTOM,
                                        SCROLLVIEW_EVENT_SCROLLING, SCROLLVIEW_EVENT_BOUNCE_BOTTOM,
                                        SCROLLVIEW_EVENT_SCROLLING}),
                      recorder->collapsedScroll());
        } else {
            EXPECT_EQ(0.0f, highest);
            EXPECT_EQ(std::vector<int>({SCROLLVIEW_EVENT_SCROLLING, SCROLLVIEW_EVENT_SCROLL_TO_BOTTOM}),
                      recorder->collapsedScroll());
        }
        detach(view);
        recorder->scroll.clear();
    }
}

TEST_F(ScrollViewTest, CloneKeepsSettingsAndContent) {
    ScrollView* view = makeView(SCROLLVIEW_DIR_BOTH, CCSize(300, 250));
    view->setBounceEnabled(true);
    view->setInertiaScrollEnabled(false);
    Widget* a = Widget::create();
    a->setName("a");
    view->addChild(a);
    Widget* b = Widget::create();
    b->setName("b");
    view->addChild(b);
    ScrollView* copy = dynamic_cast<ScrollView*>(view->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(SCROLLVIEW_DIR_BOTH, copy->getDirection());
    EXPECT_EQ(CCSize(300, 250), copy->getInnerContainerSize());
    EXPECT_TRUE(copy->isBounceEnabled());
    EXPECT_FALSE(copy->isInertiaScrollEnabled());
    EXPECT_TRUE(copy->isClippingEnabled());
    EXPECT_EQ(1u, copy->getWidgetChildrenCount()) << "only the inner container";
    ASSERT_EQ(2u, copy->getInnerContainer()->getWidgetChildrenCount());
    EXPECT_NE(nullptr, copy->getInnerContainer()->getChildByName("a"));
    EXPECT_NE(nullptr, copy->getInnerContainer()->getChildByName("b"));
}

// The listener family holds one native listener or one script handler.
TEST_F(ScrollViewTest, ARegistrationReplacesTheFamilysListener) {
    ScrollView* view = makeView(SCROLLVIEW_DIR_VERTICAL, CCSize(100, 300));
    view->addScrollViewEventScriptListener(0);  // clears the native listener
    view->jumpToBottom();
    EXPECT_TRUE(recorder->scroll.empty());
    view->addEventListenerScrollView(recorder, scrollvieweventselector(vorn_test::ScrollEventRecorder::onScroll));
    view->jumpToTop();
    EXPECT_EQ(std::vector<int>({SCROLLVIEW_EVENT_SCROLLING, SCROLLVIEW_EVENT_SCROLL_TO_TOP}), recorder->scroll);
}

// Numbers that are not numbers leave the widgets as they were.
TEST_F(ScrollViewTest, BadNumbersAreRefused) {
    const float nan = std::nanf(""), inf = INFINITY;
    ScrollView* view = makeView(SCROLLVIEW_DIR_VERTICAL, CCSize(100, 300));
    view->setInnerContainerSize(CCSize(nan, 500));
    view->setInnerContainerSize(CCSize(100, inf));
    EXPECT_EQ(CCSize(100, 300), view->getInnerContainerSize());
    view->scrollToBottom(nan, true);  // no time: at once
    EXPECT_EQ(CCPoint(0, 0), offset(view));
    view->scrollToTop(inf, false);
    EXPECT_EQ(CCPoint(0, -200), offset(view));
    view->jumpToPercentVertical(nan);  // the top
    EXPECT_EQ(CCPoint(0, -200), offset(view));
    EXPECT_FALSE(view->isScrolling());

    ListView* list = ListView::create();
    list->setItemsMargin(3);
    list->setItemsMargin(nan);
    EXPECT_EQ(3.0f, list->getItemsMargin());

    PageView* pages = PageView::create();
    pages->setSize(CCSize(100, 100));
    pages->addPage(Layout::create());
    pages->addPage(Layout::create());
    EXPECT_FALSE(pages->scrollPages(nan));
    EXPECT_EQ(100.0f, pages->getPage(1)->getPositionX());
    pages->setCellSize(CCSize(-5, 10));
    pages->setCellSize(CCSize(nan, 10));
    EXPECT_EQ(CCSize(0, 0), pages->getCellSize());
    pages->setCellXoffset(inf);
    EXPECT_EQ(0.0f, pages->getCellXoffset());
    pages->setScrollSpeed(inf);
    EXPECT_EQ(1.0f, pages->getScrollSpeed());
}

// Timed scrolls move frame by frame and land exactly on their target at the
// frame their time runs out, with the arrival event last.
struct TimedCase {
    const char* name;
    SCROLLVIEW_DIR direction;
    void (*start)(ScrollView*);
    float time;
    CCPoint target;
    int lastEvent;
};

TEST_F(ScrollViewTest, ScrollToWithTimeLandsExactly) {
    const TimedCase cases[] = {
        {"bottom eased", SCROLLVIEW_DIR_VERTICAL, [](ScrollView* v) { v->scrollToBottom(0.5f, true); }, 0.5f,
         CCPoint(0, 0), SCROLLVIEW_EVENT_SCROLL_TO_BOTTOM},
        {"25% linear", SCROLLVIEW_DIR_VERTICAL, [](ScrollView* v) { v->scrollToPercentVertical(25, 0.3f, false); },
         0.3f, CCPoint(0, -75), SCROLLVIEW_EVENT_SCROLLING},
        {"right", SCROLLVIEW_DIR_HORIZONTAL, [](ScrollView* v) { v->scrollToRight(0.25f, false); }, 0.25f,
         CCPoint(-100, -100), SCROLLVIEW_EVENT_SCROLL_TO_RIGHT},
        {"both 50/100", SCROLLVIEW_DIR_BOTH,
         [](ScrollView* v) { v->scrollToPercentBothDirection(CCPoint(50, 100), 0.4f, true); }, 0.4f,
         CCPoint(-50, 0), SCROLLVIEW_EVENT_SCROLL_TO_BOTTOM},
        {"bottom right", SCROLLVIEW_DIR_BOTH, [](ScrollView* v) { v->scrollToBottomRight(0.2f, false); }, 0.2f,
         CCPoint(-100, 0), SCROLLVIEW_EVENT_SCROLL_TO_RIGHT},
    };
    for (const TimedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = makeView(c.direction, CCSize(200, 200));
        EXPECT_EQ(CCPoint(0, -100), offset(view));  // the top left shown
        recorder->scroll.clear();
        c.start(view);
        const int frames = static_cast<int>(std::lround(c.time * 60));
        step(frames - 1);
        EXPECT_TRUE(view->isScrolling());
        EXPECT_NE(c.target, offset(view));
        step(2);
        EXPECT_FALSE(view->isScrolling());
        EXPECT_EQ(c.target, offset(view));
        ASSERT_FALSE(recorder->scroll.empty());
        EXPECT_EQ(c.lastEvent, recorder->scroll.back());
        detach(view);
    }
}

TEST_F(ScrollViewTest, JumpsMoveAtOnceAndReportTheEnd) {
    ScrollView* view = makeView(SCROLLVIEW_DIR_BOTH, CCSize(300, 300));
    view->jumpToBottomRight();
    EXPECT_EQ(CCPoint(-200, 0), offset(view));
    EXPECT_FALSE(view->isScrolling());
    view->jumpToTopLeft();
    EXPECT_EQ(CCPoint(0, -200), offset(view));
    view->jumpToPercentBothDirection(CCPoint(150, -20));  // clamped to (100, 0)
    EXPECT_EQ(CCPoint(-200, -200), offset(view));
    EXPECT_EQ(std::vector<int>({SCROLLVIEW_EVENT_SCROLLING, SCROLLVIEW_EVENT_SCROLL_TO_BOTTOM,
                                SCROLLVIEW_EVENT_SCROLL_TO_RIGHT, SCROLLVIEW_EVENT_SCROLLING,
                                SCROLLVIEW_EVENT_SCROLL_TO_TOP, SCROLLVIEW_EVENT_SCROLL_TO_LEFT,
                                SCROLLVIEW_EVENT_SCROLLING, SCROLLVIEW_EVENT_SCROLL_TO_RIGHT}),
              recorder->scroll);
}

// A child scrolled out of the view takes no tap; in view it does.
TEST_F(ScrollViewTest, TapOnChildScrolledOutOfViewHitsNothing) {
    ScrollView* view = makeView(SCROLLVIEW_DIR_VERTICAL, CCSize(100, 300));
    Widget* child = Widget::create();
    child->setAnchorPoint(CCPoint(0, 0));
    child->setSize(CCSize(100, 50));
    child->setPosition(CCPoint(0, 250));  // the top of the content: world y 150..200 at first
    child->setTouchEnabled(true);
    child->addTouchEventListener(recorder, toucheventselector(vorn_test::ScrollEventRecorder::onTouch));
    view->addChild(child);

    tap(150, 175);
    EXPECT_EQ(std::vector<int>({TOUCH_EVENT_BEGAN, TOUCH_EVENT_ENDED}), recorder->touch);
    recorder->touch.clear();

    view->jumpToBottom();  // the child now lies at world y 350..400, above the view
    EXPECT_EQ(CCPoint(0, 0), offset(view));
    EXPECT_FALSE(child->hitTest(CCPoint(150, 375)));
    EXPECT_EQ(nullptr, group->findTouchTarget(CCPoint(150, 375)));
    tap(150, 375);
    EXPECT_TRUE(recorder->touch.empty());
    EXPECT_EQ(view, group->findTouchTarget(CCPoint(150, 175))) << "where the child was, the view itself";
}

// A drag that begins on a child scrolls the content; the child is cancelled.
TEST_F(ScrollViewTest, DragOverChildScrollsAndCancelsIt) {
    ScrollView* view = makeView(SCROLLVIEW_DIR_VERTICAL, CCSize(100, 300));
    Widget* child = Widget::create();
    child->setAnchorPoint(CCPoint(0, 0));
    child->setSize(CCSize(100, 300));
    child->setTouchEnabled(true);
    child->addTouchEventListener(recorder, toucheventselector(vorn_test::ScrollEventRecorder::onTouch));
    child->addClickEventListener(recorder, clickeventselector(vorn_test::ScrollEventRecorder::onClick));
    view->addChild(child);
    const float start = offset(view).y;

    // A small wobble under the threshold is still a tap.
    press(150, 150);
    moveTo(150, 153);
    release(150, 153);
    EXPECT_EQ(1, recorder->clicks);
    EXPECT_EQ(start, offset(view).y);
    recorder->touch.clear();

    view->setInertiaScrollEnabled(false);
    drag(CCPoint(150, 120), CCPoint(150, 160), 4);
    EXPECT_FLOAT_EQ(start + 40, offset(view).y);
    EXPECT_EQ(1, recorder->clicks) << "no click after a drag";
    ASSERT_FALSE(recorder->touch.empty());
    EXPECT_EQ(TOUCH_EVENT_BEGAN, recorder->touch.front());
    EXPECT_EQ(TOUCH_EVENT_CANCELED, recorder->touch.back());
}

class DyingScrollView : public ScrollView {
public:
    explicit DyingScrollView(bool* destroyed) : m_destroyed(destroyed) {}
    ~DyingScrollView() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

// A listener removes the view (the last reference) inside its own scroll
// event, from a timed scroll and from a drag: the view lives to the end of
// the frame's work and then goes, and nothing else is sent.
TEST_F(ScrollViewTest, HandlerRemovesTheViewDuringItsOwnScrollEvent) {
    for (int fromDrag = 0; fromDrag < 2; ++fromDrag) {
        SCOPED_TRACE(fromDrag ? "drag" : "timed scroll");
        bool destroyed = false;
        DyingScrollView* view = new DyingScrollView(&destroyed);
        ASSERT_TRUE(view->init());
        view->autorelease();
        view->setAnchorPoint(CCPoint(0, 0));
        view->setSize(CCSize(100, 100));
        view->setPosition(CCPoint(100, 100));
        view->setBounceEnabled(true);
        view->setInnerContainerSize(CCSize(100, 300));
        view->addEventListenerScrollView(recorder, scrollvieweventselector(vorn_test::ScrollEventRecorder::onScroll));
        group->addWidget(view);
        step();  // the pool lets go of the view: the tree holds the only reference
        ASSERT_FALSE(destroyed);
        recorder->scroll.clear();
        recorder->victim = view;
        recorder->removeOnScroll = SCROLLVIEW_EVENT_SCROLLING;
        if (fromDrag) {
            drag(CCPoint(150, 120), CCPoint(150, 180), 6);
        } else {
            view->scrollToBottom(0.5f, true);
            step();
        }
        EXPECT_EQ(nullptr, recorder->victim) << "the handler ran";
        step(40);
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(std::vector<int>({SCROLLVIEW_EVENT_SCROLLING}), recorder->scroll);
        recorder->scroll.clear();
        recorder->removeOnScroll = -1;
    }
}

}  // namespace
