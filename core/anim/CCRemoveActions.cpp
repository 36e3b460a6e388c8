// The three removal actions. Each acts in its update, that is on its first
// step (or when a sequence reaches it), never inside runAction.
#include "core/anim/CCRemove.h"
#include "core/anim/CCRemoveChildAndHide.h"
#include "core/anim/CCRemoveNode.h"
#include "engine/scene/CCNode.h"

namespace {
template <class T>
T* createInstant() {
    // The only reference is handed to the autorelease pool, so a caller that wants to keep the
    // action must retain it or run it.
    T* action = new T();
    action->autorelease();
    return action;
}
}  // namespace

CCRemove* CCRemove::create() { return createInstant<CCRemove>(); }

void CCRemove::update(float t) {
    if (m_target) m_target->removeFromParentAndCleanup(true);
}

// Unlike create(), this returns the object with the reference from new, so the caller owns the
// copy and must release it.
engine::CCObject* CCRemove::copy() const { return new CCRemove(); }

CCRemoveNode::~CCRemoveNode() { engine::safeRelease(m_removeNode); }

CCRemoveNode* CCRemoveNode::createWithNode(engine::CCNode* node) {
    CCRemoveNode* action = new CCRemoveNode();
    return engine::autoreleasedIf(action, action->initWithNode(node));
}

bool CCRemoveNode::initWithNode(engine::CCNode* node) {
    // Null is accepted and still gives a usable action, because update() tests the node before
    // using it.
    engine::setRetained(m_removeNode, node);
    return true;
}

void CCRemoveNode::update(float t) {
    if (m_removeNode && m_removeNode->getParent()) m_removeNode->removeFromParentAndCleanup(true);
}

engine::CCObject* CCRemoveNode::copy() const {
    CCRemoveNode* action = new CCRemoveNode();
    // Going through initWithNode gives the copy its own reference, which its destructor gives
    // back, so original and copy can be destroyed in either order.
    action->initWithNode(m_removeNode);
    return action;
}

CCRemoveChildAndHide* CCRemoveChildAndHide::create() { return createInstant<CCRemoveChildAndHide>(); }

void CCRemoveChildAndHide::update(float t) {
    if (!m_target) return;
    // The target itself stays in its parent; only its children go.
    m_target->removeAllChildrenWithCleanup(true);
    m_target->setVisible(false);
}

engine::CCObject* CCRemoveChildAndHide::copy() const { return new CCRemoveChildAndHide(); }
