// The image kinds make their renderer nodes on first use: a widget set up
// with only its common and colour options carries none, asking for a
// renderer makes it with the widget's cascaded colour, and a renderer made
// late keeps the drawing place it would have had from the start and draws
// exactly as one made early.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/director/CCDrawLog.h"
#include "engine/gui/Button.h"
#include "engine/gui/CheckBox.h"
#include "engine/gui/ImageView.h"
#include "engine/gui/LoadingBar.h"
#include "engine/gui/Slider.h"
#include "engine/label/CCLabelTTF.h"
#include "tests/engine/gui_kinds/GuiKindsFixture.h"

using namespace engine;
using namespace gui_kinds_test;

namespace {

// Checks that renderer nodes appear only when needed and that the moment of their making leaves no
// trace in the picture. Tables of small functions let one loop put each widget kind through the
// same steps: make it, add it to the group, set it up or load its images, run a frame, and read
// the draw log. The widget is taken out again before the next entry, so the log holds the draws of
// one kind at a time. In this struct, calling renderers is itself the act that makes the nodes, so
// a test must check the empty state before it calls it.
struct LazyKind {
    const char* name;
    std::function<Widget*()> make;
    // Every renderer the kind offers, each asked for through its accessor.
    std::function<std::vector<CCNode*>(Widget*)> renderers;
};

// Elements of a braced list are evaluated from left to right, so the accessors run in the order
// written and getVirtualRenderer() is asked last, when the kind's other renderers exist. A new
// renderer accessor on a widget belongs in its list here, or its cascade and parent go unchecked.
std::vector<LazyKind> lazyKinds() {
    return {
        {"ImageView", [] { return static_cast<Widget*>(ImageView::create()); },
         [](Widget* w) { return std::vector<CCNode*>{w->getVirtualRenderer()}; }},
        {"Button", [] { return static_cast<Widget*>(Button::create()); },
         [](Widget* w) {
             Button* b = static_cast<Button*>(w);
             return std::vector<CCNode*>{b->getNormalRenderer(), b->getPressedRenderer(), b->getDisabledRenderer(),
                                         b->getTitleRenderer(), b->getVirtualRenderer()};
         }},
        {"CheckBox", [] { return static_cast<Widget*>(CheckBox::create()); },
         [](Widget* w) {
             CheckBox* c = static_cast<CheckBox*>(w);
             return std::vector<CCNode*>{c->getBackGroundRenderer(), c->getBackGroundSelectedRenderer(),
                                         c->getFrontCrossRenderer(), c->getBackGroundDisabledRenderer(),
                                         c->getFrontCrossDisabledRenderer(), c->getVirtualRenderer()};
         }},
        {"LoadingBar", [] { return static_cast<Widget*>(LoadingBar::create()); },
         [](Widget* w) {
             LoadingBar* l = static_cast<LoadingBar*>(w);
             return std::vector<CCNode*>{l->getBarRenderer(), l->getVirtualRenderer()};
         }},
        {"Slider", [] { return static_cast<Widget*>(Slider::create()); },
         [](Widget* w) {
             Slider* s = static_cast<Slider*>(w);
             return std::vector<CCNode*>{s->getBarRenderer(), s->getProgressBarRenderer(),
                                         s->getSlidBallNormalRenderer(), s->getSlidBallPressedRenderer(),
                                         s->getSlidBallDisabledRenderer(), s->getVirtualRenderer()};
         }},
    };
}

class LazyRenderersTest : public KindsFixture {
protected:
    // The common and colour options a layout gives every widget.
    void commonOptions(Widget* w) {
        w->setName("w");
        w->setTag(7);
        // None of these setters may call a renderer accessor on the way, since that would make the
        // node the test expects to be absent.
        w->setSize(CCSize(40, 20));
        w->setPosition(CCPoint(100, 100));
        w->setAnchorPoint(CCPoint(0.5f, 0.5f));
        w->setTouchEnabled(true);
        w->setVisible(true);
        // Opacity and colour are set while no renderer exists. The widget has to remember them and
        // pass them on to each node made later; the test looks for these same numbers, 230 and
        // (200, 180, 160), on the renderers.
        w->setOpacity(230);
        w->setColor(ccc3(200, 180, 160));
    }
    std::vector<const CCNode*> drawnNodes() {
        // A frame has to run first, so that the log reflects the tree as it stands now. The result
        // keeps the drawing order and holds bare pointers, good for comparing only while the
        // widgets live.
        step();
        std::vector<const CCNode*> out;
        for (const CCDrawCall& c : CCDrawLog::entries()) out.push_back(c.node);
        return out;
    }
};

// Runs in two halves for each kind: first the widget must have no renderer, no child and no draw
// call after a full frame, then each accessor must give a node that is fully wired into the tree.
TEST_F(LazyRenderersTest, CommonOptionsMakeNoRendererAndAskingMakesOneWithTheCascadedColour) {
    for (const LazyKind& kind : lazyKinds()) {
        SCOPED_TRACE(kind.name);
        Widget* w = kind.make();
        ASSERT_NE(nullptr, w);
        commonOptions(w);
        group->addWidget(w);
        EXPECT_TRUE(w->getRendererNodes().empty());
        EXPECT_EQ(0u, w->getChildrenCount());
        EXPECT_TRUE(drawnNodes().empty());

        // The list is built completely before the first pass of the loop, so all the renderers of
        // the kind exist by the time the first one is checked.
        for (CCNode* r : kind.renderers(w)) {
            ASSERT_NE(nullptr, r);
            EXPECT_TRUE(w->isRendererNode(r));
            EXPECT_EQ(w, r->getParent());
            // The widget was already in the running scene when the node was made, so the node must
            // have been entered as well as attached.
            EXPECT_TRUE(r->isRunning());
            CCRGBAProtocol* rgba = CCRGBAProtocol::of(r);
            ASSERT_NE(nullptr, rgba);
            // The displayed colour is the one after the cascade from the parent. It matches the
            // widget's own values exactly, which also needs the group above to add no tint or fade
            // of its own.
            const ccColor3B& shown = rgba->getDisplayedColor();
            EXPECT_EQ(200, shown.r);
            EXPECT_EQ(180, shown.g);
            EXPECT_EQ(160, shown.b);
            EXPECT_EQ(230, rgba->getDisplayedOpacity());
        }
        // Asking again gives the same nodes; none of them is a widget child
        // and empty renderers draw nothing.
        size_t made = w->getRendererNodes().size();
        // Called only for its effect. If an accessor made a fresh node each time, the count taken
        // before would no longer match.
        kind.renderers(w);
        EXPECT_EQ(made, w->getRendererNodes().size());
        // Renderers are kept apart from widget children, so code that walks a widget's children
        // never meets them.
        EXPECT_EQ(0u, w->getWidgetChildrenCount());
        EXPECT_TRUE(drawnNodes().empty());
        group->removeWidget(w);
    }
}

// The values set first are those a title has anyway, so they must not cost a label node. The
// button answers getTitleText() without one, and the first real text makes exactly one renderer,
// the title, with the three image renderers still unmade.
TEST_F(LazyRenderersTest, EmptyTitleAndWhiteTitleColourMakeNoLabel) {
    Button* b = Button::create();
    b->setTitleText("");
    b->setTitleColor(ccc3(255, 255, 255));
    EXPECT_TRUE(b->getRendererNodes().empty());
    EXPECT_EQ("", b->getTitleText());
    b->setTitleText("OK");
    ASSERT_EQ(1u, b->getRendererNodes().size());
    EXPECT_EQ("OK", b->getTitleText());
    // Asked for last, because getTitleRenderer() would itself make the label and spoil the checks
    // for an empty button.
    EXPECT_STREQ("OK", b->getTitleRenderer()->getString());
}

// Nodes at the same depth draw in the order they were added, so a renderer simply appended on
// first use would land on top of such a child. It has to be placed ahead of the children already
// at its depth.
TEST_F(LazyRenderersTest, ALateImageKeepsItsPlaceBelowChildrenAddedEarlierAtItsDepth) {
    std::string red = solidPng("red.png", 40, 20, render_test::kRed);
    std::string green = solidPng("green.png", 10, 10, render_test::kGreen);
    // Each kind draws its image at depth -1 (the slider's ball); a child
    // added at that depth before the image is made still draws after it,
    // as it did when the image was made with the widget.
    struct Case {
        const char* name;
        std::function<Widget*()> make;
        std::function<void(Widget*)> load;
        std::function<CCNode*(Widget*)> image;
    };
    // The load functions hold red by reference. That is sound because the table and the string
    // both live until the end of this test.
    std::vector<Case> cases = {
        {"ImageView", [] { return static_cast<Widget*>(ImageView::create()); },
         [&](Widget* w) { static_cast<ImageView*>(w)->loadTexture(red); },
         [](Widget* w) { return w->getVirtualRenderer(); }},
        {"CheckBox", [] { return static_cast<Widget*>(CheckBox::create()); },
         [&](Widget* w) { static_cast<CheckBox*>(w)->loadTextureBackGround(red); },
         [](Widget* w) { return static_cast<CheckBox*>(w)->getBackGroundRenderer(); }},
        {"LoadingBar", [] { return static_cast<Widget*>(LoadingBar::create()); },
         [&](Widget* w) { static_cast<LoadingBar*>(w)->loadTexture(red); },
         [](Widget* w) { return static_cast<LoadingBar*>(w)->getBarRenderer(); }},
        {"Slider", [] { return static_cast<Widget*>(Slider::create()); },
         [&](Widget* w) { static_cast<Slider*>(w)->loadSlidBallTextureNormal(red); },
         [](Widget* w) { return static_cast<Slider*>(w)->getSlidBallNormalRenderer(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget* w = c.make();
        w->setPosition(CCPoint(300, 300));
        group->addWidget(w);
        // The child has its image from the start, so it draws as soon as it is in the tree and
        // counts as one of the two calls expected below.
        ImageView* child = ImageView::create(green);
        w->addChild(child, -1);
        // The first moment at which the widget's own renderer exists, after the child has already
        // taken its place at the depth.
        c.load(w);
        std::vector<const CCNode*> drawn = drawnNodes();
        // Exactly two draws: the image and the child. Other renderers of the kind, such as the
        // slider's bars, have no texture and add nothing to the log.
        ASSERT_EQ(2u, drawn.size());
        EXPECT_EQ(c.image(w), drawn[0]);
        EXPECT_EQ(child->getVirtualRenderer(), drawn[1]);
        group->removeWidget(w);
    }
    // The button's images at depth -2.
    Button* b = Button::create();
    b->setPosition(CCPoint(300, 300));
    group->addWidget(b);
    ImageView* child = ImageView::create(green);
    // Same depth as the button's images, so only the order within the depth can decide which of
    // the two draws first.
    b->addChild(child, -2);
    b->loadTextureNormal(red);
    std::vector<const CCNode*> drawn = drawnNodes();
    ASSERT_EQ(2u, drawn.size());
    EXPECT_EQ(b->getNormalRenderer(), drawn[0]);
    EXPECT_EQ(child->getVirtualRenderer(), drawn[1]);
}

TEST_F(LazyRenderersTest, ARendererMadeLateDrawsAsOneMadeEarly) {
    std::string red = solidPng("red.png", 40, 20, render_test::kRed);
    std::string green = solidPng("green.png", 40, 20, render_test::kGreen);
    std::string blue = solidPng("blue.png", 16, 16, render_test::kBlue);
    // The same set-up, the images given first (early) or last (late); the
    // widgets sit at the same place in two frames, one at a time.
    struct Case {
        const char* name;
        std::function<Widget*()> make;
        // Gives the images; state sets everything that depends on them, such as size, percentage,
        // zoom or tick. In the late run state therefore works on a widget without images, and its
        // settings must take hold when load follows.
        std::function<void(Widget*)> load;
        std::function<void(Widget*)> state;
    };
    std::vector<Case> cases = {
        {"ImageView", [] { return static_cast<Widget*>(ImageView::create()); },
         [&](Widget* w) { static_cast<ImageView*>(w)->loadTexture(red); },
         [](Widget* w) {
             w->ignoreContentAdaptWithSize(false);
             w->setSize(CCSize(80, 30));
         }},
        {"Button", [] { return static_cast<Widget*>(Button::create()); },
         [&](Widget* w) { static_cast<Button*>(w)->loadTextures(red, green, ""); },
         [](Widget* w) {
             Button* b = static_cast<Button*>(w);
             b->setPressedActionEnabled(true);
             b->setTitleText("Go");
             b->setFocused(true);  // the pressed image, zoomed
         }},
        {"CheckBox", [] { return static_cast<Widget*>(CheckBox::create()); },
         [&](Widget* w) { static_cast<CheckBox*>(w)->loadTextures(red, green, blue, "", ""); },
         [](Widget* w) { static_cast<CheckBox*>(w)->setSelectedState(true); }},
        {"LoadingBar", [] { return static_cast<Widget*>(LoadingBar::create()); },
         [&](Widget* w) { static_cast<LoadingBar*>(w)->loadTexture(red); },
         [](Widget* w) {
             LoadingBar* l = static_cast<LoadingBar*>(w);
             // Direction and percentage both shape the bar from its texture size, which is not
             // known yet in the late run.
             l->setDirection(LoadingBarTypeRight);
             l->setPercent(40);
         }},
        {"Slider", [] { return static_cast<Widget*>(Slider::create()); },
         [&](Widget* w) {
             Slider* s = static_cast<Slider*>(w);
             s->loadBarTexture(red);
             s->loadProgressBarTexture(green);
             s->loadSlidBallTextureNormal(blue);
         },
         [](Widget* w) { static_cast<Slider*>(w)->setPercent(30); }},
    };
    // Builds one widget, draws one frame and returns its draw calls as plain numbers. Only the
    // position of load() relative to state() differs between the two runs; position, colour and
    // opacity come before both.
    auto frameOf = [&](const Case& c, bool early) {
        Widget* w = c.make();
        w->setPosition(CCPoint(400, 300));
        w->setColor(ccc3(200, 180, 160));
        w->setOpacity(230);
        group->addWidget(w);
        if (early) c.load(w);
        c.state(w);
        if (!early) c.load(w);
        std::vector<std::vector<float>> out;
        step();
        for (const CCDrawCall& call : CCDrawLog::entries()) {
            std::vector<float> v;
            // Eight numbers for each vertex: x and y, the four colour channels, then u and v. A
            // difference in place, size, tint, fade or texture cut therefore shows up, and a
            // missing or reordered draw call shows in the outer vector.
            for (const ccV3F_C4B_T2F& p : call.vertices)
                v.insert(v.end(), {p.vertices.x, p.vertices.y, float(p.colors.r), float(p.colors.g),
                                   float(p.colors.b), float(p.colors.a), p.texCoords.u, p.texCoords.v});
            out.push_back(v);
        }
        // The values have been copied out by now, so the widget can go and leave the place free
        // for the second run.
        group->removeWidget(w);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> early = frameOf(c, true);
        std::vector<std::vector<float>> late = frameOf(c, false);
        // Guards the comparison below, since two empty logs would be equal too.
        EXPECT_FALSE(early.empty());
        // An exact comparison of floats, so the late path must arrive at the very same values and
        // not merely at close ones.
        EXPECT_EQ(early, late);
    }
}

}  // namespace
