// The touch group's search for the widget under a point, against each
// widget's own hit test, over moved, scaled, rotated and clipping panels;
// and the remembered type answers the widgets use, against dynamic_cast.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCTypeCast.h"
#include "engine/gui/Button.h"
#include "engine/gui/CheckBox.h"
#include "engine/gui/ImageView.h"
#include "engine/gui/Layout.h"
#include "engine/gui/Slider.h"
#include "engine/gui/TouchGroup.h"
#include "engine/gui/Widget.h"
#include "engine/label/CCLabelTTF.h"
#include "engine/scene/CCSprite.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

// The documented search, one widget at a time with each widget's own hit
// test: children in reverse drawing order before their parent, hidden and
// disabled subtrees skipped, a clipping panel's children only inside it.
Widget* hitSearchOracle(Widget* w, const CCPoint& p) {
    // Returning before the children are visited drops the whole subtree of a hidden or disabled
    // widget, not just the widget itself.
    if (!w->isVisible() || !w->isEnabled()) return nullptr;
    if (!(w->isClippingParent() && !w->containsWorldPoint(p))) {
        // The list is walked backwards to meet the frontmost child first, which is right only once
        // the list is in drawing order, so the sort must come before the walk.
        w->sortAllChildren();
        const std::vector<CCNode*>& children = w->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            Widget* c = dynamic_cast<Widget*>(*it);
            // Plain nodes, and nodes the widget uses for its own drawing, are not candidates for a
            // touch.
            if (!c || w->isRendererNode(c)) continue;
            if (Widget* hit = hitSearchOracle(c, p)) return hit;
        }
    }
    // The widget itself comes last, after its children. A null answer here sends the caller's loop
    // on to the next sibling behind this one.
    return w->isTouchEnabled() && w->hitTest(p) ? w : nullptr;
}

class GuiHitSearchTest : public vorn_test::SceneFixture {};

Layout* hitSearchPanel(const char* name, const CCSize& size, const CCPoint& position) {
    Layout* panel = Layout::create();
    panel->setName(name);
    panel->setSize(size);
    panel->setPosition(position);
    panel->setTouchEnabled(true);
    return panel;
}

TEST_F(GuiHitSearchTest, FindsWhatEachWidgetsOwnHitTestFinds) {
    TouchGroup* group = TouchGroup::create();
    scene->addChild(group);
    group->setPosition(CCPoint(13, 7));
    Layout* turned = hitSearchPanel("turned", CCSize(300, 200), CCPoint(120, 90));
    // The turn together with unequal scales on x and y makes the rotated children below it skewed,
    // so a hit test that only compared upright boxes would disagree with the oracle.
    turned->setRotation(30);
    turned->setScaleX(1.5f);
    turned->setScaleY(0.75f);
    group->addWidget(turned);
    Layout* clip = hitSearchPanel("clip", CCSize(120, 80), CCPoint(60, 40));
    clip->setClippingEnabled(true);
    turned->addChild(clip);
    Layout* plain = hitSearchPanel("plain", CCSize(400, 300), CCPoint(500, 300));
    plain->setScale(0.5f);
    group->addWidget(plain);
    int n = 0;
    for (Layout* parent : {turned, clip, plain}) {
        // The counter n runs on across the three parents, giving the names w0 to w17, so a failure
        // message points at one widget.
        for (int i = 0; i < 6; ++i, ++n) {
            Widget* w = Widget::create();
            w->setName("w" + std::to_string(n));
            w->setSize(CCSize(50.0f + 10 * i, 30.0f + 5 * i));
            // In the 120 x 80 clip the centre for i = 3 is at x = 25 + 111 = 136, already past the
            // right edge.
            w->setPosition(CCPoint(25.0f + 37 * i, 20.0f + 23 * (i % 3)));  // some stick out of the clip
            w->setRotation(static_cast<float>(15 * (i % 4)));
            // The fifth widget is visible but takes no touches and the sixth is hidden, so the
            // search has to look past both.
            w->setTouchEnabled(i != 4);
            if (i == 5) w->setVisible(false);
            parent->addChild(w);
        }
    }
    step();

    int hits = 0;
    // The grid starts and ends outside the panels, so misses are compared as well as hits. It
    // makes 72 rows of 106 points.
    for (float y = -20; y <= 660; y += 9.5f) {
        for (float x = -20; x <= 980; x += 9.5f) {
            CCPoint p(x, y);
            Widget* expected = hitSearchOracle(group->getRootWidget(), p);
            Widget* found = group->findTouchTarget(p);
            // An assertion rather than an expectation, so the first disagreement ends the test
            // instead of repeating over thousands of points.
            ASSERT_EQ(expected, found) << "at " << x << "," << y << ": expected "
                                       << (expected ? expected->getName() : std::string("none")) << ", found "
                                       << (found ? found->getName() : std::string("none"));
            // Finds of the root are left out of the count, as two searches that never get below
            // the root would agree everywhere.
            if (found && found != group->getRootWidget()) ++hits;
        }
    }
    EXPECT_GT(hits, 100);  // the grid does cross the widgets
}

TEST_F(GuiHitSearchTest, RememberedTypeAnswersMatchDynamicCast) {
    std::vector<CCNode*> nodes = {Button::create(), CCSprite::create(),   CheckBox::create(), CCNode::create(),
                                  Layout::create(), CCLabelTTF::create(), Slider::create(),   ImageView::create()};
    // The later rounds ask the same questions again, so an answer given from memory is compared as
    // well as a first one. The mix of types would show an answer remembered for the wrong type.
    for (int round = 0; round < 3; ++round) {
        for (CCNode* n : nodes) {
            EXPECT_EQ(dynamic_cast<CCRGBAProtocol*>(n), cachedCast<CCRGBAProtocol>(n));
            EXPECT_EQ(dynamic_cast<Widget*>(n), cachedCast<Widget>(n));
            EXPECT_EQ(dynamic_cast<CCSprite*>(n), cachedCast<CCSprite>(n));
            EXPECT_EQ(dynamic_cast<Layout*>(n), cachedCast<Layout>(n));
        }
    }
    EXPECT_EQ(nullptr, cachedCast<Widget>(static_cast<CCNode*>(nullptr)));
}

}  // namespace
