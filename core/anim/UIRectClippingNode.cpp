/*
 * Clips its children to a rectangle by using a drawn polygon as the stencil of a clipping node.
 * The polygon is drawn once in init() and again at each size change.
 */
#include "core/anim/UIRectClippingNode.h"

#include "engine/scene/CCDrawNode.h"

UIRectClippingNode* UIRectClippingNode::create() {
    UIRectClippingNode* node = new UIRectClippingNode();
    return engine::autoreleasedIf(node, node->init());
}

bool UIRectClippingNode::init() {
    m_stencilDrawNode = engine::CCDrawNode::create();
    if (!m_stencilDrawNode) return false;
    drawStencilRect();
    return initWithStencil(m_stencilDrawNode);
}

void UIRectClippingNode::drawStencilRect() {
    const float w = m_clippingSize.width, h = m_clippingSize.height;
    m_rectCorners[0] = engine::CCPoint(0, 0);
    m_rectCorners[1] = engine::CCPoint(w, 0);
    m_rectCorners[2] = engine::CCPoint(w, h);
    m_rectCorners[3] = engine::CCPoint(0, h);
    const engine::ccColor4F green = engine::ccc4f(0, 1, 0, 1);
    // Without the clear, an older, larger rectangle would stay in the stencil and a smaller size
    // would not clip.
    m_stencilDrawNode->clear();
    m_stencilDrawNode->drawPolygon(m_rectCorners, 4, green, 0, green);
}

void UIRectClippingNode::setClippingSize(const engine::CCSize& size) {
    setContentSize(size);
    m_clippingSize = size;
    // Before init() there is no draw node; the stored size is then used when init() draws.
    if (m_stencilDrawNode) drawStencilRect();
}

void UIRectClippingNode::visit() {
    // Disabling hides the node with its children, while turning clipping off still draws them,
    // unclipped.
    if (!m_enabled) return;
    if (m_clippingEnabled)
        engine::CCClippingNode::visit();
    else
        engine::CCNode::visit();
}
