#include "engine/scene/CCNode.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CCLog.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"

namespace engine {

namespace {
unsigned int g_orderOfArrival = 1;
unsigned long g_drawCount = 0;

// Main thread only, like the whole scene graph.
std::vector<Transform2D>& transformStack() {
    static std::vector<Transform2D> stack;
    return stack;
}
const Transform2D kIdentity;
}  // namespace

CCNode::CCNode() = default;

CCNode::~CCNode() {
    unregisterScriptHandler();
    getScheduler()->unscheduleAllForTarget(this);
    std::vector<CCNode*> children;
    children.swap(m_children);
    for (CCNode* c : children) {
        c->m_parent = nullptr;
        c->release();
    }
    safeRelease(m_userObject);
}

CCNode* CCNode::create() {
    CCNode* node = new CCNode();
    if (node->init()) {
        node->autorelease();
        return node;
    }
    node->release();
    return nullptr;
}

bool CCNode::init() { return true; }

// ---- tree

void CCNode::addChild(CCNode* child) {
    if (!child) {
        log("CCNode::addChild: child is null");
        return;
    }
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
    if (child->m_parent) {
        log("CCNode::addChild: child already has a parent");
        return;
    }
    for (const CCNode* n = this; n; n = n->m_parent)
        if (n == child) {
            log("CCNode::addChild: a node cannot become its own descendant");
            return;
        }
    child->retain();
    m_children.push_back(child);
    child->m_parent = this;
    child->m_zOrder = zOrder;
    child->m_tag = tag;
    child->m_orderOfArrival = g_orderOfArrival++;
    m_reorderDirty = true;
    if (m_running) {
        // Kept alive through its enter callbacks, which may remove it again.
        child->retain();
        child->onEnter();
        if (child->m_parent == this && child->m_running) child->onEnterTransitionDidFinish();
        child->release();
    }
}

void CCNode::removeChild(CCNode* child, bool cleanup) {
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
    for (CCNode* c : m_children)
        if (!c->m_detaching) victims.push_back(c);
    detachChildren(victims, cleanup);
}

void CCNode::detachChildren(const std::vector<CCNode*>& victims, bool cleanup) {
    // The callbacks below may run scripts that change the tree: this node is
    // kept alive, and the victims stay linked (and retained) but marked, so a
    // nested removal of one of them is ignored.
    retain();
    for (CCNode* c : victims) c->m_detaching = true;
    for (CCNode* c : victims) {
        if (c->m_running) {
            c->onExitTransitionDidStart();
            if (c->m_running) c->onExit();
        }
        if (cleanup) c->cleanup();
    }
    for (CCNode* c : victims) {
        auto it = std::find(m_children.begin(), m_children.end(), c);
        if (it != m_children.end()) m_children.erase(it);
        c->m_parent = nullptr;
        c->m_detaching = false;
        c->release();
    }
    release();
}

void CCNode::removeFromParent() { removeFromParentAndCleanup(true); }

void CCNode::removeFromParentAndCleanup(bool cleanup) {
    if (m_parent) m_parent->removeChild(this, cleanup);
}

CCNode* CCNode::getChildByTag(int tag) const {
    if (tag == kCCNodeTagInvalid) return nullptr;
    for (CCNode* c : m_children)
        if (c->m_tag == tag) return c;
    return nullptr;
}

const std::vector<CCNode*>& CCNode::getChildren() const {
    sortAllChildren();
    return m_children;
}

void CCNode::reorderChild(CCNode* child, int zOrder) {
    if (!child || child->m_parent != this) {
        log("CCNode::reorderChild: not a child of this node");
        return;
    }
    child->m_zOrder = zOrder;
    child->m_orderOfArrival = g_orderOfArrival++;  // last among its z order
    m_reorderDirty = true;
}

void CCNode::sortAllChildren() const {
    if (!m_reorderDirty) return;
    std::stable_sort(m_children.begin(), m_children.end(), [](const CCNode* l, const CCNode* r) {
        if (l->m_zOrder != r->m_zOrder) return l->m_zOrder < r->m_zOrder;
        return l->m_orderOfArrival < r->m_orderOfArrival;
    });
    m_reorderDirty = false;
}

void CCNode::setZOrder(int zOrder) {
    if (m_parent)
        m_parent->reorderChild(this, zOrder);
    else
        m_zOrder = zOrder;
}

unsigned int CCNode::globalOrderOfArrival() { return g_orderOfArrival; }
void CCNode::resetGlobalOrderOfArrival() { g_orderOfArrival = 1; }

// ---- geometry

void CCNode::setPosition(const CCPoint& position) {
    m_position = position;
    m_transformDirty = true;
}

void CCNode::setAnchorPoint(const CCPoint& anchor) {
    m_anchorPoint = anchor;
    m_anchorPointInPoints = CCPoint(anchor.x * m_contentSize.width, anchor.y * m_contentSize.height);
    m_transformDirty = true;
}

void CCNode::ignoreAnchorPointForPosition(bool ignore) {
    m_ignoreAnchorPointForPosition = ignore;
    m_transformDirty = true;
}

void CCNode::setContentSize(const CCSize& size) {
    m_contentSize = size;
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

Transform2D CCNode::nodeToParentTransform() const {
    if (m_transformDirty) {
        // Screen rotation is clockwise; the maths below turns anticlockwise.
        double radians = -static_cast<double>(m_rotation) * 3.14159265358979323846 / 180.0;
        float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
        Transform2D t;
        t.a = c * m_scaleX;
        t.b = s * m_scaleX;
        t.c = -s * m_scaleY;
        t.d = c * m_scaleY;
        // The anchor lands on the position (on position + anchor when the
        // anchor is ignored for positioning).
        const CCPoint& ap = m_anchorPointInPoints;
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
    return convertToNodeSpace(worldPoint) - m_anchorPointInPoints;
}

CCPoint CCNode::convertToWorldSpaceAR(const CCPoint& nodePoint) const {
    return convertToWorldSpace(nodePoint + m_anchorPointInPoints);
}

CCRect CCNode::boundingBox() const {
    return nodeToParentTransform().applyToRect(CCRect(0, 0, m_contentSize.width, m_contentSize.height));
}

void CCNode::cascadeBox(const Transform2D& toSpace, CCRect& box, bool& hasBox) const {
    if (m_contentSize.width != 0 || m_contentSize.height != 0) {
        CCRect r = toSpace.applyToRect(CCRect(0, 0, m_contentSize.width, m_contentSize.height));
        box = hasBox ? box.unionWith(r) : r;
        hasBox = true;
    }
    for (const CCNode* c : m_children)
        if (c->m_visible) c->cascadeBox(toSpace.concat(c->nodeToParentTransform()), box, hasBox);
}

CCRect CCNode::getCascadeBoundingBox(bool world) {
    Transform2D t = world ? nodeToWorldTransform() : nodeToParentTransform();
    CCRect box;
    bool hasBox = false;
    cascadeBox(t, box, hasBox);
    if (!hasBox) {
        CCPoint o = t.apply(CCPoint());
        return CCRect(o.x, o.y, 0, 0);
    }
    return box;
}

// ---- lifecycle

CCNode::ChildrenSnapshot::ChildrenSnapshot(const std::vector<CCNode*>& children) : m_nodes(children) {
    for (CCNode* c : m_nodes) c->retain();
}

CCNode::ChildrenSnapshot::~ChildrenSnapshot() {
    for (CCNode* c : m_nodes) c->release();
}

void CCNode::sendScriptEvent(const char* event) {
    if (!m_scriptHandler) return;
    ScriptEngine* engine = currentScriptEngine();
    if (!engine) return;
    // The handler may drop the last reference to this node; its destruction
    // waits for the end of the frame.
    retain();
    engine->invokeHandler(m_scriptHandler, {ScriptArg::String(event)});
    autorelease();
}

void CCNode::onEnter() {
    m_running = true;
    resumeSchedulerAndActions();
    sendScriptEvent("enter");
    sortAllChildren();
    ChildrenSnapshot children(m_children);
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
    pauseSchedulerAndActions();
    m_running = false;
    sendScriptEvent("exit");
    sortAllChildren();
    ChildrenSnapshot children(m_children);
    for (CCNode* c : children.nodes())
        if (c->m_parent == this && c->m_running) c->onExit();
}

void CCNode::cleanup() {
    unscheduleAllSelectors();
    sendScriptEvent("cleanup");
    sortAllChildren();
    ChildrenSnapshot children(m_children);
    for (CCNode* c : children.nodes())
        if (c->m_parent == this) c->cleanup();
}

void CCNode::registerScriptHandler(int handler) {
    if (handler == m_scriptHandler) return;
    unregisterScriptHandler();
    m_scriptHandler = handler;
}

void CCNode::unregisterScriptHandler() {
    int handler = m_scriptHandler;
    m_scriptHandler = 0;
    if (handler)
        if (ScriptEngine* engine = currentScriptEngine()) engine->removeScriptHandler(handler);
}

// ---- rendering

const Transform2D& CCNode::currentTransform() {
    const std::vector<Transform2D>& s = transformStack();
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
    if (!m_visible) return;
    pushTransform(currentTransform().concat(nodeToParentTransform()));
    sortAllChildren();
    // By index: drawing code does not run scripts, but a child list that
    // grows must not invalidate the walk.
    size_t i = 0;
    for (; i < m_children.size() && m_children[i]->m_zOrder < 0; ++i) m_children[i]->visit();
    ++g_drawCount;
    draw();
    for (; i < m_children.size(); ++i) m_children[i]->visit();
    popTransform();
}

// ---- scheduling

CCScheduler* CCNode::getScheduler() const { return CCDirector::sharedDirector()->getScheduler(); }

void CCNode::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void CCNode::scheduleUpdateWithPriority(int priority) {
    getScheduler()->scheduleUpdateForTarget(this, priority, !m_running);
}

void CCNode::unscheduleUpdate() { getScheduler()->unscheduleUpdateForTarget(this); }

void CCNode::schedule(ScheduleFn fn) { schedule(fn, 0.0f); }

void CCNode::schedule(ScheduleFn fn, float interval) { schedule(fn, interval, kCCRepeatForever, 0.0f); }

void CCNode::schedule(ScheduleFn fn, float interval, unsigned int repeat, float delay) {
    getScheduler()->scheduleSelector(fn, this, interval, repeat, delay, !m_running);
}

void CCNode::scheduleOnce(ScheduleFn fn, float delay) { schedule(fn, 0.0f, 0, delay); }

void CCNode::unschedule(ScheduleFn fn) { getScheduler()->unscheduleSelector(fn, this); }

void CCNode::unscheduleAllSelectors() { getScheduler()->unscheduleAllForTarget(this); }

void CCNode::pauseSchedulerAndActions() { getScheduler()->pauseTarget(this); }

void CCNode::resumeSchedulerAndActions() { getScheduler()->resumeTarget(this); }

}  // namespace engine
