// Node ordering and hit-testing hooks for subclasses, and the director's purge hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/director/CCDirector.h"
#include "engine/scene/CCNode.h"
#include "tests/support/ScriptHost.h"

using namespace engine;

namespace {

std::vector<int> drawOrder(CCNode* parent) {
    parent->sortAllChildren();
    std::vector<int> tags;
    for (CCNode* c : parent->getChildren()) tags.push_back(c->getTag());
    return tags;
}

// A container that lays its children out when they are sorted.
class LayoutNode : public CCNode {
public:
    int layouts = 0;
    void sortAllChildren() override {
        CCNode::sortAllChildren();
        ++layouts;
        float x = 0;
        for (CCNode* c : getChildren()) {
            c->setPosition(x, 0);
            x += 10;
        }
    }
};

// Takes touches on a circle instead of the content rectangle.
class RoundNode : public CCNode {
public:
    bool hitTest(const CCPoint& p) const override {
        CCPoint local = convertToNodeSpace(p);
        float dx = local.x - 50, dy = local.y - 50;
        return dx * dx + dy * dy <= 50 * 50;
    }
};

}  // namespace

TEST(NodeOrder, ArrivalStampsOnlyGrowAndSubclassesCanTakeTheNext) {
    CCNode* parent = CCNode::create();
    CCNode* a = CCNode::create();
    CCNode* b = CCNode::create();
    a->setTag(1);
    b->setTag(2);
    parent->addChild(a, 0);
    parent->addChild(b, 0);
    EXPECT_LT(a->getOrderOfArrival(), b->getOrderOfArrival());
    EXPECT_EQ((std::vector<int>{1, 2}), drawOrder(parent));

    // A node kind that places a child itself stamps it as the latest arrival.
    uint64_t before = CCNode::globalOrderOfArrival();
    uint64_t taken = CCNode::takeOrderOfArrival();
    EXPECT_EQ(before, taken);
    EXPECT_EQ(before + 1, CCNode::globalOrderOfArrival());
    a->setOrderOfArrival(taken);
    EXPECT_EQ((std::vector<int>{2, 1}), drawOrder(parent));

    // A later child always sorts after the earlier ones of its z order.
    CCNode* c = CCNode::create();
    c->setTag(3);
    parent->addChild(c, 0);
    EXPECT_GT(c->getOrderOfArrival(), a->getOrderOfArrival());
    EXPECT_EQ((std::vector<int>{2, 1, 3}), drawOrder(parent));
}

TEST(NodeOrder, SortIsVirtualAndGetChildrenDoesNotSort) {
    LayoutNode* box = new LayoutNode();
    CCNode* a = CCNode::create();
    CCNode* b = CCNode::create();
    a->setTag(1);
    b->setTag(2);
    box->addChild(a, 5);
    box->addChild(b, 0);
    // getChildren() keeps the stored order and runs no layout.
    EXPECT_EQ(1, box->getChildren()[0]->getTag());
    EXPECT_EQ(0, box->layouts);
    // A visit sorts through the override, which lays the children out.
    box->visit();
    EXPECT_GE(box->layouts, 1);
    EXPECT_EQ(2, box->getChildren()[0]->getTag());
    EXPECT_FLOAT_EQ(10.0f, a->getPositionX());
    // Called through a base pointer, the override runs too.
    int was = box->layouts;
    static_cast<CCNode*>(box)->sortAllChildren();
    EXPECT_EQ(was + 1, box->layouts);
    box->release();
}

TEST(NodeOrder, HitTestIsVirtual) {
    RoundNode* n = new RoundNode();
    n->setContentSize(CCSize(100, 100));
    const CCNode* base = n;
    EXPECT_TRUE(base->hitTest(CCPoint(50, 50)));
    EXPECT_FALSE(base->hitTest(CCPoint(2, 2)));  // inside the rectangle, outside the circle
    n->release();
}

TEST(PurgeHooks, RunInTheirFixedOrderAtEveryPurgeAndFromTheResetHelper) {
    CCDirector* d = CCDirector::sharedDirector();
    std::vector<std::string> ran;
    d->addPurgeHook("test.textures", kCCPurgeOrderTextures, [&] { ran.push_back("textures"); });
    d->addPurgeHook("test.frames", kCCPurgeOrderSpriteFrames, [&] { ran.push_back("frames"); });
    d->addPurgeHook("test.armature", kCCPurgeOrderArmatureData, [&] {
        ran.push_back("armature");
        d->removePurgeHook("test.gone");  // removed during the run: does not run
    });
    d->addPurgeHook("test.gone", kCCPurgeOrderSpriteFrames + 1, [&] { ran.push_back("gone"); });
    EXPECT_TRUE(d->hasPurgeHook("test.frames"));
    d->purgeDirector();
    EXPECT_EQ((std::vector<std::string>{"armature", "frames", "textures"}), ran);
    EXPECT_FALSE(d->hasPurgeHook("test.gone"));

    // Adding an id again replaces it; the test helper runs the same hooks.
    d->addPurgeHook("test.frames", kCCPurgeOrderReaders, [&] { ran.push_back("frames2"); });
    ran.clear();
    vorn_test::resetEngineState();
    EXPECT_EQ((std::vector<std::string>{"frames2", "armature", "textures"}), ran);
    for (const char* id : {"test.textures", "test.frames", "test.armature"}) d->removePurgeHook(id);
    ran.clear();
    d->purgeDirector();
    EXPECT_TRUE(ran.empty());
}
