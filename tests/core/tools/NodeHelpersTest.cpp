/*
 * Checks the helpers that combine a node's scale or rotation with those of all its ancestors. Each
 * test describes a path from root to leaf as a list of Level values, lets Chain build the nodes,
 * and asks about the leaf. The expected numbers fix the order of the float operations and the
 * point where fractions are dropped, not just the rough result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/NodeHelpers.h"
#include "engine/scene/CCNode.h"

using engine::CCNode;

namespace {

struct Level {
    float scaleX, scaleY, rotation;
};

// A chain root -> ... -> leaf built from the levels; the chain owns them.
class Chain {
public:
    // The levels come root first and there must be at least one, because leaf() and root() read
    // the ends of the list unchecked.
    explicit Chain(const std::vector<Level>& levels) {
        CCNode* parent = nullptr;
        for (const Level& l : levels) {
            CCNode* n = new CCNode();
            n->setScaleX(l.scaleX);
            n->setScaleY(l.scaleY);
            n->setRotation(l.rotation);
            if (parent) parent->addChild(n);
            m_nodes.push_back(n);
            parent = n;
        }
    }
    ~Chain() {
        // Releasing from the root down frees one node at a time, as this list still holds the
        // next; the other way round, a deep chain would be torn down by recursion.
        for (CCNode* n : m_nodes) n->release();
    }
    CCNode* leaf() const { return m_nodes.back(); }
    CCNode* root() const { return m_nodes.front(); }

private:
    std::vector<CCNode*> m_nodes;
};

}  // namespace

// Along x, 2 * 3 * 0.25 is 1.5; along y, 0.5 * 4 * -1 is -2. A null node gives the neutral factor
// 1.
TEST(NodeHelpers, ScaleIsTheProductUpTheChain) {
    Chain c({{2.0f, 0.5f, 0}, {3.0f, 4.0f, 0}, {0.25f, -1.0f, 0}});
    EXPECT_FLOAT_EQ(1.5f, getScreenScaleX(c.leaf()));
    EXPECT_FLOAT_EQ(-2.0f, getScreenScaleY(c.leaf()));
    EXPECT_FLOAT_EQ(2.0f, getScreenScaleX(c.root()));
    EXPECT_FLOAT_EQ(0.5f, getScreenScaleY(c.root()));
    EXPECT_EQ(1.0f, getScreenScaleX(nullptr));
    EXPECT_EQ(1.0f, getScreenScaleY(nullptr));
}

TEST(NodeHelpers, ScaleMultipliesInTheRecursiveOrder) {
    // f(node) = s(node) * f(parent): the leaf's factor is applied last, which
    // rounds differently from a walk that multiplies the leaf in first.
    std::vector<Level> levels = {{0.1f, 1, 0}, {0.7f, 1, 0}, {3.3f, 1, 0}, {1.9f, 1, 0}};
    Chain c(levels);
    float expected = levels[3].scaleX * (levels[2].scaleX * (levels[1].scaleX * (levels[0].scaleX * 1.0f)));
    float leafFirst = ((levels[3].scaleX * levels[2].scaleX) * levels[1].scaleX) * levels[0].scaleX;
    ASSERT_NE(expected, leafFirst);  // the case tells the two orders apart
    EXPECT_EQ(expected, getScreenScaleX(c.leaf()));
}

TEST(NodeHelpers, RotationTruncatesAtEveryLevel) {
    struct Case {
        std::vector<float> rotations;  // root first
        int degrees;
    } cases[] = {
        {{20.6f, 10.7f}, 30},           // the parent's 20.6 counts as 20
        {{-20.6f, -10.7f}, -30},        // towards zero
        {{0.9f, 0.9f, 0.9f}, 0},        // each level drops its fraction
        {{10.7f}, 10},
        {{359.5f, 0.6f}, 359},
        {{-0.5f, 1.4f}, 1},
    };
    for (const Case& c : cases) {
        std::vector<Level> levels;
        for (float r : c.rotations) levels.push_back({1, 1, r});
        Chain chain(levels);
        EXPECT_EQ(c.degrees, getScreenRotaion(chain.leaf())) << c.rotations.back();
    }
    EXPECT_EQ(0, getScreenRotaion(nullptr));
}

// Converting such floats to int directly is undefined in C++. Here 3e9 is held at the int maximum,
// and adding 5 stays there; NaN counts as 0, so the leaf gives 7.
TEST(NodeHelpers, OutOfRangeRotationsAreDefined) {
    Chain big({{1, 1, 3e9f}, {1, 1, 5}});
    EXPECT_EQ(2147483647, getScreenRotaion(big.leaf()));
    Chain nan({{1, 1, std::nanf("")}, {1, 1, 7.5f}});
    EXPECT_EQ(7, getScreenRotaion(nan.leaf()));
}

TEST(NodeHelpers, DeepChains) {
    std::vector<Level> levels(5000, Level{1.0f, 1.0f, 1.0f});
    levels[0].scaleX = 2.0f;
    Chain c(levels);
    EXPECT_EQ(2.0f, getScreenScaleX(c.leaf()));
    EXPECT_EQ(5000, getScreenRotaion(c.leaf()));
}
