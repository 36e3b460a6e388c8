#pragma once
// Clips its children to a stencil node. Nothing is rasterised: the visit
// records a clip in the draw log (the stencil's world bounding box with its
// descendants, the alpha threshold, the inverted flag), draws the stencil
// as stencil draws, then visits the children inside the clip; their draws
// list the clip's id. Without a stencil the node visits like a plain node.
//
// The stencil is retained and is not a child: it is visited in this node's
// space, and it enters and exits with this node. A subclass can still visit
// its children unclipped with CCNode::visit().
#include "engine/scene/CCNode.h"

namespace engine {

class CCClippingNode : public CCNode {
public:
    ~CCClippingNode() override;
    static CCClippingNode* create();
    static CCClippingNode* create(CCNode* stencil);
    bool init() override;
    virtual bool initWithStencil(CCNode* stencil);

    CCNode* getStencil() const { return m_stencil; }
    void setStencil(CCNode* stencil);
    // Stencil pixels with alpha above the threshold clip (1: the whole
    // stencil shape).
    float getAlphaThreshold() const { return m_alphaThreshold; }
    void setAlphaThreshold(float threshold) { m_alphaThreshold = threshold; }
    bool isInverted() const { return m_inverted; }
    void setInverted(bool inverted) { m_inverted = inverted; }

    // The stencil's box in world space (zero size without a stencil).
    CCRect stencilWorldBox() const;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void visit() override;

private:
    CCNode* m_stencil = nullptr;  // retained
    float m_alphaThreshold = 1;
    bool m_inverted = false;
};

}  // namespace engine
