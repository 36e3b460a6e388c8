/*
 * Clips a node's children by bracketing their draws in the draw log with a clip record. The
 * stencil is retained but is not a child, so this code passes enter and exit on to it by hand and
 * visits it under a transform pushed for it. A visit pushes the clip, draws the stencil, visits
 * the children and pops the clip, in that order.
 */
#include "engine/scene/CCClippingNode.h"

#include "engine/director/CCDrawLog.h"

namespace engine {

CCClippingNode::~CCClippingNode() { safeRelease(m_stencil); }

CCClippingNode* CCClippingNode::create() {
    CCClippingNode* node = new CCClippingNode();
    return autoreleasedIf(node, node->init());
}

CCClippingNode* CCClippingNode::create(CCNode* stencil) {
    CCClippingNode* node = new CCClippingNode();
    return autoreleasedIf(node, node->initWithStencil(stencil));
}

bool CCClippingNode::init() { return initWithStencil(nullptr); }

bool CCClippingNode::initWithStencil(CCNode* stencil) {
    if (!CCNode::init()) return false;
    setStencil(stencil);
    m_alphaThreshold = 1;
    m_inverted = false;
    return true;
}

void CCClippingNode::setStencil(CCNode* stencil) {
    if (stencil == m_stencil) return;
    // Retained before the old stencil is released, as that release may free objects that hold the
    // new one.
    if (stencil) stencil->retain();
    CCNode* old = m_stencil;
    m_stencil = stencil;
    if (old) {
        // A running stencil has to exit before its release, or it could be destroyed while still
        // running.
        if (old->isRunning()) {
            old->onExitTransitionDidStart();
            old->onExit();
        }
        old->release();
    }
    // A stencil set on a running node missed the node's own enter calls, so it gets both here.
    if (stencil && isRunning() && !stencil->isRunning()) {
        stencil->onEnter();
        stencil->onEnterTransitionDidFinish();
    }
}

CCRect CCClippingNode::stencilWorldBox() const {
    if (!m_stencil) return CCRect();
    // The stencil has no parent: its "parent space" box is in this node's space.
    return nodeToWorldTransform().applyToRect(m_stencil->getCascadeBoundingBox(false));
}

void CCClippingNode::onEnter() {
    CCNode::onEnter();
    if (m_stencil && isRunning() && !m_stencil->isRunning()) m_stencil->onEnter();
}

void CCClippingNode::onEnterTransitionDidFinish() {
    CCNode::onEnterTransitionDidFinish();
    if (m_stencil) m_stencil->onEnterTransitionDidFinish();
}

void CCClippingNode::onExitTransitionDidStart() {
    if (m_stencil) m_stencil->onExitTransitionDidStart();
    CCNode::onExitTransitionDidStart();
}

void CCClippingNode::onExit() {
    // The stencil leaves before the node does, the reverse of the order in onEnter().
    if (m_stencil && m_stencil->isRunning()) m_stencil->onExit();
    CCNode::onExit();
}

void CCClippingNode::visit() {
    if (!isVisible()) return;
    if (!m_stencil) {
        CCNode::visit();
        return;
    }
    CCClipRecord clip;
    clip.node = this;
    clip.stencilBox = stencilWorldBox();
    clip.alphaThreshold = m_alphaThreshold;
    clip.inverted = m_inverted;
    clip.hasStencil = true;
    CCDrawLog::pushClip(clip);
    // The local pointer keeps retain and release on the same object even if m_stencil changes
    // during the visit.
    CCNode* stencil = m_stencil;
    stencil->retain();  // a draw may replace the stencil
    // The stencil has no parent to supply this node's space, so the node's transform is pushed for
    // it and popped again before the children are visited.
    pushTransform(currentTransform().concat(nodeToParentTransform()));
    CCDrawLog::beginStencil();
    stencil->visit();
    CCDrawLog::endStencil();
    popTransform();
    stencil->release();
    CCNode::visit();
    CCDrawLog::popClip();
}

}  // namespace engine
