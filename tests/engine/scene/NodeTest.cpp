/*
 * Exercises the base node: child order, ownership, lifecycle calls, script events, transforms,
 * bounding boxes, drawing and scheduling. Most lifecycle tests use a node that writes each call
 * into a shared event list and compare that list with the expected order. A root is started by
 * hand to play the running scene, so its children enter and exit as they are added and removed.
 * The fixture drains the autorelease pool after each test, while nodes made with new are released
 * by the tests themselves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"
#include "engine/scene/CCNode.h"
#include "tests/engine/scene/FakeScriptEngine.h"

using namespace engine;

namespace {

typedef std::vector<std::string> Events;

// Records its lifecycle calls as "name:event" and can run code inside them.
class RecNode : public CCNode {
public:
    // The list belongs to the test and has to outlive the node's last recorded call. It may be
    // null, and then nothing is recorded.
    RecNode(const std::string& name, Events* events) : m_name(name), m_events(events) {}
    // The pool holds the first reference, so the node needs a parent or a retain to outlive the
    // next drain.
    static RecNode* make(const std::string& name, Events* events) {
        RecNode* n = new RecNode(name, events);
        n->autorelease();
        return n;
    }
    // The name is recorded before the base class runs, which puts a parent's entry ahead of its
    // children's. The hook runs after it, so code in the hook sees a node that has already
    // entered.
    void onEnter() override { rec("enter"); CCNode::onEnter(); if (onEnterFn) onEnterFn(); }
    void onEnterTransitionDidFinish() override { rec("enterTF"); CCNode::onEnterTransitionDidFinish(); }
    void onExitTransitionDidStart() override { rec("exitTS"); CCNode::onExitTransitionDidStart(); }
    void onExit() override { rec("exit"); CCNode::onExit(); if (onExitFn) onExitFn(); }
    void cleanup() override { rec("cleanup"); CCNode::cleanup(); }
    void draw() override {
        rec("draw");
        // The transform stack holds this node's transform just while it is being visited, so it is
        // copied here for later comparison.
        drawTransform = currentTransform();
    }
    // Keeps the time step so that a test can check what the scheduler passed on.
    void update(float dt) override { rec("update"); lastDt = dt; }
    void tick(float) { rec("tick"); }

    std::function<void()> onEnterFn, onExitFn;
    Transform2D drawTransform;
    float lastDt = -1;

private:
    void rec(const char* what) {
        if (m_events) m_events->push_back(m_name + ":" + what);
    }
    std::string m_name;
    Events* m_events;
};

class NodeTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::drainBottom(); }
    // Makes a root that runs, as if it were the running scene.
    RecNode* runningRoot(Events* events) {
        // The caller owns the single reference from new and must give it back, through stopRoot()
        // or release().
        RecNode* root = new RecNode("root", events);
        root->onEnter();
        root->onEnterTransitionDidFinish();
        // Drops the root's own enter events, so that a test's expected list starts with its own
        // actions.
        if (events) events->clear();
        return root;
    }
    // Sends the calls in the order that a removal with cleanup sends them, and then gives up the
    // reference from runningRoot().
    void stopRoot(RecNode* root) {
        root->onExitTransitionDidStart();
        root->onExit();
        root->cleanup();
        root->release();
    }
};

// The drawing order: sorted first (getChildren() itself does not sort).
std::vector<std::string> tagsOf(CCNode* parent) {
    std::vector<std::string> out;
    parent->sortAllChildren();
    for (CCNode* c : parent->getChildren()) out.push_back(std::to_string(c->getTag()));
    return out;
}

void expectNear(const CCPoint& want, const CCPoint& got, const char* what) {
    // Rotated points come from float trigonometry, so exact equality would fail. The label names
    // the case in a failure.
    EXPECT_NEAR(want.x, got.x, 1e-3) << what;
    EXPECT_NEAR(want.y, got.y, 1e-3) << what;
}

void expectRectNear(const CCRect& want, const CCRect& got) {
    EXPECT_NEAR(want.origin.x, got.origin.x, 1e-3);
    EXPECT_NEAR(want.origin.y, got.origin.y, 1e-3);
    EXPECT_NEAR(want.size.width, got.size.width, 1e-3);
    EXPECT_NEAR(want.size.height, got.size.height, 1e-3);
}

}  // namespace

TEST_F(NodeTest, ChildrenOrderedByZThenArrival) {
    CCNode* parent = CCNode::create();
    // (z, tag) in arrival order.
    const int adds[][2] = {{0, 1}, {-1, 2}, {0, 3}, {5, 4}, {-1, 5}, {0, 6}};
    for (auto& a : adds) parent->addChild(CCNode::create(), a[0], a[1]);
    // Tags 2 and 5 share z -1, tags 1, 3 and 6 share z 0, and tag 4 has z 5. Within one z the
    // earlier arrival comes first.
    EXPECT_EQ((std::vector<std::string>{"2", "5", "1", "3", "6", "4"}), tagsOf(parent));

    // Reordering stamps a new arrival: the child goes last among its z order.
    parent->reorderChild(parent->getChildByTag(1), 0);
    // The z order stays 0, yet tag 1 moves behind 3 and 6.
    EXPECT_EQ((std::vector<std::string>{"2", "5", "3", "6", "1", "4"}), tagsOf(parent));
    // setZOrder on a child goes through its parent.
    parent->getChildByTag(4)->setZOrder(-2);
    EXPECT_EQ((std::vector<std::string>{"4", "2", "5", "3", "6", "1"}), tagsOf(parent));
    EXPECT_EQ(-2, parent->getChildByTag(4)->getZOrder());
    // addChild(child) keeps the child's own z order and tag.
    CCNode* loose = CCNode::create();
    loose->setZOrder(-1);
    loose->setTag(7);
    parent->addChild(loose);
    EXPECT_EQ((std::vector<std::string>{"4", "2", "5", "7", "3", "6", "1"}), tagsOf(parent));

    // The global counter holds the stamp that the next child will get, so the child added below
    // must carry exactly this value.
    unsigned int before = CCNode::globalOrderOfArrival();
    parent->addChild(CCNode::create(), 0, 8);
    EXPECT_EQ(before, parent->getChildByTag(8)->getOrderOfArrival());
    EXPECT_EQ(before + 1, CCNode::globalOrderOfArrival());
}

TEST_F(NodeTest, TagsLookupAndRemoval) {
    CCNode* parent = CCNode::create();
    CCNode* a = CCNode::create();
    EXPECT_EQ(kCCNodeTagInvalid, a->getTag());
    parent->addChild(a);
    parent->addChild(CCNode::create(), 0, 10);
    // One child does carry the invalid tag at this point, so a plain comparison of tags would have
    // found it.
    EXPECT_EQ(nullptr, parent->getChildByTag(kCCNodeTagInvalid));  // "no tag" names nothing
    ASSERT_NE(nullptr, parent->getChildByTag(10));
    EXPECT_EQ(nullptr, parent->getChildByTag(11));

    // The message is part of what is checked. Echo is off so that the expected complaint stays out
    // of the test output.
    LogCapture::start();
    LogCapture::setEcho(false);
    parent->removeChildByTag(11);
    EXPECT_TRUE(LogCapture::contains("no child with tag 11"));
    LogCapture::stop();
    // The failed removal must leave both children in place.
    EXPECT_EQ(2u, parent->getChildrenCount());
    parent->removeChildByTag(10);
    EXPECT_EQ(1u, parent->getChildrenCount());
    EXPECT_EQ(nullptr, parent->getChildByTag(10));
}

TEST_F(NodeTest, AddChildRefusalsAndRetainCounts) {
    // These nodes come from new and not from create(), so each count starts at 1 with no pool
    // reference mixed in.
    CCNode* parent = new CCNode();
    CCNode* other = new CCNode();
    CCNode* child = new CCNode();
    parent->addChild(child);
    // One reference belongs to the test and one to the parent.
    EXPECT_EQ(2u, child->retainCount());
    EXPECT_EQ(parent, child->getParent());

    LogCapture::start();
    LogCapture::setEcho(false);
    // Four refusals in a row. The counts below must be the same as before them, so a refused call
    // may not retain or attach anything.
    other->addChild(nullptr);
    other->addChild(child);       // already has a parent
    child->addChild(parent);      // would make a cycle
    parent->addChild(parent);     // itself
    LogCapture::stop();
    EXPECT_EQ(0u, other->getChildrenCount());
    EXPECT_EQ(1u, parent->getChildrenCount());
    EXPECT_EQ(0u, child->getChildrenCount());
    EXPECT_EQ(2u, child->retainCount());
    EXPECT_EQ(1u, parent->retainCount());

    parent->removeChild(child);
    EXPECT_EQ(1u, child->retainCount());
    EXPECT_EQ(nullptr, child->getParent());
    parent->removeChild(child);  // no longer a child: nothing happens
    EXPECT_EQ(1u, child->retainCount());

    // The destructor releases the children and clears their parent.
    parent->addChild(child);
    // This is the parent's last reference, so its destructor runs here. The child survives on the
    // test's own reference and must not keep a pointer to the dead parent.
    parent->release();
    EXPECT_EQ(1u, child->retainCount());
    EXPECT_EQ(nullptr, child->getParent());
    child->release();
    other->release();
}

TEST_F(NodeTest, EnterExitCleanupOrderWhileRunning) {
    Events ev;
    RecNode* root = runningRoot(&ev);
    RecNode* a = RecNode::make("a", &ev);
    RecNode* b = RecNode::make("b", &ev);
    // Neither node is below a running root yet, so linking them sends no calls.
    a->addChild(b);
    EXPECT_TRUE(ev.empty());  // nothing runs yet
    EXPECT_FALSE(b->isRunning());

    root->addChild(a);
    // The enter calls reach the whole subtree before the first transition-finished call is sent.
    EXPECT_EQ((Events{"a:enter", "b:enter", "a:enterTF", "b:enterTF"}), ev);
    EXPECT_TRUE(a->isRunning());
    EXPECT_TRUE(b->isRunning());

    struct Case {
        bool cleanup;
        Events expected;
    } cases[] = {
        {false, {"a:exitTS", "b:exitTS", "a:exit", "b:exit"}},
        {true, {"a:exitTS", "b:exitTS", "a:exit", "b:exit", "a:cleanup", "b:cleanup"}},
    };
    // Without this reference the removal in the loop could free a before it is checked and added
    // again.
    a->retain();
    for (const Case& c : cases) {
        // Also drops the enter events caused by adding a again at the end of the previous pass.
        ev.clear();
        root->removeChild(a, c.cleanup);
        EXPECT_EQ(c.expected, ev) << "cleanup " << c.cleanup;
        EXPECT_FALSE(a->isRunning());
        EXPECT_FALSE(b->isRunning());
        // Adds a back after a removal with cleanup too, so it is attached once more when the loop
        // ends. The removeAllChildren() check relies on that.
        root->addChild(a);
    }
    ev.clear();
    // removeAllChildren cleans up; a not-running parent sends no exits.
    root->removeAllChildren();
    EXPECT_EQ((Events{"a:exitTS", "b:exitTS", "a:exit", "b:exit", "a:cleanup", "b:cleanup"}), ev);
    ev.clear();
    // Node a left the tree with b still below it. It does not run, so there are no exit calls, and
    // false rules out the cleanup calls.
    a->removeAllChildrenWithCleanup(false);
    EXPECT_TRUE(ev.empty());
    a->release();
    stopRoot(root);
}

TEST_F(NodeTest, RemovalFromInsideCallbacksIsSafe) {
    Events ev;
    RecNode* root = runningRoot(&ev);

    // A child whose exit removes its sibling and itself again, while
    // removeAllChildren walks them (three children, and enough that the
    // removal takes them out in one pass).
    for (int extra : {0, 17}) {
        SCOPED_TRACE(extra);
        RecNode* a = new RecNode("a", &ev);
        RecNode* b = new RecNode("b", &ev);
        RecNode* c = new RecNode("c", &ev);
        root->addChild(a);
        root->addChild(b);
        root->addChild(c);
        // From here the root holds these three nodes, so the walk has to cope with children that
        // lose their owner halfway.
        a->release();
        b->release();
        c->release();
        for (int i = 0; i < extra; ++i) root->addChild(RecNode::make("filler", &ev));
        // Runs after a's base exit, inside the root's walk. It takes out a sibling, then the node
        // whose exit is running, and adds a new child to the list being emptied.
        a->onExitFn = [&] {
            root->removeChild(b);
            a->removeFromParent();
            root->addChild(RecNode::make("late", &ev), 0, 99);
        };
        ev.clear();
        root->removeAllChildren();
        // Every child exited exactly once; the child added during the walk stays.
        EXPECT_EQ(1, std::count(ev.begin(), ev.end(), "b:exit"));
        EXPECT_EQ(1, std::count(ev.begin(), ev.end(), "a:exit"));
        EXPECT_EQ(1, std::count(ev.begin(), ev.end(), "c:cleanup"));
        EXPECT_EQ(extra, std::count(ev.begin(), ev.end(), "filler:cleanup"));
        // Stops the test if the late child is missing, because the next line indexes the list.
        ASSERT_EQ(1u, root->getChildrenCount());
        EXPECT_EQ(99, root->getChildren()[0]->getTag());
        // The root still runs, so a child added in the middle of the walk enters like any other.
        EXPECT_TRUE(root->getChildren()[0]->isRunning());
        // Leaves the root empty for the next round.
        root->removeChildByTag(99);
    }

    // A child that removes itself while it enters gets no enter-finished call
    // and is not left half-attached.
    RecNode* d = new RecNode("d", &ev);
    // The hook runs once d already counts as entered, so the removal has to send the matching exit
    // calls.
    d->onEnterFn = [&] { d->removeFromParent(); };
    ev.clear();
    root->addChild(d);
    // There is no enterTF entry: after the enter call, the adding code has to notice that d has
    // left.
    EXPECT_EQ((Events{"d:enter", "d:exitTS", "d:exit", "d:cleanup"}), ev);
    EXPECT_EQ(nullptr, d->getParent());
    // The tree's reference is gone and the one from new remains.
    EXPECT_EQ(1u, d->retainCount());
    d->release();

    // A sibling removed by an earlier sibling's enter does not enter.
    RecNode* p = RecNode::make("p", &ev);
    RecNode* x = RecNode::make("x", &ev);
    RecNode* y = RecNode::make("y", &ev);
    p->addChild(x);
    p->addChild(y);
    // Node x was added first and enters first, so y is taken out while p is still walking its
    // children to enter them.
    x->onEnterFn = [&] { p->removeChild(y); };
    ev.clear();
    root->addChild(p);
    EXPECT_EQ(0, std::count(ev.begin(), ev.end(), "y:enter"));
    EXPECT_EQ(1u, p->getChildrenCount());
    stopRoot(root);
}

TEST_F(NodeTest, UserObjectIsRetained) {
    CCNode* node = new CCNode();
    CCObject* first = new CCObject();
    CCObject* second = new CCObject();
    node->setUserObject(first);
    EXPECT_EQ(2u, first->retainCount());
    // The object must be neither retained a second time nor released.
    node->setUserObject(first);  // the same object again: no change
    EXPECT_EQ(2u, first->retainCount());
    node->setUserObject(second);
    // Replacing the object gives back the node's reference to the old one and takes one on the
    // new.
    EXPECT_EQ(1u, first->retainCount());
    EXPECT_EQ(2u, second->retainCount());
    EXPECT_EQ(second, node->getUserObject());
    // Destroys the node, which drops its reference to the second object.
    node->release();
    EXPECT_EQ(1u, second->retainCount());
    first->release();
    second->release();
}

TEST_F(NodeTest, ScriptHandlerGetsNodeEventsAndIsReleased) {
    // Declared first so that it is destroyed last. The nodes below report their events and handler
    // releases to it.
    vorn_test::ScopedFakeScriptEngine fake;
    // No event list is needed, since this test reads the script calls instead.
    CCNode* root = runningRoot(nullptr);
    CCNode* node = new CCNode();
    node->registerScriptHandler(7);
    node->registerScriptHandler(7);  // the same integer: kept, not released
    EXPECT_EQ(0, fake.record().countRemoved(7));
    EXPECT_EQ(7, node->getScriptHandler());

    root->addChild(node);
    root->removeChild(node, true);
    // The script sees event names of its own, in the same order as the node's lifecycle calls.
    // Each arrives as the first argument of handler 7.
    EXPECT_EQ((Events{"enter", "enterTransitionFinish", "exitTransitionStart", "exit", "cleanup"}),
              fake.record().stringsFor(7));

    node->registerScriptHandler(8);  // replaces 7, which is released first
    EXPECT_EQ(1, fake.record().countRemoved(7));
    // Unregistering releases the handler at once, and the getter then gives 0 for none.
    node->unregisterScriptHandler();
    EXPECT_EQ(1, fake.record().countRemoved(8));
    EXPECT_EQ(0, node->getScriptHandler());

    // This handler is left registered, so the destructor has to release it.
    node->registerScriptHandler(9);
    node->release();
    PoolManager::drainBottom();  // a handler call keeps the node until the frame ends
    EXPECT_EQ(1, fake.record().countRemoved(9));
    root->release();
}

TEST_F(NodeTest, ScriptHandlerDroppingTheNodeDefersItsDestruction) {
    vorn_test::ScopedFakeScriptEngine fake;
    int deaths = 0;
    struct Mortal : CCNode {
        explicit Mortal(int* d) : deaths(d) {}
        // Counts through a pointer, as the node is gone by the time the test looks.
        ~Mortal() override { ++*deaths; }
        int* deaths;
    };
    CCNode* root = runningRoot(nullptr);
    Mortal* node = new Mortal(&deaths);
    root->addChild(node);
    // The tree now holds the only reference from this test, so removing the node from its parent
    // would normally destroy it on the spot.
    node->release();
    node->registerScriptHandler(3);
    // The first argument is the event name. The removal happens while the node's own exit call is
    // still on the stack, where an immediate delete would leave the rest of that call running on
    // freed memory.
    fake.record().onInvoke = [&](int, const std::vector<ScriptArg>& args) {
        if (args[0].s == "exit") node->removeFromParent();  // drops the last tree reference
    };
    // Called directly on the root, so its walk over the children sends the exit event to the node.
    root->onExit();
    // The node has left the tree but is kept until the pool drains, so the calls that are still
    // running can finish.
    EXPECT_EQ(0, deaths);
    PoolManager::drainBottom();
    EXPECT_EQ(1, deaths);
    root->release();
}

namespace {
// One row describes a node and a pair of matching points, so it serves both directions of the
// transform.
struct TransformCase {
    const char* name;
    CCPoint position;
    CCSize size;
    CCPoint anchor;
    bool ignoreAnchor;
    float scaleX, scaleY, rotation;
    CCPoint local;  // a point in node space
    CCPoint parent; // where it lands in the parent
};
}  // namespace

TEST_F(NodeTest, NodeToParentTransformCases) {
    // For the scale about the anchor, the anchor is at (50, 25), so the corner (100, 50) lies (50,
    // 25) away, is scaled to (100, 75) and lands there. For the turn about the anchor, (10, 5)
    // lies (5, 0) away, turns clockwise to (0, -5) and ends at (5, 0) after adding the position.
    // With scale 2 and rotation -90, (1, 0) is first stretched to (2, 0) and then turned to (0,
    // 2).
    const TransformCase cases[] = {
        {"translate", {10, 20}, {100, 50}, {0, 0}, false, 1, 1, 0, {1, 2}, {11, 22}},
        {"anchor centre", {10, 20}, {100, 50}, {0.5f, 0.5f}, false, 1, 1, 0, {50, 25}, {10, 20}},
        {"anchor ignored", {10, 20}, {100, 50}, {0.5f, 0.5f}, true, 1, 1, 0, {0, 0}, {10, 20}},
        {"scale about anchor", {0, 0}, {100, 50}, {0.5f, 0.5f}, false, 2, 3, 0, {100, 50}, {100, 75}},
        {"rotate 90 clockwise", {0, 0}, {0, 0}, {0, 0}, false, 1, 1, 90, {1, 0}, {0, -1}},
        {"rotate about anchor", {5, 5}, {10, 10}, {0.5f, 0.5f}, false, 1, 1, 90, {10, 5}, {5, 0}},
        {"rotate then scale", {0, 0}, {0, 0}, {0, 0}, false, 2, 1, -90, {1, 0}, {0, 2}},
        {"rotate 180 ignored anchor", {0, 0}, {10, 10}, {0.5f, 0.5f}, true, 1, 1, 180, {0, 0}, {10, 10}},
    };
    for (const TransformCase& c : cases) {
        CCNode* n = CCNode::create();
        n->setContentSize(c.size);
        n->setAnchorPoint(c.anchor);
        // When ignored, the anchor no longer shifts the position but is still the centre of
        // rotation. In the last row, (0, 0) turns by 180 degrees about (5, 5) and lands at (10,
        // 10).
        n->ignoreAnchorPointForPosition(c.ignoreAnchor);
        n->setScaleX(c.scaleX);
        n->setScaleY(c.scaleY);
        n->setRotation(c.rotation);
        n->setPosition(c.position);
        expectNear(c.parent, n->nodeToParentTransform().apply(c.local), c.name);
        // The same pair backwards checks that the inverse undoes position, scale and rotation
        // together.
        expectNear(c.local, n->parentToNodeTransform().apply(c.parent), c.name);
    }
}

TEST_F(NodeTest, WorldConversionsRoundTripThroughNestedNodes) {
    CCNode* root = CCNode::create();
    root->setPosition(100, 50);
    root->setScale(2);
    CCNode* mid = CCNode::create();
    mid->setContentSize(CCSize(40, 20));
    mid->setAnchorPoint(CCPoint(0.5f, 0.5f));
    mid->setPosition(10, 10);
    mid->setRotation(30);
    root->addChild(mid);
    CCNode* leaf = CCNode::create();
    leaf->setContentSize(CCSize(8, 8));
    leaf->setAnchorPoint(CCPoint(1, 0));
    leaf->setPosition(-3, 7);
    // A negative scale mirrors the leaf, so the chain holds a reflection as well as two rotations.
    leaf->setScaleX(-1.5f);
    leaf->setRotation(-75);
    mid->addChild(leaf);

    // The world transform is the chain of parent transforms.
    Transform2D chain = root->nodeToParentTransform().concat(mid->nodeToParentTransform()).concat(
        leaf->nodeToParentTransform());
    // Points outside the leaf's 8 by 8 box are included, because conversion does not depend on the
    // content size.
    const CCPoint pts[] = {{0, 0}, {8, 8}, {-13.5f, 2.25f}, {400, -300}};
    for (const CCPoint& p : pts) {
        CCPoint w = leaf->convertToWorldSpace(p);
        // The leaf's transform acts on the point first and the root's last. The expected value is
        // built from the single transforms, apart from the conversion being tested.
        expectNear(chain.apply(p), w, "chain");
        expectNear(p, leaf->convertToNodeSpace(w), "round trip");
        expectNear(p, leaf->convertToNodeSpaceAR(leaf->convertToWorldSpaceAR(p)), "AR round trip");
    }
    // The AR forms measure from the anchor: the anchor is (8, 0) in points.
    expectNear(leaf->convertToWorldSpace(CCPoint(8, 0)), leaf->convertToWorldSpaceAR(CCPoint()), "AR origin");
    // The parent of the root is the world: mid's position lands at 100+2*10.
    expectNear(CCPoint(120, 70), mid->convertToWorldSpaceAR(CCPoint()), "anchor in world");
}

TEST_F(NodeTest, BoundingBoxes) {
    CCNode* n = CCNode::create();
    n->setContentSize(CCSize(20, 10));
    n->setPosition(100, 100);
    expectRectNear(CCRect(100, 100, 20, 10), n->boundingBox());
    n->setAnchorPoint(CCPoint(0.5f, 0.5f));
    // The centre now sits at (100, 100), so the corner moves by half the size to (90, 95).
    expectRectNear(CCRect(90, 95, 20, 10), n->boundingBox());
    n->setRotation(90);  // a quarter turn swaps the sides about the anchor
    // The box is 10 wide and 20 high around the same centre, which puts its corner at (95, 90).
    expectRectNear(CCRect(95, 90, 10, 20), n->boundingBox());
    n->setRotation(45);
    // At 45 degrees both sides of the box measure (20 + 10) / √2, about 21.21, so half a side is
    // about 10.61.
    float half = (20 + 10) / 2 / std::sqrt(2.0f);
    expectRectNear(CCRect(100 - half, 100 - half, 2 * half, 2 * half), n->boundingBox());

    // Cascade: own box plus visible descendants, in world space.
    CCNode* root = CCNode::create();
    root->setPosition(1000, 0);
    CCNode* box = CCNode::create();
    box->setContentSize(CCSize(10, 10));
    root->addChild(box);
    CCNode* holder = CCNode::create();  // no content of its own
    holder->setPosition(50, 50);
    root->addChild(holder);
    CCNode* far = CCNode::create();
    far->setContentSize(CCSize(5, 5));
    far->setPosition(10, 10);
    holder->addChild(far);
    CCNode* hidden = CCNode::create();
    hidden->setContentSize(CCSize(1, 1));
    hidden->setPosition(-500, -500);
    hidden->setVisible(false);
    root->addChild(hidden);
    // In the root's space the first box ends at 10 and the far one runs from 50 + 10 = 60 to 65,
    // which gives 65 by 65. The hidden node at -500 would have stretched it to the lower left.
    expectRectNear(CCRect(1000, 0, 65, 65), root->getCascadeBoundingBox());
    expectRectNear(CCRect(1000, 0, 65, 65), root->getCascadeBoundingBox(false));  // root's parent is the world
    // With false the box is in the space of holder's parent: 50 + 10 = 60. With true the root's
    // 1000 is added to x.
    expectRectNear(CCRect(60, 60, 5, 5), holder->getCascadeBoundingBox(false));
    expectRectNear(CCRect(1060, 60, 5, 5), holder->getCascadeBoundingBox(true));
    far->setVisible(false);
    expectRectNear(CCRect(1050, 50, 0, 0), holder->getCascadeBoundingBox());  // nothing left: its origin
}

TEST_F(NodeTest, VisitDrawsInZOrderInsideTheTransformStack) {
    Events ev;
    RecNode* root = new RecNode("root", &ev);
    root->setPosition(10, 0);
    RecNode* back = RecNode::make("back", &ev);
    RecNode* front = RecNode::make("front", &ev);
    RecNode* zero = RecNode::make("zero", &ev);
    RecNode* hidden = RecNode::make("hidden", &ev);
    RecNode* under = RecNode::make("under", &ev);
    // The children are added out of z order, so the drawing order below depends on the sort in
    // visit().
    root->addChild(front, 1);
    root->addChild(zero, 0);
    root->addChild(back, -1);
    root->addChild(hidden, 0);
    // Hiding the parent must also keep this child from drawing, though it is visible itself.
    hidden->addChild(under);
    hidden->setVisible(false);
    zero->setScale(3);
    zero->setPosition(0, 5);

    // The count is shared by all nodes, so draws from earlier visits have to be cleared first.
    CCNode::resetDrawCount();
    root->visit();
    // Children with a negative z draw before the parent itself, and those at zero or above draw
    // after it.
    EXPECT_EQ((Events{"back:draw", "root:draw", "zero:draw", "front:draw"}), ev);
    EXPECT_EQ(4u, CCNode::drawCount());
    // The transform seen while drawing must match the one computed from the parents: scale 3, x 10
    // from the root and y 5 from the node.
    Transform2D w = zero->nodeToWorldTransform();
    EXPECT_FLOAT_EQ(w.a, zero->drawTransform.a);
    EXPECT_FLOAT_EQ(w.tx, zero->drawTransform.tx);
    EXPECT_FLOAT_EQ(w.ty, zero->drawTransform.ty);
    // Balanced: outside a visit the stack is back at identity.
    EXPECT_FLOAT_EQ(0, CCNode::currentTransform().tx);
    EXPECT_FLOAT_EQ(1, CCNode::currentTransform().a);
    root->release();
}

TEST_F(NodeTest, SchedulesArePausedWhileTheNodeDoesNotRun) {
    CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
    Events ev;
    RecNode* node = new RecNode("n", &ev);
    node->scheduleUpdate();
    // The cast turns the method into the general type that the scheduler takes. Calling it is
    // valid because the target really is a RecNode.
    node->schedule(static_cast<ScheduleFn>(&RecNode::tick));
    // Scheduling on a node that does not run is accepted, but the entries start out paused.
    EXPECT_TRUE(scheduler->isTargetPaused(node));
    scheduler->update(0.1f);
    EXPECT_TRUE(ev.empty());

    // Entering is what resumes the entries made earlier.
    node->onEnter();
    ev.clear();
    scheduler->update(0.1f);
    // In one step the per-frame update comes before the scheduled method.
    EXPECT_EQ((Events{"n:update", "n:tick"}), ev);
    EXPECT_FLOAT_EQ(0.1f, node->lastDt);

    node->onExit();
    ev.clear();
    scheduler->update(0.1f);
    EXPECT_TRUE(ev.empty());

    node->onEnter();
    // Pausing by hand works on a running node too, without an exit.
    node->pauseSchedulerAndActions();
    ev.clear();
    scheduler->update(0.1f);
    EXPECT_TRUE(ev.empty());
    node->resumeSchedulerAndActions();
    // Removes the per-frame update alone, so the next step still calls tick.
    node->unscheduleUpdate();
    scheduler->update(0.1f);
    EXPECT_EQ((Events{"n:tick"}), ev);

    // cleanup unschedules everything; so does the destructor.
    node->cleanup();
    // The count covers the whole scheduler, so this holds as long as no other target has a
    // selector left.
    EXPECT_EQ(0u, scheduler->selectorCount());
    node->scheduleUpdate();
    node->scheduleOnce(static_cast<ScheduleFn>(&RecNode::tick), 1);
    // Taken while both new entries exist. The checks compare with these numbers, so entries of
    // other targets do not matter.
    size_t updates = scheduler->updateCount(), selectors = scheduler->selectorCount();
    // An exit just pauses and no cleanup() follows, so the destructor is left to remove both
    // entries.
    node->onExit();
    node->release();
    EXPECT_EQ(updates - 1, scheduler->updateCount());
    EXPECT_EQ(selectors - 1, scheduler->selectorCount());
}

TEST_F(NodeTest, CreateIsAutoreleased) {
    // Taken before the node exists, so the final check does not depend on other objects that are
    // alive.
    long live = CCObject::liveCount();
    CCNode* n = CCNode::create();
    ASSERT_NE(nullptr, n);
    // The single reference is the pool's, so draining it destroys the node.
    EXPECT_EQ(1u, n->retainCount());
    EXPECT_TRUE(PoolManager::current()->contains(n));
    EXPECT_EQ(CCPoint(), n->getAnchorPoint());
    EXPECT_TRUE(n->isVisible());
    EXPECT_FALSE(n->isRunning());
    PoolManager::drainBottom();
    EXPECT_EQ(live, CCObject::liveCount());
}
