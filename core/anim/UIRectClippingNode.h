#pragma once
// A clipping node whose stencil is a rectangle (0, 0)–(w, h) of settable
// size (initially 50 × 50), drawn by a draw node as one opaque green filled
// polygon. Two switches: with enabled false nothing is drawn, children
// included; with clipping enabled (false at first) the children are clipped
// to the rectangle, otherwise they are drawn as by a plain node.
#include "engine/scene/CCClippingNode.h"

namespace engine {
class CCDrawNode;
}

class UIRectClippingNode : public engine::CCClippingNode {
public:
    // Autoreleased; null when the engine initialisation fails.
    static UIRectClippingNode* create();
    bool init() override;

    void setClippingSize(const engine::CCSize& size);
    const engine::CCSize& getClippingSize() const { return m_clippingSize; }
    void setClippingEnabled(bool enabled) { m_clippingEnabled = enabled; }
    bool isClippingEnabled() const { return m_clippingEnabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    void visit() override;

private:
    void drawStencilRect();

    engine::CCDrawNode* m_stencilDrawNode = nullptr;  // the stencil (held by the clipping node)
    engine::CCPoint m_rectCorners[4];
    engine::CCSize m_clippingSize = engine::CCSize(50, 50);
    bool m_enabled = true;
    bool m_clippingEnabled = false;
};
