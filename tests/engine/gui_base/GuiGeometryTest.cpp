// Widget geometry: hit tests under nested transforms and clipping (a table),
// percent sizes and positions following the parent, edges in the parent,
// linear and relative layouts (tables), cloning, and the seek helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/gui/Layout.h"
#include "engine/gui/LayoutParameter.h"
#include "engine/gui/TouchGroup.h"
#include "engine/gui/UIHelper.h"
#include "engine/gui/Widget.h"
#include "engine/scene/CCClippingNode.h"
#include "engine/scene/CCSprite.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

// Builds small widget trees with known sizes, reads back computed geometry and state, and compares
// them with hand-worked numbers. The fixture supplies the scene, the director and a frame step, so
// trees that depend on world transforms or a visit go under the scene, while others stay detached.
// Hit tests and layouts run from value tables through parameterized fixtures; percent sizes,
// edges, cloning, searching, bounding boxes, content adaptation, bright states and the touch group
// have plain tests. In the layout tests, children must be added and a step or explicit layout run
// before positions are read.
class GuiGeometryTest : public vorn_test::SceneFixture {};

// outer (clipping optional) at (100, 100), scaled 2, lower-left anchor,
// 100 x 100 -> world 100..300; inner at (50, 95) in outer, rotated 90°
// clockwise, 40 x 20 centred -> 20 x 40 outer units around (50, 95), world
// x 180..220, y 250..330 (sticking out above outer); leaf in inner, 10 x 10
// at (35, 10) centred: 15 right of inner's centre, rotated to 15 below it,
// outer (50, 80) -> world 190..210 x 250..270.
struct GuiHitCase {
    // Becomes the suffix of the generated test name, so it has to be unique in the table and made
    // of letters, digits or underscores, as gtest demands.
    const char* name;
    // Switches clipping on the outer panel. The point (200, 325) appears with both values: it hits
    // inner when this is false and misses it when true.
    bool outerClips;
    // The probed point in world coordinates, not in the space of whichever widget is being tested.
    float x, y;
    // Expected answers for the three widgets, each asked separately. A child may be hit where its
    // parent is missed, as at (200, 325), which lies above outer's top edge at 300.
    bool outer, inner, leaf;
};

class GuiHitTest : public GuiGeometryTest, public ::testing::WithParamInterface<GuiHitCase> {};

// Asks all three widgets about the same world point, so one row covers the scale, the rotation and
// the clip inherited from above. A point has to be taken back through outer's scale and inner's
// rotation before it can be compared with leaf's plain 10 x 10 size.
TEST_P(GuiHitTest, HitUnderTransformsAndClipping) {
    const GuiHitCase& c = GetParam();
    Layout* outer = Layout::create();
    outer->setSize(CCSize(100, 100));
    outer->setPosition(CCPoint(100, 100));
    // Doubles everything below as well: inner's centre (50, 95) lands at world 100 + 2 * 50 = 200
    // and 100 + 2 * 95 = 290.
    outer->setScale(2);
    outer->setClippingEnabled(c.outerClips);
    scene->addChild(outer);
    Widget* inner = Widget::create();
    inner->setSize(CCSize(40, 20));
    inner->setPosition(CCPoint(50, 95));
    // Swaps inner's extents in the world. Without the turn it would cover 160..240 x 270..310, so
    // (225, 290) would hit and (200, 325) would miss, the reverse of what the table expects.
    inner->setRotation(90);
    outer->addChild(inner);
    Widget* leaf = Widget::create();
    leaf->setSize(CCSize(10, 10));
    leaf->setPosition(CCPoint(35, 10));
    inner->addChild(leaf);
    CCPoint p(c.x, c.y);
    EXPECT_EQ(c.outer, outer->hitTest(p));
    EXPECT_EQ(c.inner, inner->hitTest(p));
    EXPECT_EQ(c.leaf, leaf->hitTest(p));
}

// Borders count as inside: (100, 100) and (300, 300) are opposite corners of outer and both hit,
// and (210, 250) is a corner of leaf. (99, 150) is one unit left of outer and misses. (200, 275)
// is inside inner but five units above leaf's top at 270.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuiHitTest,
    ::testing::Values(GuiHitCase{"OuterCorner", false, 100, 100, true, false, false},
                      GuiHitCase{"OuterFarCorner", false, 300, 300, true, false, false},
                      GuiHitCase{"JustOutsideOuter", false, 99, 150, false, false, false},
                      GuiHitCase{"InnerRotatedTall", false, 200, 325, false, true, false},
                      GuiHitCase{"InnerClippedAbove", true, 200, 325, false, false, false},
                      GuiHitCase{"InnerInsideTheClip", true, 200, 290, true, true, false},
                      GuiHitCase{"InnerNotWideWhenRotated", false, 225, 290, true, false, false},
                      GuiHitCase{"LeafThroughBothTransforms", false, 200, 260, true, true, true},
                      GuiHitCase{"LeafEdge", false, 210, 250, true, true, true},
                      GuiHitCase{"LeafOutside", false, 200, 275, true, true, false},
                      GuiHitCase{"LeafInsideTheClip", true, 200, 260, true, true, true}),
    [](const ::testing::TestParamInfo<GuiHitCase>& info) { return std::string(info.param.name); });

// A clipping panel makes descendants that stick out of it miss outside it.
struct GuiClipCase {
    const char* name;
    bool clips;
    // Chooses who does the clipping: false leaves it to the panel's own flag, true puts the panel
    // under a clipping node with a stencil of the same 100 x 100 area.
    bool viaClippingNode;
    float x, y;
    bool hit;
};

class GuiClipHitTest : public GuiGeometryTest, public ::testing::WithParamInterface<GuiClipCase> {};

// Keeps the cell fixed and varies the clip and the point. At (120, 50) the point is within the
// cell's 60..140 but beyond the panel's right edge at 100, so the answer depends on clipping
// alone.
TEST_P(GuiClipHitTest, CellOutsideItsPanelTakesNoTap) {
    const GuiClipCase& c = GetParam();
    // panel 0..100 x 0..100; a cell scrolled half out: 60..140 x 40..60.
    Layout* panel = Layout::create();
    panel->setSize(CCSize(100, 100));
    // Stays off when a clipping node is used; otherwise the panel's own clip would reject the
    // outside point and the row would prove nothing about the node.
    panel->setClippingEnabled(c.clips && !c.viaClippingNode);
    Widget* cell = Widget::create();
    cell->setSize(CCSize(80, 20));
    // The cell is placed by its centre, so a width of 80 at x 100 gives 60..140, and a height of
    // 20 at y 50 gives 40..60.
    cell->setPosition(CCPoint(100, 50));
    if (c.viaClippingNode) {
        CCSprite* stencil = CCSprite::create();
        stencil->setContentSize(CCSize(100, 100));
        // Puts the stencil's lower-left corner at the origin so that it covers 0..100 on both
        // axes, exactly the panel's area. A centred anchor would cover -50..50 and cut off the
        // inside point at x 90.
        stencil->setAnchorPoint(CCPoint(0, 0));
        CCClippingNode* clip = CCClippingNode::create(stencil);
        scene->addChild(clip);
        clip->addChild(panel);
    } else {
        scene->addChild(panel);
    }
    panel->addChild(cell);
    EXPECT_EQ(c.hit, cell->hitTest(CCPoint(c.x, c.y)));
}

// The point x 100 lies exactly on the clip edge and still hits, so the clip test includes its
// border just as the widget test does.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuiClipHitTest,
    ::testing::Values(GuiClipCase{"InsideNoClip", false, false, 80, 50, true},
                      GuiClipCase{"OutsideNoClip", false, false, 120, 50, true},
                      GuiClipCase{"InsideClip", true, false, 80, 50, true},
                      GuiClipCase{"OutsideClip", true, false, 120, 50, false},
                      GuiClipCase{"OnTheClipEdge", true, false, 100, 50, true},
                      GuiClipCase{"OutsideClippingNode", true, true, 120, 50, false},
                      GuiClipCase{"InsideClippingNode", true, true, 90, 50, true}),
    [](const ::testing::TestParamInfo<GuiClipCase>& info) { return std::string(info.param.name); });

// Checks both directions of the conversion: percent widgets derive units from the parent, and
// absolute widgets derive percents from it. The tree is assembled before the first read, and the
// parent is then resized to show that the results are kept up to date.
TEST_F(GuiGeometryTest, PercentSizeAndPositionFollowTheParent) {
    Layout* parent = Layout::create();
    parent->setSize(CCSize(200, 100));
    scene->addChild(parent);
    Widget* child = Widget::create();
    child->setSizeType(SIZE_PERCENT);
    child->setSizePercent(CCPoint(0.5f, 0.25f));
    child->setPositionType(POSITION_PERCENT);
    child->setPositionPercent(CCPoint(0.1f, 0.8f));
    Widget* grandchild = Widget::create();
    grandchild->setSizeType(SIZE_PERCENT);
    grandchild->setSizePercent(CCPoint(0.5f, 1.0f));
    // Attached while child has no parent yet, so the grandchild's final size can come about only
    // once child joins the parent: 200 * 0.5 = 100 for child, then 100 * 0.5 = 50 for the
    // grandchild.
    child->addChild(grandchild);
    Widget* fixed = Widget::create();
    fixed->setSize(CCSize(50, 50));
    fixed->setPosition(CCPoint(100, 25));
    parent->addChild(child);
    parent->addChild(fixed);
    EXPECT_EQ(CCSize(100, 25), child->getSize());
    EXPECT_EQ(CCPoint(20, 80), child->getPosition());
    EXPECT_EQ(CCSize(50, 25), grandchild->getSize());
    // Absolute values are reported as fractions of the 200 x 100 parent: x is 100 / 200 = 0.5, and
    // the width is 50 / 200 = 0.25.
    EXPECT_FLOAT_EQ(0.5f, fixed->getPositionPercent().x);
    EXPECT_FLOAT_EQ(0.25f, fixed->getSizePercent().x);

    // Must reach two levels down. Child becomes 400 * 0.5 by 300 * 0.25 = 200 x 75 at (40, 240),
    // and the grandchild follows with 100 x 75.
    parent->setSize(CCSize(400, 300));
    EXPECT_EQ(CCSize(200, 75), child->getSize());
    EXPECT_FLOAT_EQ(40, child->getPositionX());
    EXPECT_FLOAT_EQ(240, child->getPositionY());
    EXPECT_EQ(CCSize(100, 75), grandchild->getSize());
    EXPECT_EQ(CCSize(50, 50), fixed->getSize());       // absolute stays
    EXPECT_EQ(CCPoint(100, 25), fixed->getPosition());
    EXPECT_FLOAT_EQ(0.25f, fixed->getPositionPercent().x);  // its percent follows

    // From here the units lead and the percents are derived: 100 / 400 = 0.25 and 150 / 300 = 0.5.
    child->setPositionType(POSITION_ABSOLUTE);
    child->setPosition(CCPoint(100, 150));
    EXPECT_FLOAT_EQ(0.25f, child->getPositionPercent().x);
    EXPECT_FLOAT_EQ(0.5f, child->getPositionPercent().y);
    parent->setSize(CCSize(0, 0));  // a zero parent leaves the percents alone
    EXPECT_FLOAT_EQ(0.25f, child->getPositionPercent().x);
}

// Edges are measured from the anchor with the scaled size of 80 x 40. A quarter of the width lies
// left of x 100, giving 100 - 20 = 80 and 80 + 80 = 160; the anchor sits on the top edge, so top
// is 100 and bottom is 100 - 40 = 60.
TEST_F(GuiGeometryTest, EdgesInParentHonourAnchorAndScale) {
    Widget* w = Widget::create();
    w->setSize(CCSize(40, 20));
    w->setAnchorPoint(CCPoint(0.25f, 1.0f));
    w->setPosition(CCPoint(100, 100));
    w->setScale(2);
    EXPECT_FLOAT_EQ(80, w->getLeftInParent());
    EXPECT_FLOAT_EQ(160, w->getRightInParent());
    EXPECT_FLOAT_EQ(100, w->getTopInParent());
    EXPECT_FLOAT_EQ(60, w->getBottomInParent());
}

// ---- layouts

struct GuiChildSpec {
    const char* name;
    float w, h;
    float ax, ay;
    // Decides which parameter object the test builds and therefore how gravityOrAlign is read.
    // With 0 the child gets no parameter, yet a linear panel still places it, at the top left in
    // these tables.
    int kind;  // 0 none, 1 linear, 2 relative
    // A LinearGravity for kind 1 or a RelativeAlign for kind 2, stored as int so one struct serves
    // both. It is cast back without a check, so kind and value have to match in each row.
    int gravityOrAlign;
    Margin margin;
    // The name siblings use to refer to this child in a relative layout. It is separate from the
    // widget's own name, which the test sets from the first field.
    const char* relativeName;
    const char* relativeTo;
    // Where the anchor point ends up, not the lower-left corner. For example, a 40 wide child with
    // anchor 0.5 whose left edge is at 5 has x 25.
    float x, y;  // expected position
};

// One panel with its children in the order they are added, which is also the order a linear layout
// stacks them. Horizontal row: a ends at 40, b starts at 40 + 10 = 50 and ends at 90, its right
// margin of 6 puts c at 96, c ends at 116, and d's left margin of 1 gives 117.
struct GuiLayoutCase {
    const char* name;
    LayoutType type;
    std::vector<GuiChildSpec> children;
};

class GuiLayoutTest : public GuiGeometryTest, public ::testing::WithParamInterface<GuiLayoutCase> {};

// Builds the panel from the row, lets a frame lay it out, and compares positions in the 200 x 100
// panel. A second pass at 300 x 200 then checks that the layout is recomputed.
TEST_P(GuiLayoutTest, ChildrenArePlacedAtComputedPositions) {
    const GuiLayoutCase& c = GetParam();
    Layout* panel = Layout::create();
    panel->setSize(CCSize(200, 100));
    panel->setLayoutType(c.type);
    scene->addChild(panel);
    // Parallel to c.children, so index i pairs a widget with its expected position. The panel
    // holds the widgets once they are added.
    std::vector<Widget*> made;
    for (const GuiChildSpec& s : c.children) {
        Widget* w = Widget::create();
        w->setName(s.name);
        w->setSize(CCSize(s.w, s.h));
        w->setAnchorPoint(CCPoint(s.ax, s.ay));
        // A marker that no computed position in the tables equals, so a child that the layout
        // leaves alone still shows (-1, -1). The absolute row, the relative child without an align
        // and the one naming an unknown sibling rely on it.
        w->setPosition(CCPoint(-1, -1));
        if (s.kind == 1) {
            LinearLayoutParameter* p = LinearLayoutParameter::create();
            p->setGravity(static_cast<LinearGravity>(s.gravityOrAlign));
            p->setMargin(s.margin);
            w->setLayoutParameter(p);
        } else if (s.kind == 2) {
            RelativeLayoutParameter* p = RelativeLayoutParameter::create();
            p->setAlign(static_cast<RelativeAlign>(s.gravityOrAlign));
            p->setMargin(s.margin);
            p->setRelativeName(s.relativeName);
            p->setRelativeToWidgetName(s.relativeTo);
            w->setLayoutParameter(p);
        }
        panel->addChild(w);
        made.push_back(w);
    }
    step();  // the visit sorts the children and lays them out
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_FLOAT_EQ(c.children[i].x, made[i]->getPositionX()) << c.children[i].name;
        EXPECT_FLOAT_EQ(c.children[i].y, made[i]->getPositionY()) << c.children[i].name;
    }
    // a size change lays out again
    panel->setSize(CCSize(300, 200));
    // Triggers the sort and layout directly, without drawing another frame.
    panel->sortAllChildren();
    // Vertical stacking starts at the top edge, so raising the height from 100 to 200 moves the
    // first child up by 100, here from 80 to 180. The other layout types get no check after the
    // resize.
    if (c.type == LAYOUT_LINEAR_VERTICAL && !made.empty()) {
        EXPECT_FLOAT_EQ(c.children[0].y + 100, made[0]->getPositionY());
    }
}

// Stands for zero on all four sides; the expected positions of the rows that use it leave no room
// for any margin.
const Margin kNoMargin;

// Margins read left, top, right, bottom. Vertical: a fills 80..100; b's top is 80 - 10 = 70, its
// centre 60, its bottom 50, and its lower margin leaves 46; c's top is 44 and its bottom 24, with
// x = 200 - 40 - 8 = 152; d's centre is 24 - 5 = 19. Siblings: base covers 90..110 x 40..60, so
// below gets y = 40 - 2 - 10 = 28, right gets x = 110 + 3 = 113, and left gets x = 90 - 1 - 10 =
// 79.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuiLayoutTest,
    ::testing::Values(
        GuiLayoutCase{"Absolute", LAYOUT_ABSOLUTE, {{"a", 10, 10, 0.5f, 0.5f, 0, 0, kNoMargin, "", "", -1, -1}}},
        GuiLayoutCase{"Vertical",
                      LAYOUT_LINEAR_VERTICAL,
                      {{"a", 40, 20, 0, 0, 0, 0, kNoMargin, "", "", 0, 80},
                       {"b", 40, 20, 0.5f, 0.5f, 1, LINEAR_GRAVITY_NONE, Margin(5, 10, 0, 4), "", "", 25, 60},
                       {"c", 40, 20, 0, 0, 1, LINEAR_GRAVITY_RIGHT, Margin(0, 2, 8, 0), "", "", 152, 24},
                       {"d", 40, 10, 0.5f, 0.5f, 1, LINEAR_GRAVITY_CENTER_HORIZONTAL, kNoMargin, "", "", 100, 19}}},
        GuiLayoutCase{"Horizontal",
                      LAYOUT_LINEAR_HORIZONTAL,
                      {{"a", 40, 20, 0, 0, 0, 0, kNoMargin, "", "", 0, 80},
                       {"b", 40, 20, 0.5f, 0.5f, 1, LINEAR_GRAVITY_BOTTOM, Margin(10, 0, 6, 3), "", "", 70, 13},
                       {"c", 20, 20, 0, 1, 1, LINEAR_GRAVITY_CENTER_VERTICAL, kNoMargin, "", "", 96, 60},
                       {"d", 20, 20, 0, 0, 1, LINEAR_GRAVITY_TOP, Margin(1, 5, 0, 0), "", "", 117, 75}}},
        GuiLayoutCase{"RelativeToParent",
                      LAYOUT_RELATIVE,
                      {{"tl", 20, 10, 0, 0, 2, RELATIVE_ALIGN_PARENT_TOP_LEFT, Margin(2, 3, 0, 0), "", "", 2, 87},
                       {"c", 20, 10, 0.5f, 0.5f, 2, RELATIVE_CENTER_IN_PARENT, kNoMargin, "", "", 100, 50},
                       {"rb", 20, 10, 1, 0, 2, RELATIVE_ALIGN_PARENT_RIGHT_BOTTOM, Margin(0, 0, 4, 6), "", "", 196, 6},
                       {"tc", 20, 10, 0, 0, 2, RELATIVE_ALIGN_PARENT_TOP_CENTER_HORIZONTAL, kNoMargin, "", "", 90, 90},
                       {"lc", 20, 10, 0, 0, 2, RELATIVE_ALIGN_PARENT_LEFT_CENTER_VERTICAL, Margin(1, 0, 0, 0), "", "", 1,
                        45},
                       {"none", 20, 10, 0, 0, 2, RELATIVE_ALIGN_NONE, kNoMargin, "", "", -1, -1}}},
        GuiLayoutCase{"RelativeToSiblings",
                      LAYOUT_RELATIVE,
                      {// placed after its anchor sibling even though listed first
                       {"below", 10, 10, 0, 0, 2, RELATIVE_LOCATION_BELOW_LEFTALIGN, Margin(0, 2, 0, 0), "", "base", 90,
                        28},
                       {"base", 20, 20, 0.5f, 0.5f, 2, RELATIVE_CENTER_IN_PARENT, kNoMargin, "base", "", 100, 50},
                       {"right", 10, 10, 0, 0, 2, RELATIVE_LOCATION_RIGHT_OF_CENTER, Margin(3, 0, 0, 0), "", "base",
                        113, 45},
                       {"above", 10, 10, 0, 0, 2, RELATIVE_LOCATION_ABOVE_RIGHTALIGN, kNoMargin, "", "base", 100, 60},
                       {"left", 10, 10, 0, 0, 2, RELATIVE_LOCATION_LEFT_OF_TOPALIGN, Margin(0, 0, 1, 0), "", "base", 79,
                        50},
                       {"missing", 10, 10, 0, 0, 2, RELATIVE_LOCATION_ABOVE_CENTER, kNoMargin, "", "nobody", -1, -1}}}),
    [](const ::testing::TestParamInfo<GuiLayoutCase>& info) { return std::string(info.param.name); });

// Two children each wait for the other's position, so neither can be resolved first. What is
// tested is that the layout returns at all; a regression would show as a hang or a crash, not as a
// failed comparison.
TEST_F(GuiGeometryTest, RelativeCycleKeepsGoing) {
    Layout* panel = Layout::create();
    panel->setSize(CCSize(100, 100));
    panel->setLayoutType(LAYOUT_RELATIVE);
    const char* names[] = {"x", "y"};
    for (int i = 0; i < 2; ++i) {
        Widget* w = Widget::create();
        w->setSize(CCSize(10, 10));
        RelativeLayoutParameter* p = RelativeLayoutParameter::create();
        p->setAlign(RELATIVE_LOCATION_BELOW_CENTER);
        p->setRelativeName(names[i]);
        // With two names, 1 - i picks the other one: x refers to y, and y refers to x.
        p->setRelativeToWidgetName(names[1 - i]);
        w->setLayoutParameter(p);
        panel->addChild(w);
    }
    panel->doLayout();  // terminates; positions are whatever the chain gives
    SUCCEED();
}

// ---- cloning and copying

TEST_F(GuiGeometryTest, CloneKeepsPropertiesAndChildren) {
    Layout* panel = Layout::create();
    panel->setName("panel");
    panel->setTag(7);
    panel->setActionTag(70);
    panel->setSize(CCSize(120, 80));
    panel->setPosition(CCPoint(11, 12));
    panel->setAnchorPoint(CCPoint(0.5f, 0.25f));
    panel->setTouchEnabled(true);
    panel->setClippingEnabled(true);
    panel->setLayoutType(LAYOUT_LINEAR_VERTICAL);
    panel->setBackGroundColorType(LAYOUT_COLOR_SOLID);
    panel->setBackGroundColor(ccc3(10, 20, 30));
    panel->setBackGroundColorOpacity(128);
    // The panel has no parent, so the percent modes have nothing to resolve against, and the copy
    // is still expected to report the absolute 120 x 80 and (11, 12) along with the percents.
    panel->setSizeType(SIZE_PERCENT);
    panel->setSizePercent(CCPoint(0.5f, 0.5f));
    panel->setPositionType(POSITION_PERCENT);
    panel->setPositionPercent(CCPoint(0.3f, 0.4f));
    panel->setZOrder(3);
    panel->setVisible(false);
    panel->setColor(ccc3(200, 100, 50));
    LinearLayoutParameter* lp = LinearLayoutParameter::create();
    lp->setGravity(LINEAR_GRAVITY_RIGHT);
    lp->setMargin(Margin(1, 2, 3, 4));
    panel->setLayoutParameter(lp);
    Widget* a = Widget::create();
    a->setName("a");
    a->setSize(CCSize(10, 10));
    // Z order 2 and tag 21 are given through the add call, not set on the widget, so the clone has
    // to carry them over when it adds its own copy of a.
    panel->addChild(a, 2, 21);
    Widget* b = Widget::create();
    b->setName("b");
    // A second level, to show that cloning recurses instead of stopping at direct children.
    a->addChild(b);
    panel->addNode(CCSprite::create());  // a plain node is not cloned as a child

    Layout* copy = dynamic_cast<Layout*>(panel->clone());
    // Asserted, not merely expected, because the lines below dereference the pointer; the same
    // holds for the other null checks before a use.
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(panel, copy);
    EXPECT_STREQ("panel", copy->getName());
    EXPECT_EQ(7, copy->getTag());
    EXPECT_EQ(70, copy->getActionTag());
    EXPECT_EQ(CCSize(120, 80), copy->getSize());
    EXPECT_EQ(CCPoint(11, 12), copy->getPosition());
    EXPECT_EQ(CCPoint(0.5f, 0.25f), copy->getAnchorPoint());
    EXPECT_TRUE(copy->isTouchEnabled());
    EXPECT_TRUE(copy->isClippingEnabled());
    EXPECT_EQ(LAYOUT_LINEAR_VERTICAL, copy->getLayoutType());
    EXPECT_EQ(LAYOUT_COLOR_SOLID, copy->getBackGroundColorType());
    EXPECT_EQ(30, copy->getBackGroundColor().b);
    EXPECT_EQ(128, copy->getBackGroundColorOpacity());
    ASSERT_NE(nullptr, copy->getBackGroundColorRenderer());
    EXPECT_EQ(SIZE_PERCENT, copy->getSizeType());
    EXPECT_EQ(CCPoint(0.5f, 0.5f), copy->getSizePercent());
    EXPECT_EQ(POSITION_PERCENT, copy->getPositionType());
    EXPECT_EQ(CCPoint(0.3f, 0.4f), copy->getPositionPercent());
    EXPECT_EQ(3, copy->getZOrder());
    EXPECT_FALSE(copy->isVisible());
    EXPECT_EQ(100, copy->getColor().g);
    LinearLayoutParameter* cp =
        dynamic_cast<LinearLayoutParameter*>(copy->getLayoutParameter(LAYOUT_PARAMETER_LINEAR));
    ASSERT_NE(nullptr, cp);
    // The parameter has to be a separate object with equal contents; a shared one would let an
    // edit to the copy's margin change the source too.
    EXPECT_NE(lp, cp);
    EXPECT_EQ(LINEAR_GRAVITY_RIGHT, cp->getGravity());
    EXPECT_TRUE(cp->getMargin().equals(Margin(1, 2, 3, 4)));
    ASSERT_EQ(1u, copy->getWidgetChildrenCount());
    Widget* ca = copy->getChildByName("a");
    ASSERT_NE(nullptr, ca);
    EXPECT_NE(a, ca);
    EXPECT_EQ(2, ca->getZOrder());
    EXPECT_EQ(21, ca->getTag());
    ASSERT_NE(nullptr, ca->getChildByName("b"));
    EXPECT_TRUE(copy->getNodes().empty());
    EXPECT_EQ(1u, copy->getRendererNodes().size());  // its own colour layer
}

// Copies from a plain Widget into a Layout, so the copy has to work across different kinds. Values
// were chosen to differ from what a fresh widget would plausibly hold, so that an attribute left
// uncopied shows up.
TEST_F(GuiGeometryTest, AttributeCopyTakesTheListedAttributesOnly) {
    Widget* from = Widget::create();
    from->setName("src");
    from->setTag(5);
    from->setActionTag(9);
    from->setSize(CCSize(30, 40));
    from->setPosition(CCPoint(3, 4));
    from->setAnchorPoint(CCPoint(0, 1));
    from->setTouchEnabled(true);
    from->setVisible(false);
    from->setZOrder(-2);
    // Set to 3 so that the check for 1 below proves the scale was left alone.
    from->setScale(3);
    RelativeLayoutParameter* rp = RelativeLayoutParameter::create();
    rp->setRelativeName("rel");
    from->setLayoutParameter(rp);
    Layout* to = Layout::create();
    to->copyWidgetAttributes(from);
    EXPECT_STREQ("src", to->getName());
    EXPECT_EQ(5, to->getTag());
    EXPECT_EQ(9, to->getActionTag());
    EXPECT_EQ(CCSize(30, 40), to->getSize());
    EXPECT_EQ(CCPoint(3, 4), to->getPosition());
    EXPECT_EQ(CCPoint(0, 1), to->getAnchorPoint());
    EXPECT_TRUE(to->isTouchEnabled());
    EXPECT_FALSE(to->isVisible());
    EXPECT_EQ(-2, to->getZOrder());
    EXPECT_EQ(1.0f, to->getScale());  // not an attribute of the copy
    auto* copied = static_cast<RelativeLayoutParameter*>(to->getLayoutParameter(LAYOUT_PARAMETER_RELATIVE));
    ASSERT_NE(nullptr, copied);
    EXPECT_STREQ("rel", copied->getRelativeName());
}

// Two widgets share the name x and tag 3 at different depths, which makes the search order
// visible: the deeper a1 wins because a's subtree is finished before b is looked at. A null root
// or a null name yields null.
TEST_F(GuiGeometryTest, SeekHelpersSearchDepthFirstOverWidgetsOnly) {
    Widget* root = Widget::create();
    root->setName("root");
    Widget* a = Widget::create();
    a->setName("a");
    Widget* a1 = Widget::create();
    a1->setName("x");
    a1->setTag(3);
    a1->setActionTag(33);
    Widget* b = Widget::create();
    b->setName("x");
    b->setTag(3);
    root->addChild(a);
    a->addChild(a1);
    root->addChild(b);
    Widget* renderer = Widget::create();  // a renderer node is not searched
    renderer->setName("hidden");
    root->addRendererNode(renderer, 0);
    EXPECT_EQ(root, UIHelper::seekWidgetByName(root, "root"));
    EXPECT_EQ(a1, UIHelper::seekWidgetByName(root, "x"));  // depth first: a's subtree before b
    EXPECT_EQ(a1, UIHelper::seekWidgetByTag(root, 3));
    EXPECT_EQ(a1, UIHelper::seekActionWidgetByActionTag(root, 33));
    EXPECT_EQ(nullptr, UIHelper::seekWidgetByName(root, "hidden"));
    EXPECT_EQ(nullptr, UIHelper::seekWidgetByName(root, nullptr));
    EXPECT_EQ(nullptr, UIHelper::seekWidgetByName(nullptr, "x"));
    // Looks at direct children, so it finds b, where the recursive helper found a1 for the same
    // name.
    EXPECT_EQ(b, root->getChildByName("x"));
    EXPECT_EQ(2u, root->getWidgetChildrenCount());
    root->removeAllChildren();  // keeps the renderer node
    EXPECT_EQ(0u, root->getWidgetChildrenCount());
    // The general child count still includes the renderer node, while the widget count has dropped
    // to 0.
    EXPECT_EQ(1u, root->getChildrenCount());
    EXPECT_TRUE(root->isRendererNode(renderer));
}

// The right edge has to come from the child: root alone ends at 10 + 100 = 110, but the child
// reaches 160 inside root, so the box ends at 10 + 160 = 170. The left edge stays at root's own
// 10.
TEST_F(GuiGeometryTest, BoundingBoxCoversDescendants) {
    Layout* root = Layout::create();
    root->setSize(CCSize(100, 100));
    root->setPosition(CCPoint(10, 10));
    Widget* far = Widget::create();
    far->setSize(CCSize(20, 20));
    far->setPosition(CCPoint(150, 50));  // 140..160
    root->addChild(far);
    CCRect box = root->getCascadeBoundingBox();
    EXPECT_FLOAT_EQ(10, box.origin.x);
    EXPECT_FLOAT_EQ(170, box.origin.x + box.size.width);
}

}  // namespace

namespace {

// A kind with a renderer of a natural size.
class GuiSizedKind : public Widget {
public:
    static GuiSizedKind* create() {
        GuiSizedKind* w = new GuiSizedKind();
        return autoreleasedIf(w, w->init());
    }
    CCSize getVirtualRendererSize() const override { return natural; }
    // Counts notifications and does not call the base version, so whatever Widget does in this
    // hook is skipped for this kind.
    void onSizeChanged() override { ++sizeChanges; }
    // Plays the part of a texture finishing its load. The natural size is stored first so that a
    // size query made during the update already gets the new value.
    void textureArrived(const CCSize& size) {
        natural = size;
        updateContentSizeWithTextureSize(size);
    }
    CCSize natural = CCSize(30, 20);
    int sizeChanges = 0;
};

// Follows two sizes side by side: the custom one set by the caller and the renderer's natural one.
// Ignoring adaptation reports the natural size and follows the texture from 30 x 20 to 64 x 32;
// turning it off brings back 100 x 50, so the custom size has to survive the switch.
TEST_F(GuiGeometryTest, IgnoringContentAdaptationUsesTheRendererSize) {
    GuiSizedKind* w = GuiSizedKind::create();
    w->setSize(CCSize(100, 50));
    EXPECT_EQ(CCSize(100, 50), w->getSize());
    w->ignoreContentAdaptWithSize(true);
    EXPECT_TRUE(w->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(CCSize(30, 20), w->getSize());
    EXPECT_EQ(CCSize(100, 50), w->getCustomSize());
    w->textureArrived(CCSize(64, 32));
    EXPECT_EQ(CCSize(64, 32), w->getSize());
    w->ignoreContentAdaptWithSize(false);
    EXPECT_EQ(CCSize(100, 50), w->getSize());
    w->textureArrived(CCSize(8, 8));  // the custom size stays while adapting
    EXPECT_EQ(CCSize(100, 50), w->getSize());
    // Sampled just before the call because earlier steps may have raised the counter; the
    // difference has to be exactly one, so a doubled notification fails too.
    int before = w->sizeChanges;
    w->setContentSize(CCSize(10, 10));  // the node route is the widget's size too
    EXPECT_EQ(CCSize(10, 10), w->getSize());
    EXPECT_EQ(before + 1, w->sizeChanges);
}

// Walks one widget through linked states, so the order of the steps matters. Focus brings the
// highlight style, disabling drops the focus, and enabling again leaves the normal style, not the
// earlier highlight.
TEST_F(GuiGeometryTest, BrightEnabledAndFocusStates) {
    Widget* w = Widget::create();
    EXPECT_EQ(BRIGHT_NORMAL, w->getBrightStyle());
    w->setFocused(true);
    EXPECT_EQ(BRIGHT_HIGHLIGHT, w->getBrightStyle());
    w->setEnabled(false);
    EXPECT_FALSE(w->isEnabled());
    EXPECT_FALSE(w->isFocused());
    w->setEnabled(true);
    EXPECT_EQ(BRIGHT_NORMAL, w->getBrightStyle());
    w->setBrightStyle(BRIGHT_HIGHLIGHT);
    EXPECT_EQ(BRIGHT_HIGHLIGHT, w->getBrightStyle());
    // Done while the style is highlight, so that the normal style seen after switching bright back
    // on proves a reset.
    w->setBright(false);
    EXPECT_FALSE(w->isBright());
    w->setBright(true);
    EXPECT_EQ(BRIGHT_NORMAL, w->getBrightStyle());
}

}  // namespace

namespace {

// The group starts at window size, and the expected 480 x 320 for a half-size child implies a 960
// x 640 window in the fixture. Resizing the group has to pass through the root widget to the
// percent child: 200 x 100 gives 100 x 50.
TEST_F(GuiGeometryTest, TouchGroupRootFollowsTheLayerAndTheWindow) {
    TouchGroup* group = TouchGroup::create();
    EXPECT_EQ(director->getWinSize(), group->getRootWidget()->getSize());
    Widget* half = Widget::create();
    half->setSizeType(SIZE_PERCENT);
    half->setSizePercent(CCPoint(0.5f, 0.5f));
    // The widget ends up under the group's root widget, which is why its percents resolve against
    // the root's size.
    group->addWidget(half);
    EXPECT_EQ(CCSize(480, 320), half->getSize());
    group->setContentSize(CCSize(200, 100));
    EXPECT_EQ(CCSize(200, 100), group->getRootWidget()->getSize());
    EXPECT_EQ(CCSize(100, 50), half->getSize());
    EXPECT_FALSE(group->getRootWidget()->isTouchEnabled());
}

}  // namespace
