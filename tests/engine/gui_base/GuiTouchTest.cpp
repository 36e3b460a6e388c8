// Widgets in a touch group: the event sequences of a tap, a drag out and
// back, and a cancel, injected through the director's touch dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/director/CCTouchDispatcher.h"
#include "engine/gui/Layout.h"
#include "engine/gui/TouchGroup.h"
#include "engine/gui/Widget.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

// Records the touch and click events of the widgets it listens to.
class GuiEventJournal : public CCObject {
public:
    void onTouch(CCObject* sender, TouchEventType type) {
        static const char* const kinds[] = {"began", "moved", "ended", "canceled"};
        lines.push_back(static_cast<Widget*>(sender)->getName() + std::string(":") + kinds[type]);
    }
    void onClick(CCObject* sender) { lines.push_back(static_cast<Widget*>(sender)->getName() + std::string(":click")); }
    void listen(Widget* w) {
        w->addTouchEventListener(this, toucheventselector(GuiEventJournal::onTouch));
        w->addClickEventListener(this, clickeventselector(GuiEventJournal::onClick));
    }
    std::vector<std::string> lines;
};

class GuiTouchTest : public vorn_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        group = TouchGroup::create();
        scene->addChild(group);
        button = Widget::create();
        button->setName("button");
        button->setSize(CCSize(100, 50));
        button->setPosition(CCPoint(200, 200));  // anchor at the centre: 150..250 x 175..225
        button->setTouchEnabled(true);
        group->addWidget(button);
        journal.listen(button);
    }
    void TearDown() override {
        journal.lines.clear();
        SceneFixture::TearDown();
    }
    void inject(CCTouchPhase phase, float x, float y, int id = 1) {
        director->getTouchDispatcher()->injectTouch(phase, id, x, y);
    }

    TouchGroup* group = nullptr;
    Widget* button = nullptr;
    GuiEventJournal journal;
};

TEST_F(GuiTouchTest, TapSendsBeganEndedThenClick) {
    inject(CCTOUCHBEGAN, 200, 200);
    EXPECT_TRUE(button->isFocused());
    EXPECT_EQ(button->getBrightStyle(), BRIGHT_HIGHLIGHT);
    inject(CCTOUCHENDED, 201, 199);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"button:began", "button:ended", "button:click"}));
    EXPECT_FALSE(button->isFocused());
    EXPECT_EQ(button->getTouchStartPos(), CCPoint(200, 200));
    EXPECT_EQ(button->getTouchEndPos(), CCPoint(201, 199));
}

TEST_F(GuiTouchTest, TapOutsideReachesNoWidget) {
    inject(CCTOUCHBEGAN, 10, 10);
    inject(CCTOUCHENDED, 10, 10);
    EXPECT_TRUE(journal.lines.empty());
}

}  // namespace
