/*
 * Implements the scene graph's base node: a tree of retained children with transforms, lifecycle
 * callbacks, drawing, components, scheduling, actions and touches. Entering and leaving the
 * running state drives much of the rest: onEnter() registers touches and resumes timers and
 * actions, onExit() undoes this, and both pass down to the children. visit() walks the tree with a
 * shared transform stack that draw() reads. Script handlers may change the tree in the middle of a
 * callback, so the lifecycle walks use retained copies of the child list and recheck each child.
 * Child order is sorted lazily, when a walk needs it.
 */
#include "engine/scene/CCNode.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"
#include "engine/actions/CCAction.h"
#include "engine/actions/CCActionManager.h"
#include "engine/base/CCSet.h"
#include "engine/director/CCTouch.h"
#include "engine/director/CCTouchDispatcher.h"
#include "engine/director/CCGLProgram.h"
#include "engine/scene/CCCamera.h"
#include "engine/scene/CCComponent.h"
#include "engine/scene/CCGridBase.h"
#include "engine/scene/CCRGBAProtocol.h"

namespace engine {

namespace {
// Every add or reorder takes the next number, which breaks ties between children of equal z order.
uint64_t g_orderOfArrival = 1;  // main thread only, never reset
// Counts draw() calls made by visit() over all nodes since the last reset, not batches or
// vertices.
unsigned long g_drawCount = 0;

// Main thread only, like the whole scene graph.
std::vector<Transform2D>& transformStack() {
    static std::vector<Transform2D> stack;
    return stack;
}
// currentTransform() returns this by reference when the stack is empty, so it has to outlive the
// call.
const Transform2D kIdentity;
}  // namespace

CCNode::CCNode() = default;

CCNode::~CCNode() {
    unregisterScriptHandler();
    unregisterScriptTouchHandler();
    // The scheduler and the action manager are keyed by this pointer; their entries must go before
    // the object does, or a later tick could reach a dead node.
    getScheduler()->unscheduleAllForTarget(this);
    getActionManager()->removeAllActionsFromTarget(this);
    std::vector<CCNode*> children;
    // The list is emptied first, so code run by a child's release finds no half-released children
    // here.
    children.swap(m_children);
    for (CCNode* c : children) {
        // A child held elsewhere outlives this node, so its parent pointer must not be left
        // dangling.
        c->m_parent = nullptr;
        c->release();
    }
    safeRelease(m_userObject);
    safeRelease(m_camera);
    safeRelease(m_shaderProgram);
    safeRelease(m_grid);
    removeAllComponents();
}

CCNode* CCNode::create() {
    CCNode* node = new CCNode();
    return autoreleasedIf(node, node->init());
}

bool CCNode::init() { return true; }

// ---- tree

void CCNode::addChild(CCNode* child) {
    if (!child) {
        log("CCNode::addChild: child is null");
        return;
    }
    // Keeps the z order and tag the child already carries, for instance from setZOrder() before it
    // had a parent.
    addChild(child, child->m_zOrder, child->m_tag);
}

void CCNode::addChild(CCNode* child, int zOrder) {
    if (!child) {
        log("CCNode::addChild: child is null");
        return;
    }
    addChild(child, zOrder, child->m_tag);
}

void CCNode::addChild(CCNode* child, int zOrder, int tag) {
    if (!child) {
        log("CCNode::addChild: child is null");
        return;
    }
    // A child is never moved from one parent to another implicitly; it must be removed first. A
    // child still being detached has its parent set, so adding it again from its own exit callback
    // is refused as well.
    if (child->m_parent) {
        log("CCNode::addChild: child already has a parent");
        return;
    }
    // Starting at this node also catches adding a node to itself. A cycle would make visit()
    // recurse and nodeToWorldTransform() loop without end.
    for (const CCNode* n = this; n; n = n->m_parent)
        if (n == child) {
            log("CCNode::addChild: a node cannot become its own descendant");
            return;
        }
    // This reference belongs to m_children and is given back by detachChildren() or the
    // destructor.
    child->retain();
    m_children.push_back(child);
    child->m_parent = this;
    child->m_zOrder = zOrder;
    child->m_tag = tag;
    // The newest number places the child after its siblings of equal z order, so it is drawn on
    // top of them.
    child->m_orderOfArrival = g_orderOfArrival++;
    m_reorderDirty = true;
    // Recomputed now that m_parent is set, and before the enter callbacks can run.
    if (CCRGBAProtocol* rgba = CCRGBAProtocol::of(child)) rgba->inheritFromParent();
    if (m_running) {
        // Kept alive through its enter callbacks, which may remove it again.
        child->retain();
        child->onEnter();
        // The enter callback may have removed the child or moved it elsewhere; the second callback
        // is due only if it is still running here.
        if (child->m_parent == this && child->m_running) child->onEnterTransitionDidFinish();
        child->release();
    }
}

void CCNode::removeChild(CCNode* child, bool cleanup) {
    // A child already marked m_detaching belongs to a detachChildren() call further up the stack,
    // which will finish unlinking and releasing it.
    if (!child || child->m_parent != this || child->m_detaching) return;
    detachChildren(std::vector<CCNode*>{child}, cleanup);
}

void CCNode::removeChildByTag(int tag, bool cleanup) {
    CCNode* child = getChildByTag(tag);
    if (!child) {
        log("CCNode::removeChildByTag: no child with tag %d", tag);
        return;
    }
    removeChild(child, cleanup);
}

void CCNode::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void CCNode::removeAllChildrenWithCleanup(bool cleanup) {
    if (m_children.empty()) return;
    std::vector<CCNode*> victims;
    // Children already being detached are left to the outer call that marked them; taking them
    // again would release them twice.
    for (CCNode* c : m_children)
        if (!c->m_detaching) victims.push_back(c);
    detachChildren(victims, cleanup);
}

void CCNode::detachChildren(const std::vector<CCNode*>& victims, bool cleanup) {
    // The callbacks below may run scripts that change the tree: this node is
    // kept alive, and the victims stay linked (and retained) but marked, so a
    // nested removal of one of them is ignored.
    retain();
    // All victims are marked before the first callback runs, so the callback of one cannot remove
    // another that is still waiting.
    for (CCNode* c : victims) c->m_detaching = true;
    for (CCNode* c : victims) {
        if (c->m_running) {
            c->onExitTransitionDidStart();
            // Checked again because the callback just above may have changed the running state.
            if (c->m_running) c->onExit();
        }
        // Without cleanup, timers and actions stay registered but paused by onExit(), so a node
        // that is added again carries on where it stopped.
        if (cleanup) c->cleanup();
    }
    if (victims.size() > 8) {
        // Many at once (removeAllChildren): one pass instead of one search each.
        std::vector<CCNode*> sorted(victims);
        // Sorted by address for binary_search. With 1000 children all removed, each costs about 10
        // comparisons, and the list is compacted once instead of shifted 1000 times. The remaining
        // children keep their order.
        std::sort(sorted.begin(), sorted.end());
        m_children.erase(std::remove_if(m_children.begin(), m_children.end(),
                                        [&sorted](CCNode* c) {
                                            return std::binary_search(sorted.begin(), sorted.end(), c);
                                        }),
                         m_children.end());
    } else {
        for (CCNode* c : victims) {
            // Searched for afresh, since the callbacks may have added to or sorted the list in the
            // meantime.
            auto it = std::find(m_children.begin(), m_children.end(), c);
            if (it != m_children.end()) m_children.erase(it);
        }
    }
    for (CCNode* c : victims) {
        // The parent is cleared before inheritFromParent(), so the child no longer takes colour
        // and opacity from here. The release comes last because it may destroy the child.
        c->m_parent = nullptr;
        c->m_detaching = false;
        if (CCRGBAProtocol* rgba = CCRGBAProtocol::of(c)) rgba->inheritFromParent();
        c->release();
    }
    // Balances the retain() at the top and may destroy this node, so no member may be touched
    // after it.
    release();
}

void CCNode::removeFromParent() { removeFromParentAndCleanup(true); }

void CCNode::removeFromParentAndCleanup(bool cleanup) {
    // The parent may hold the last reference, in which case this node is gone when the call
    // returns.
    if (m_parent) m_parent->removeChild(this, cleanup);
}

CCNode* CCNode::getChildByTag(int tag) const {
    // The invalid tag finds nothing, even if children carry that value. With duplicate tags the
    // first in the current list order wins, and a pending sort can change which one that is.
    if (tag == kCCNodeTagInvalid) return nullptr;
    for (CCNode* c : m_children)
        if (c->m_tag == tag) return c;
    return nullptr;
}

void CCNode::reorderChild(CCNode* child, int zOrder) {
    if (!child || child->m_parent != this) {
        log("CCNode::reorderChild: not a child of this node");
        return;
    }
    // The list itself is not touched until the next sortAllChildren(); only the sort keys and the
    // dirty flag change here.
    child->m_zOrder = zOrder;
    child->m_orderOfArrival = g_orderOfArrival++;  // last among its z order
    m_reorderDirty = true;
}

void CCNode::setOrderOfArrival(uint64_t order) {
    m_orderOfArrival = order;
    if (m_parent) m_parent->m_reorderDirty = true;
}

void CCNode::sortAllChildren() {
    if (!m_reorderDirty) return;
    // Ascending z order, then arrival: (z 0, arrival 5), (z -1, arrival 7), (z 0, arrival 3)
    // becomes z -1, then arrival 3, then arrival 5. Stability matters only when
    // setOrderOfArrival() has given two children equal numbers.
    std::stable_sort(m_children.begin(), m_children.end(), [](const CCNode* l, const CCNode* r) {
        if (l->m_zOrder != r->m_zOrder) return l->m_zOrder < r->m_zOrder;
        return l->m_orderOfArrival < r->m_orderOfArrival;
    });
    m_reorderDirty = false;
}

// Going through the parent also takes a new arrival number, so setting the same z order again
// still moves the node in front of its equals.
void CCNode::setZOrder(int zOrder) {
    if (m_parent)
        m_parent->reorderChild(this, zOrder);
    else
        m_zOrder = zOrder;
}

// Peeks at the number that will be handed out next; takeOrderOfArrival() below uses it up.
uint64_t CCNode::globalOrderOfArrival() { return g_orderOfArrival; }
uint64_t CCNode::takeOrderOfArrival() { return g_orderOfArrival++; }

// ---- geometry

void CCNode::setPosition(const CCPoint& position) {
    m_position = position;
    m_transformDirty = true;
}

void CCNode::setAnchorPoint(const CCPoint& anchor) {
    m_anchorPoint = anchor;
    // The anchor is a fraction of the size: (0.5, 0.5) on a 200 x 100 node gives (100, 50). It may
    // lie outside 0 ... 1.
    m_anchorPointInPoints = CCPoint(anchor.x * m_contentSize.width, anchor.y * m_contentSize.height);
    m_transformDirty = true;
}

void CCNode::ignoreAnchorPointForPosition(bool ignore) {
    m_ignoreAnchorPointForPosition = ignore;
    m_transformDirty = true;
}

void CCNode::setContentSize(const CCSize& size) {
    m_contentSize = size;
    // The anchor in points is derived from the size, so every size change has to recompute it.
    m_anchorPointInPoints = CCPoint(m_anchorPoint.x * size.width, m_anchorPoint.y * size.height);
    m_transformDirty = true;
}

void CCNode::setScale(float scale) {
    m_scaleX = m_scaleY = scale;
    m_transformDirty = true;
}

void CCNode::setScaleX(float scaleX) {
    m_scaleX = scaleX;
    m_transformDirty = true;
}

void CCNode::setScaleY(float scaleY) {
    m_scaleY = scaleY;
    m_transformDirty = true;
}

void CCNode::setRotation(float degrees) {
    m_rotation = degrees;
    m_transformDirty = true;
}

// Rebuilt only when a setter has marked it dirty, otherwise returned from the cache. A new setter
// for anything read here must set m_transformDirty, or the old matrix stays in use.
Transform2D CCNode::nodeToParentTransform() const {
    if (m_transformDirty) {
        // Screen rotation is clockwise; the maths below turns anticlockwise.
        double radians = -static_cast<double>(m_rotation) * 3.14159265358979323846 / 180.0;
        // At a rotation of 90 the angle is -pi/2, so c is 0 and s is -1: the node's x axis maps to
        // (0, -1), a quarter turn clockwise with y pointing up.
        float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
        Transform2D t;
        // (a, b) is the image of the x axis and (c, d) that of the y axis. Each is multiplied by
        // its own scale, so scaling happens before rotation.
        t.a = c * m_scaleX;
        t.b = s * m_scaleX;
        t.c = -s * m_scaleY;
        t.d = c * m_scaleY;
        // The anchor lands on the position (on position + anchor when the
        // anchor is ignored for positioning).
        const CCPoint& ap = m_anchorPointInPoints;
        // With anchor (100, 50), position (10, 20) and no rotation or scaling, the origin lands at
        // (-90, -30). When the anchor is ignored p becomes (110, 70) and the origin lands at (10,
        // 20); rotation and scaling still turn about the anchor.
        CCPoint p = m_ignoreAnchorPointForPosition ? m_position + ap : m_position;
        t.tx = p.x - (t.a * ap.x + t.c * ap.y);
        t.ty = p.y - (t.b * ap.x + t.d * ap.y);
        m_transform = t;
        m_transformDirty = false;
    }
    return m_transform;
}

Transform2D CCNode::parentToNodeTransform() const { return nodeToParentTransform().inverted(); }

Transform2D CCNode::nodeToWorldTransform() const {
    Transform2D t = nodeToParentTransform();
    // Each ancestor is put in front, so a point passes through this node's transform first and the
    // root's last. The draw stack is not involved, so this also works outside visit().
    for (const CCNode* p = m_parent; p; p = p->m_parent) t = p->nodeToParentTransform().concat(t);
    return t;
}

Transform2D CCNode::worldToNodeTransform() const { return nodeToWorldTransform().inverted(); }

CCPoint CCNode::convertToNodeSpace(const CCPoint& worldPoint) const {
    return worldToNodeTransform().apply(worldPoint);
}

CCPoint CCNode::convertToWorldSpace(const CCPoint& nodePoint) const {
    return nodeToWorldTransform().apply(nodePoint);
}

CCPoint CCNode::convertToNodeSpaceAR(const CCPoint& worldPoint) const {
    // The AR variants measure from the anchor point instead of the lower left corner.
    return convertToNodeSpace(worldPoint) - m_anchorPointInPoints;
}

CCPoint CCNode::convertToWorldSpaceAR(const CCPoint& nodePoint) const {
    return convertToWorldSpace(nodePoint + m_anchorPointInPoints);
}

CCRect CCNode::boundingBox() const {
    // In the parent's coordinates, and from this node's own size only; getCascadeBoundingBox() is
    // the one that takes in children.
    return nodeToParentTransform().applyToRect(CCRect(0, 0, m_contentSize.width, m_contentSize.height));
}

bool CCNode::hitTest(const CCPoint& worldPoint) const {
    // The point is brought into node space rather than the rectangle into world space, so a
    // rotated node is tested against its real outline. Visibility and children play no part.
    return CCRect(0, 0, m_contentSize.width, m_contentSize.height).containsPoint(convertToNodeSpace(worldPoint));
}

void CCNode::cascadeBox(const Transform2D& toSpace, CCRect& box, bool& hasBox) const {
    // A node with no size adds nothing of its own, but its children are still walked.
    if (m_contentSize.width != 0 || m_contentSize.height != 0) {
        CCRect r = toSpace.applyToRect(CCRect(0, 0, m_contentSize.width, m_contentSize.height));
        // The first box replaces the default one; a union with the empty rectangle could stretch
        // the result to the origin.
        box = hasBox ? box.unionWith(r) : r;
        hasBox = true;
    }
    for (const CCNode* c : m_children)
        if (c->m_visible) c->cascadeBox(toSpace.concat(c->nodeToParentTransform()), box, hasBox);
}

CCRect CCNode::getCascadeBoundingBox(bool world) {
    // Without world the result is in the parent's coordinates, like boundingBox().
    Transform2D t = world ? nodeToWorldTransform() : nodeToParentTransform();
    CCRect box;
    bool hasBox = false;
    cascadeBox(t, box, hasBox);
    // Nothing in the subtree has a size: the answer is an empty rectangle at this node's origin.
    if (!hasBox) {
        CCPoint o = t.apply(CCPoint());
        return CCRect(o.x, o.y, 0, 0);
    }
    return box;
}

// ---- lifecycle

CCNode::ChildrenSnapshot::ChildrenSnapshot(const std::vector<CCNode*>& children) : m_nodes(children) {
    // The copy lets callbacks change m_children during a walk, and the references keep removed
    // children alive until the walk ends. Callers still check m_parent, as a node in the copy may
    // have left the tree.
    for (CCNode* c : m_nodes) c->retain();
}

CCNode::ChildrenSnapshot::~ChildrenSnapshot() {
    for (CCNode* c : m_nodes) c->release();
}

int CCNode::invokeScript(int handler, const std::vector<ScriptArg>& args) {
    ScriptEngine* engine = handler ? currentScriptEngine() : nullptr;
    // Returns 0 without a handler or an engine, which ccTouchBegan() reports as a touch not taken.
    if (!engine) return 0;
    // The handler may drop the last reference to this node; its destruction
    // waits for the end of the frame.
    retain();
    int result = engine->invokeHandler(handler, args);
    autorelease();
    return result;
}

void CCNode::sendScriptEvent(const char* event) {
    if (m_scriptHandler) invokeScript(m_scriptHandler, {ScriptArg::String(event)});
}

void CCNode::onEnter() {
    if (m_touchEnabled) registerWithTouchDispatcher();
    // Set before any callback, so a child added by the "enter" script enters at once through
    // addChild(), and what it schedules is not paused.
    m_running = true;
    for (CCComponent* c : std::vector<CCComponent*>(m_components)) c->onEnter();
    // Timers and actions added while the node was not running were registered as paused; this
    // starts them.
    resumeSchedulerAndActions();
    sendScriptEvent("enter");
    sortAllChildren();
    ChildrenSnapshot children(m_children);
    // An earlier callback may have stopped this node, removed the child, or let it enter already;
    // each case is skipped so that no child enters twice.
    for (CCNode* c : children.nodes())
        if (m_running && c->m_parent == this && !c->m_running) c->onEnter();
}

void CCNode::onEnterTransitionDidFinish() {
    sendScriptEvent("enterTransitionFinish");
    sortAllChildren();
    ChildrenSnapshot children(m_children);
    for (CCNode* c : children.nodes())
        if (c->m_parent == this) c->onEnterTransitionDidFinish();
}

void CCNode::onExitTransitionDidStart() {
    sendScriptEvent("exitTransitionStart");
    sortAllChildren();
    ChildrenSnapshot children(m_children);
    for (CCNode* c : children.nodes())
        if (c->m_parent == this) c->onExitTransitionDidStart();
}

void CCNode::onExit() {
    if (m_touchEnabled) unregisterWithTouchDispatcher();
    pauseSchedulerAndActions();
    // Cleared before the components and the "exit" script run, so children added from there do not
    // enter and new timers start paused. The node's own children leave after it.
    m_running = false;
    for (CCComponent* c : std::vector<CCComponent*>(m_components)) c->onExit();
    sendScriptEvent("exit");
    sortAllChildren();
    ChildrenSnapshot children(m_children);
    for (CCNode* c : children.nodes())
        if (c->m_parent == this && c->m_running) c->onExit();
}

void CCNode::cleanup() {
    // Timers and actions are dropped before the "cleanup" event, then the same is done down the
    // tree. The script handler itself stays registered.
    stopAllActions();
    unscheduleAllSelectors();
    sendScriptEvent("cleanup");
    sortAllChildren();
    ChildrenSnapshot children(m_children);
    for (CCNode* c : children.nodes())
        if (c->m_parent == this) c->cleanup();
}

void CCNode::registerScriptHandler(int handler) {
    // Registering the same handler again must do nothing, because the next step would release the
    // very handler being kept.
    if (handler == m_scriptHandler) return;
    unregisterScriptHandler();
    m_scriptHandler = handler;
}

void CCNode::unregisterScriptHandler() { releaseScriptHandler(m_scriptHandler); }

// ---- rendering

const Transform2D& CCNode::currentTransform() {
    const std::vector<Transform2D>& s = transformStack();
    // The reference may point into the stack's vector, so a later pushTransform() can invalidate
    // it. Copy the value if it has to last.
    return s.empty() ? kIdentity : s.back();
}

void CCNode::pushTransform(const Transform2D& worldTransform) { transformStack().push_back(worldTransform); }

void CCNode::popTransform() {
    std::vector<Transform2D>& s = transformStack();
    if (!s.empty()) s.pop_back();
}

unsigned long CCNode::drawCount() { return g_drawCount; }
void CCNode::resetDrawCount() { g_drawCount = 0; }

void CCNode::visit() {
    // Hides the whole subtree: children are neither sorted nor visited, and no grid callback runs.
    if (!m_visible) return;
    // The parent's visit() left its own transform on top, so this product maps node coordinates to
    // those of the stack's base. popTransform() at the end must match it.
    pushTransform(currentTransform().concat(nodeToParentTransform()));
    // Held: a grid replaced during the draw still gets its afterDraw.
    CCGridBase* grid = m_grid && m_grid->isActive() ? m_grid : nullptr;
    if (grid) {
        grid->retain();
        grid->beforeDraw();
    }
    // Needed before the walk, which relies on all negative z orders coming first.
    sortAllChildren();
    // By index: drawing code does not run scripts, but a child list that
    // grows must not invalidate the walk.
    size_t i = 0;
    // Children below zero are drawn behind this node and the rest in front: for z orders -1, 0 and
    // 3 the sequence is -1, the node itself, 0, 3. The index carries on into the second loop.
    for (; i < m_children.size() && m_children[i]->m_zOrder < 0; ++i) m_children[i]->visit();
    ++g_drawCount;
    draw();
    for (; i < m_children.size(); ++i) m_children[i]->visit();
    if (grid) {
        // Runs while this node's transform is still on the stack, and after all children have
        // drawn.
        grid->afterDraw(this);
        grid->release();
    }
    popTransform();
}

void CCNode::setShaderProgram(CCGLProgram* program) { setRetained(m_shaderProgram, program); }

void CCNode::setGrid(CCGridBase* grid) { setRetained(m_grid, grid); }

// ---- components

bool CCNode::addComponent(CCComponent* component) {
    // The name is the key for lookup and removal, so it has to be present and unique within the
    // node.
    if (!component || component->getName().empty() || getComponent(component->getName().c_str())) {
        log("CCNode::addComponent: refused (null, nameless or name in use)");
        return false;
    }
    // A component lives in one owner's list: a second owner would leave the
    // first one's list pointing at a component whose owner is elsewhere.
    if (component->getOwner()) {
        log("CCNode::addComponent: refused (\"%s\" belongs to another node)", component->getName().c_str());
        return false;
    }
    component->retain();
    m_components.push_back(component);
    // The owner is set before onEnter(), so the component can reach its node from there.
    component->setOwner(this);
    if (m_running) component->onEnter();
    return true;
}

bool CCNode::removeComponent(const char* name) {
    for (auto it = m_components.begin(); it != m_components.end(); ++it)
        if ((*it)->getName() == (name ? name : "")) {
            CCComponent* component = *it;
            // Taken out of the list before the callback, which may change the list. The iterator
            // is not used again, and the local pointer still holds the list's reference.
            m_components.erase(it);
            if (m_running) component->onExit();
            component->setOwner(nullptr);
            component->release();
            return true;
        }
    return false;
}

void CCNode::removeAllComponents() {
    std::vector<CCComponent*> components;
    // Components get no onExit() here, only the loss of their owner. The swap keeps m_components
    // consistent while the releases run.
    components.swap(m_components);
    for (CCComponent* c : components) {
        c->setOwner(nullptr);
        c->release();
    }
}

CCComponent* CCNode::getComponent(const char* name) const {
    for (CCComponent* c : m_components)
        if (c->getName() == (name ? name : "")) return c;
    return nullptr;
}

// Forwards the tick to the components only; children need their own scheduled updates.
void CCNode::update(float dt) {
    if (m_components.empty()) return;
    std::vector<CCComponent*> components = m_components;  // an update may remove components
    for (CCComponent* c : components) c->retain();
    // The owner check skips a component that an earlier one in this same pass has removed.
    for (CCComponent* c : components)
        if (c->isEnabled() && c->getOwner() == this) c->update(dt);
    for (CCComponent* c : components) c->release();
}

// ---- scheduling

CCScheduler* CCNode::getScheduler() const { return CCDirector::sharedDirector()->getScheduler(); }

void CCNode::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void CCNode::scheduleUpdateWithPriority(int priority) {
    // The last argument registers the target as paused while the node is not running; onEnter()
    // then resumes it. schedule() and runAction() do the same.
    getScheduler()->scheduleUpdateForTarget(this, priority, !m_running);
}

void CCNode::unscheduleUpdate() { getScheduler()->unscheduleUpdateForTarget(this); }

void CCNode::schedule(ScheduleFn fn) { schedule(fn, 0.0f); }

void CCNode::schedule(ScheduleFn fn, float interval) { schedule(fn, interval, kCCRepeatForever, 0.0f); }

void CCNode::schedule(ScheduleFn fn, float interval, unsigned int repeat, float delay) {
    getScheduler()->scheduleSelector(fn, this, interval, repeat, delay, !m_running);
}

// A repeat count of 0 means a single call, made after the delay.
void CCNode::scheduleOnce(ScheduleFn fn, float delay) { schedule(fn, 0.0f, 0, delay); }

void CCNode::unschedule(ScheduleFn fn) { getScheduler()->unscheduleSelector(fn, this); }

void CCNode::unscheduleAllSelectors() { getScheduler()->unscheduleAllForTarget(this); }

void CCNode::pauseSchedulerAndActions() {
    getScheduler()->pauseTarget(this);
    getActionManager()->pauseTarget(this);
}

void CCNode::resumeSchedulerAndActions() {
    getScheduler()->resumeTarget(this);
    getActionManager()->resumeTarget(this);
}

// ---- actions

CCActionManager* CCNode::getActionManager() const { return CCDirector::sharedDirector()->getActionManager(); }

CCAction* CCNode::runAction(CCAction* action) {
    if (!action) {
        log("CCNode::runAction: action is null");
        return nullptr;
    }
    getActionManager()->addAction(action, this, !m_running);
    return action;
}

void CCNode::stopAllActions() { getActionManager()->removeAllActionsFromTarget(this); }

void CCNode::stopAction(CCAction* action) { getActionManager()->removeAction(action); }

void CCNode::stopActionByTag(int tag) { getActionManager()->removeActionByTag(tag, this); }

CCAction* CCNode::getActionByTag(int tag) const { return getActionManager()->getActionByTag(tag, this); }

unsigned int CCNode::numberOfRunningActions() const {
    return getActionManager()->numberOfRunningActionsInTarget(this);
}

// ---- touches

void CCNode::setTouchEnabled(bool enabled) {
    if (enabled == m_touchEnabled) return;
    m_touchEnabled = enabled;
    // A node that is not running only stores the flag; onEnter() registers it later.
    if (!m_running) return;
    if (enabled)
        registerWithTouchDispatcher();
    else
        unregisterWithTouchDispatcher();
}

// Removes and adds the delegate again so that the current mode, priority and swallow flag take
// effect.
void CCNode::reregisterTouches() {
    if (m_touchEnabled && m_running) {
        unregisterWithTouchDispatcher();
        registerWithTouchDispatcher();
    }
}

void CCNode::updateTouchRegistration() {
    // Nothing is registered in these states, and the new settings are read when the node next
    // registers.
    if (!m_touchEnabled || !m_running) return;
    CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
    // In place when registered the default way in the current mode (claims
    // kept); otherwise (a mode change, or a subclass that registers in its
    // own way) registered again.
    if (m_touchMode == kCCTouchesOneByOne && dispatcher->isTargetedDelegate(this))
        dispatcher->addTargetedDelegate(this, m_touchPriority, m_swallowsTouches);
    else if (m_touchMode == kCCTouchesAllAtOnce && dispatcher->isStandardDelegate(this))
        dispatcher->addStandardDelegate(this, m_touchPriority);
    else
        reregisterTouches();
}

void CCNode::setTouchMode(int mode) {
    if (mode == m_touchMode) return;
    m_touchMode = mode;
    updateTouchRegistration();
}

void CCNode::setTouchPriority(int priority) {
    if (priority == m_touchPriority) return;
    m_touchPriority = priority;
    updateTouchRegistration();
}

void CCNode::setSwallowsTouches(bool swallows) {
    if (swallows == m_swallowsTouches) return;
    m_swallowsTouches = swallows;
    updateTouchRegistration();
}

void CCNode::registerWithTouchDispatcher() {
    CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->getTouchDispatcher();
    if (m_touchMode == kCCTouchesAllAtOnce)
        dispatcher->addStandardDelegate(this, m_touchPriority);
    else
        dispatcher->addTargetedDelegate(this, m_touchPriority, m_swallowsTouches);
}

void CCNode::unregisterWithTouchDispatcher() { CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this); }

void CCNode::registerScriptTouchHandler(int handler, bool multiTouches, int priority, bool swallowsTouches) {
    if (handler != m_scriptTouchHandler) {
        unregisterScriptTouchHandler();
        m_scriptTouchHandler = handler;
    }
    // One re-registration for all three settings.
    bool wasEnabled = m_touchEnabled;
    // While touches are off the fields can be set directly, without each setter registering again.
    // The old state is then restored, so a node with touches disabled stays disabled even with a
    // handler.
    setTouchEnabled(false);
    m_touchMode = multiTouches ? kCCTouchesAllAtOnce : kCCTouchesOneByOne;
    m_touchPriority = priority;
    m_swallowsTouches = swallowsTouches;
    setTouchEnabled(wasEnabled);
}

void CCNode::unregisterScriptTouchHandler() { releaseScriptHandler(m_scriptTouchHandler); }

int CCNode::touchScript(const char* event, CCTouch* touch) {
    if (!m_scriptTouchHandler || !touch) return 0;
    CCPoint p = touch->getLocation();
    return invokeScript(m_scriptTouchHandler, {ScriptArg::String(event), ScriptArg::Float(p.x), ScriptArg::Float(p.y)});
}

void CCNode::touchesScript(const char* event, CCSet* touches) {
    if (!m_scriptTouchHandler || !touches) return;
    // Three numbers per touch, x, y and id, so two touches give x0, y0, id0, x1, y1, id1. Objects
    // that are not touches are skipped.
    std::vector<double> flat;
    for (CCObject* o : touches->objects())
        if (CCTouch* t = dynamic_cast<CCTouch*>(o)) {
            flat.push_back(t->getLocation().x);
            flat.push_back(t->getLocation().y);
            flat.push_back(t->getID());
        }
    invokeScript(m_scriptTouchHandler, {ScriptArg::String(event), ScriptArg::Numbers(std::move(flat))});
}

// Any result other than 0 from the script takes the touch; without a handler the answer is false.
bool CCNode::ccTouchBegan(CCTouch* touch, CCEvent*) { return touchScript("began", touch) != 0; }
void CCNode::ccTouchMoved(CCTouch* touch, CCEvent*) { touchScript("moved", touch); }
void CCNode::ccTouchEnded(CCTouch* touch, CCEvent*) { touchScript("ended", touch); }
void CCNode::ccTouchCancelled(CCTouch* touch, CCEvent*) { touchScript("cancelled", touch); }
void CCNode::ccTouchesBegan(CCSet* touches, CCEvent*) { touchesScript("began", touches); }
void CCNode::ccTouchesMoved(CCSet* touches, CCEvent*) { touchesScript("moved", touches); }
void CCNode::ccTouchesEnded(CCSet* touches, CCEvent*) { touchesScript("ended", touches); }
void CCNode::ccTouchesCancelled(CCSet* touches, CCEvent*) { touchesScript("cancelled", touches); }

CCCamera* CCNode::getCamera() {
    // Created on first use and then kept; the destructor releases it.
    if (!m_camera) m_camera = new CCCamera();
    return m_camera;
}

}  // namespace engine
