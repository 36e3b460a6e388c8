#pragma once
// Shared by the scroll, list and page view tests: a running scene with a
// touch group, touches injected through the real dispatcher, frames stepped
// at 1/60 s, and recorders for the widget event families.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/director/CCTouchDispatcher.h"
#include "engine/gui/ListView.h"
#include "engine/gui/PageView.h"
#include "engine/gui/ScrollView.h"
#include "engine/gui/TouchGroup.h"
#include "tests/engine/scene/SceneFixture.h"

namespace vorn_test {

// Hears every family of the scrolling widgets and the base touch families.
class ScrollEventRecorder : public engine::CCObject {
public:
    void onScroll(engine::CCObject*, engine::ScrollviewEventType type) {
        scroll.push_back(static_cast<int>(type));
        if (removeOnScroll == static_cast<int>(type) && victim) {
            engine::Widget* v = victim;
            victim = nullptr;
            v->removeFromParent();
        }
    }
    void onPage(engine::CCObject*, engine::PageViewEventType type) {
        page.push_back(static_cast<int>(type));
        if (removeOnPage && victim) {
            engine::Widget* v = victim;
            victim = nullptr;
            v->removeFromParent();
        }
    }
    void onList(engine::CCObject* sender, engine::ListViewEventType type) {
        list.push_back(std::to_string(static_cast<int>(type)) + ":" +
                       std::to_string(static_cast<engine::ListView*>(sender)->getCurSelectedIndex()));
    }
    void onTouch(engine::CCObject*, engine::TouchEventType type) { touch.push_back(static_cast<int>(type)); }
    void onClick(engine::CCObject*) { ++clicks; }

    // SCROLLING runs collapsed into one entry.
    std::vector<int> collapsedScroll() const {
        std::vector<int> out;
        for (int e : scroll)
            if (!(e == engine::SCROLLVIEW_EVENT_SCROLLING && !out.empty() && out.back() == e)) out.push_back(e);
        return out;
    }

    std::vector<int> scroll, page, touch;
    std::vector<std::string> list;
    int clicks = 0;
    int removeOnScroll = -1;
    bool removeOnPage = false;
    engine::Widget* victim = nullptr;
};

class ScrollFixture : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        group = engine::TouchGroup::create();
        scene->addChild(group);
        recorder = new ScrollEventRecorder();
    }
    void TearDown() override {
        recorder->release();
        SceneFixture::TearDown();
    }

    void press(float x, float y) { touches()->injectTouch(engine::CCTOUCHBEGAN, 1, x, y); }
    void moveTo(float x, float y) { touches()->injectTouch(engine::CCTOUCHMOVED, 1, x, y); }
    void release(float x, float y) { touches()->injectTouch(engine::CCTOUCHENDED, 1, x, y); }
    void tap(float x, float y) {
        press(x, y);
        release(x, y);
    }
    // Presses at from, moves in `moves` equal steps to to (one frame after
    // each), releases at to.
    void drag(engine::CCPoint from, engine::CCPoint to, int moves, bool releaseAtEnd = true) {
        press(from.x, from.y);
        for (int i = 1; i <= moves; ++i) {
            step();
            moveTo(from.x + (to.x - from.x) * i / moves, from.y + (to.y - from.y) * i / moves);
        }
        if (releaseAtEnd) release(to.x, to.y);
    }
    // Takes a widget out of its parent and lets it go.
    static void detach(engine::Widget* widget) {
        widget->retain();
        widget->removeFromParent();
        widget->release();
    }
    engine::CCTouchDispatcher* touches() const { return director->getTouchDispatcher(); }

    engine::TouchGroup* group = nullptr;
    ScrollEventRecorder* recorder = nullptr;
};

}  // namespace vorn_test
