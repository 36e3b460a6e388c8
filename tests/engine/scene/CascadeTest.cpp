// Displayed colour and opacity through three generations: the values a
// grandchild shows do not depend on the order in which the tree was built,
// the values were set and cascading was switched, and a value set again
// unchanged passes nothing down.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/scene/CCNodeRGBA.h"
#include "engine/scene/CCSprite.h"
#include "tests/engine/scene/SceneFixture.h"

using namespace engine;

namespace {

class CascadeTest : public vorn_test::SceneFixture {};

// Counts the displayed-value updates that reach it.
class CascadeCountingNode : public CCNodeRGBA {
public:
    // init() runs while the arguments are worked out, so the helper gets the new node together
    // with the result of its setup.
    static CascadeCountingNode* create() {
        auto* node = new CascadeCountingNode();
        return autoreleasedIf(node, node->init());
    }
    void updateDisplayedColor(const ccColor3B& parentColor) override {
        // The count goes up before the base class works out the result, so a call that ends in the
        // same displayed colour counts too. That is how a needless pass becomes visible.
        ++colorUpdates;
        CCNodeRGBA::updateDisplayedColor(parentColor);
    }
    void updateDisplayedOpacity(uint8_t parentOpacity) override {
        ++opacityUpdates;
        CCNodeRGBA::updateDisplayedOpacity(parentOpacity);
    }
    int colorUpdates = 0;
    int opacityUpdates = 0;
};

// Both factors widen to int, so the largest product, 255 * 255, fits, and the division drops the
// fraction: 128 under 200 gives 25600 / 255 = 100. A factor of 255 leaves the other one unchanged.
uint8_t cascadeTint(uint8_t own, uint8_t parent) { return static_cast<uint8_t>(own * parent / 255); }
ccColor3B cascadeTint(const ccColor3B& own, const ccColor3B& parent) {
    return ccc3(cascadeTint(own.r, parent.r), cascadeTint(own.g, parent.g), cascadeTint(own.b, parent.b));
}
// One string holds all four channels, so a failed comparison prints the whole value. to_string
// turns the bytes into numbers, not characters.
std::string cascadeText(const ccColor3B& c, uint8_t a) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "/" + std::to_string(a);
}

// With both flags on, mid shows 100,100,1 at opacity 100 and the leaf 35,70,1 at opacity 39. With
// the root's flag off and mid's on, the leaf shows 45,180,10 at opacity 50, so a tint that is
// missing or applied twice changes the text.
const ccColor3B kRootColour = ccc3(200, 100, 50);
const ccColor3B kMidColour = ccc3(128, 255, 10);
const ccColor3B kLeafColour = ccc3(90, 180, 255);
const uint8_t kRootOpacity = 200, kMidOpacity = 128, kLeafOpacity = 100;

// The member initialisers make five unlinked nodes, and the struct releases none of them. Its
// pointers must not be used once the pool that holds the nodes is drained.
struct CascadeTree {
    CCNodeRGBA* root = CCNodeRGBA::create();
    CCNodeRGBA* mid = CCNodeRGBA::create();
    CCNodeRGBA* leaf = CCNodeRGBA::create();
    CCNode* plain = CCNode::create();  // no colour: its child sees no cascading parent
    CCSprite* sprite = CCSprite::create();  // under the leaf: its quad follows

    // Works from the top down, so each node joins a parent that already hangs below the root.
    void link() {
        root->addChild(mid);
        mid->addChild(leaf);
        leaf->addChild(sprite);
        mid->addChild(plain);
    }
    // The root comes last, so the final addChild has to carry its tint through a subtree that is
    // already complete.
    void linkBottomUp() {
        leaf->addChild(sprite);
        mid->addChild(leaf);
        mid->addChild(plain);
        root->addChild(mid);
    }
    void values() {
        root->setColor(kRootColour);
        root->setOpacity(kRootOpacity);
        mid->setColor(kMidColour);
        mid->setOpacity(kMidOpacity);
        leaf->setColor(kLeafColour);
        leaf->setOpacity(kLeafOpacity);
    }
    // Each later setter changes an ancestor of a node that already has its value, so the leaf has
    // to be tinted again from above.
    void valuesLeafFirst() {
        leaf->setColor(kLeafColour);
        leaf->setOpacity(kLeafOpacity);
        mid->setColor(kMidColour);
        mid->setOpacity(kMidOpacity);
        root->setColor(kRootColour);
        root->setOpacity(kRootOpacity);
    }
};

// The leaf has no flag here because it cascades in each case.
struct CascadeCase {
    bool rootCascades;
    bool midCascades;
};

// Colour and opacity are switched together. The leaf's flags stay on so that the sprite below it
// follows whatever the leaf shows.
void cascadeFlags(CascadeTree& t, const CascadeCase& c) {
    t.root->setCascadeColorEnabled(c.rootCascades);
    t.root->setCascadeOpacityEnabled(c.rootCascades);
    t.mid->setCascadeColorEnabled(c.midCascades);
    t.mid->setCascadeOpacityEnabled(c.midCascades);
    t.leaf->setCascadeColorEnabled(true);
    t.leaf->setCascadeOpacityEnabled(true);
}

// What every node shows, from the real values and the flags alone.
void expectCascaded(const CascadeTree& t, const CascadeCase& c, const std::string& how) {
    // Failures carry the build order and both flags, since the same checks run for many trees.
    SCOPED_TRACE(how + " root " + (c.rootCascades ? "on" : "off") + " mid " + (c.midCascades ? "on" : "off"));
    // Mid is tinted when its parent cascades, not by its own flag: red 128 under 200 becomes 100.
    const ccColor3B midColour = c.rootCascades ? cascadeTint(kMidColour, kRootColour) : kMidColour;
    const uint8_t midOpacity = c.rootCascades ? cascadeTint(kMidOpacity, kRootOpacity) : kMidOpacity;
    // The leaf is tinted by what mid shows, not by mid's real colour, so the root reaches it in
    // two steps, each rounded down: 128 under 200 is 100, then 90 under 100 is 35. With mid's flag
    // off, the root's flag makes no difference to the leaf.
    const ccColor3B leafColour = c.midCascades ? cascadeTint(kLeafColour, midColour) : kLeafColour;
    const uint8_t leafOpacity = c.midCascades ? cascadeTint(kLeafOpacity, midOpacity) : kLeafOpacity;
    EXPECT_EQ(cascadeText(kRootColour, kRootOpacity),
              cascadeText(t.root->getDisplayedColor(), t.root->getDisplayedOpacity()));
    EXPECT_EQ(cascadeText(midColour, midOpacity), cascadeText(t.mid->getDisplayedColor(), t.mid->getDisplayedOpacity()));
    EXPECT_EQ(cascadeText(leafColour, leafOpacity),
              cascadeText(t.leaf->getDisplayedColor(), t.leaf->getDisplayedOpacity()));
    // The sprite is given no colour or opacity of its own, so it is expected to repeat the leaf:
    // 255 * 35 / 255 is 35 again.
    EXPECT_EQ(cascadeText(leafColour, leafOpacity),
              cascadeText(t.sprite->getDisplayedColor(), t.sprite->getDisplayedOpacity()));
    // The vertex colours are compared as well as the getters, because a displayed value that never
    // reached the quad would leave the getters right. One corner stands for the quad.
    const ccColor4B quad = t.sprite->getQuad().tl.colors;
    EXPECT_EQ(cascadeText(leafColour, leafOpacity), cascadeText(ccc3(quad.r, quad.g, quad.b), quad.a));
    EXPECT_EQ(cascadeText(kRootColour, kRootOpacity),
              cascadeText(t.root->getColor(), t.root->getOpacity()));  // real values untouched
    EXPECT_EQ(cascadeText(kLeafColour, kLeafOpacity), cascadeText(t.leaf->getColor(), t.leaf->getOpacity()));
}

// Five build orders times four flag pairs give twenty trees. Each tree is checked after building,
// then after three disturbances that should all end in the same displayed values.
TEST_F(CascadeTest, GrandchildrenShowTheSameWhateverTheOrder) {
    struct Order {
        const char* name;
        std::function<void(CascadeTree&, const CascadeCase&)> build;
    };
    const std::vector<Order> orders = {
        {"values, link, flags",
         [](CascadeTree& t, const CascadeCase& c) {
             // The flags come last here, so switching them on must tint children whose values and
             // links are already in place.
             t.values();
             t.link();
             cascadeFlags(t, c);
         }},
        {"flags, link, values",
         [](CascadeTree& t, const CascadeCase& c) {
             // With flags and links ready, each setter has to push its change down by itself.
             cascadeFlags(t, c);
             t.link();
             t.values();
         }},
        {"link, flags, values leaf first",
         [](CascadeTree& t, const CascadeCase& c) {
             t.link();
             cascadeFlags(t, c);
             t.valuesLeafFirst();
         }},
        {"flags, values, link bottom up",
         [](CascadeTree& t, const CascadeCase& c) {
             // Values and flags are set on loose nodes, so the tint can only arrive through
             // addChild.
             cascadeFlags(t, c);
             t.values();
             t.linkBottomUp();
         }},
        {"link, values, flags on then off then on",
         [](CascadeTree& t, const CascadeCase& c) {
             t.link();
             t.values();
             // Each flag is first set to the opposite of its target, so the second call is a real
             // switch in either direction and leftovers of the wrong state would show.
             cascadeFlags(t, CascadeCase{!c.rootCascades, !c.midCascades});
             cascadeFlags(t, c);
         }},
    };
    const CascadeCase cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Order& order : orders)
        for (const CascadeCase& c : cases) {
            CascadeTree t;
            order.build(t, c);
            expectCascaded(t, c, order.name);
            // The same values again change nothing.
            t.root->setColor(kRootColour);
            t.root->setOpacity(kRootOpacity);
            t.root->setColor(kRootColour);
            t.root->setOpacity(kRootOpacity);
            // Mid is set again too, as it has both a parent that may tint it and a child to pass
            // values to.
            t.mid->setColor(kMidColour);
            t.mid->setOpacity(kMidOpacity);
            expectCascaded(t, c, std::string(order.name) + ", set again");
            // Away and back.
            t.root->setColor(ccc3(1, 2, 3));
            // With both flags on, these values crush mid to 0,2,0 at opacity 3. The old result can
            // only come back if it is worked out from the real values, not from the displayed
            // ones.
            t.root->setOpacity(7);
            t.root->setColor(kRootColour);
            t.root->setOpacity(kRootOpacity);
            expectCascaded(t, c, std::string(order.name) + ", away and back");
            // Out of the tree and in again.
            t.mid->retain();
            // The extra reference taken just before keeps mid alive between leaving the root and
            // joining it again. It is given back once the root holds mid.
            t.mid->removeFromParent();
            t.root->addChild(t.mid);
            t.mid->release();
            expectCascaded(t, c, std::string(order.name) + ", re-added");
            // Below a node without colour, the leaf shows its own values.
            CCNodeRGBA* under = CCNodeRGBA::create();
            under->setOpacity(kLeafOpacity);
            t.plain->addChild(under);
            // The plain node sits under mid, which cascades in half the cases, yet the opacity
            // stays 100 in all of them.
            EXPECT_EQ(kLeafOpacity, under->getDisplayedOpacity());
            // Ends the life of this round's nodes before the next tree is built, so t must not be
            // touched after this.
            PoolManager::drainBottom();
        }
}

TEST_F(CascadeTest, AnUnchangedDisplayedValueIsNotPassedDown) {
    CCNodeRGBA* root = CCNodeRGBA::create();
    CCNodeRGBA* mid = CCNodeRGBA::create();
    CascadeCountingNode* leaf = CascadeCountingNode::create();
    root->setCascadeColorEnabled(true);
    root->setCascadeOpacityEnabled(true);
    mid->setCascadeColorEnabled(true);
    mid->setCascadeOpacityEnabled(true);
    root->addChild(mid);
    mid->addChild(leaf);
    root->setColor(kRootColour);
    root->setOpacity(kRootOpacity);
    // Building the tree already causes updates, so later checks compare with these counts and not
    // with zero.
    const int colours = leaf->colorUpdates, opacities = leaf->opacityUpdates;
    // Without this, a counter that never moved would pass the equality checks below.
    EXPECT_GT(colours, 0);
    EXPECT_GT(opacities, 0);

    root->setColor(kRootColour);
    root->setOpacity(kRootOpacity);
    EXPECT_EQ(colours, leaf->colorUpdates);
    EXPECT_EQ(opacities, leaf->opacityUpdates);
    // A middle node whose own value absorbs the change passes nothing on
    // (black stays black).
    mid->setColor(ccc3(0, 0, 0));
    // Turning mid black is itself a change that reaches the leaf, so the count is taken after it.
    const int afterBlack = leaf->colorUpdates;
    // Mid works out 0 * 10 / 255 = 0 and shows black as before, so the update stops there and the
    // leaf is not called.
    root->setColor(ccc3(10, 20, 30));
    EXPECT_EQ(afterBlack, leaf->colorUpdates);
    EXPECT_EQ(cascadeText(ccc3(0, 0, 0), kRootOpacity), cascadeText(leaf->getDisplayedColor(), leaf->getDisplayedOpacity()));
    // A real change still reaches the grandchild.
    root->setOpacity(10);
    // Exactly one more: the colour changes in between must not have caused opacity updates.
    EXPECT_EQ(opacities + 1, leaf->opacityUpdates);
    EXPECT_EQ(cascadeTint(255, cascadeTint(255, 10)), leaf->getDisplayedOpacity());
    // Switching cascading on where the displayed value stays as it was
    // still tints the children.
    CCNodeRGBA* top = CCNodeRGBA::create();
    CascadeCountingNode* below = CascadeCountingNode::create();
    top->setOpacity(50);
    top->addChild(below);
    // The parent's 50 is not passed on while its flag is off.
    EXPECT_EQ(255, below->getDisplayedOpacity());
    // The parent shows 50 before and after the switch, so the rule that an unchanged value is not
    // passed down must not hold back this update.
    top->setCascadeOpacityEnabled(true);
    EXPECT_EQ(50, below->getDisplayedOpacity());
    top->setCascadeOpacityEnabled(false);
    EXPECT_EQ(255, below->getDisplayedOpacity());
}

}  // namespace
