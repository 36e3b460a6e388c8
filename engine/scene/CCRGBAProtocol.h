#pragma once
// Colour and opacity of a node (the RGBA protocol), with its default
// implementation. Node kinds that have a colour mix it in after CCNode
// (CCNodeRGBA, CCLayerRGBA, and the kinds built on them); a node without it
// has no opacity, and code that sets opacities over a tree skips such nodes.
//
// Each node keeps its own ("real") colour and opacity and a displayed pair:
// the real values tinted by the parent's displayed values when the parent
// cascades (colour channels and opacity multiplied, /255). With cascading
// off, the displayed values equal the real ones and children keep theirs.
// The displayed values are recomputed when the real ones change, when a
// cascading parent's displayed values change, when cascading is switched,
// and when the node is added to or removed from a parent. A node without
// the protocol breaks the chain: its children see no cascading parent.
#include <cstdint>

#include "engine/base/ccTypes.h"

namespace engine {

class CCNode;

class CCRGBAProtocol {
public:
    virtual ~CCRGBAProtocol() = default;

    virtual void setColor(const ccColor3B& color);
    virtual const ccColor3B& getColor() const { return m_realColor; }
    virtual const ccColor3B& getDisplayedColor() const { return m_displayedColor; }
    // 0 (transparent) to 255 (opaque).
    virtual void setOpacity(uint8_t opacity);
    virtual uint8_t getOpacity() const { return m_realOpacity; }
    virtual uint8_t getDisplayedOpacity() const { return m_displayedOpacity; }
    // Whether the opacity is premultiplied into the colour when drawn (a
    // drawing detail kept for the kinds that use it).
    virtual void setOpacityModifyRGB(bool modify) { m_opacityModifyRGB = modify; }
    virtual bool isOpacityModifyRGB() const { return m_opacityModifyRGB; }

    virtual bool isCascadeColorEnabled() const { return m_cascadeColor; }
    virtual void setCascadeColorEnabled(bool enabled);
    virtual bool isCascadeOpacityEnabled() const { return m_cascadeOpacity; }
    virtual void setCascadeOpacityEnabled(bool enabled);

    // Recomputes the displayed values from the parent's displayed ones and
    // passes them on to the children when cascading and the displayed value
    // changed (an unchanged one leaves every child as it is).
    virtual void updateDisplayedColor(const ccColor3B& parentColor);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);

    // Recomputes the displayed values from the node's current parent (white
    // and opaque without a cascading parent). The tree calls it on add and
    // removal.
    void inheritFromParent();

    // The protocol of a node, or null when the node has no colour.
    static CCRGBAProtocol* of(CCNode* node);

protected:
    CCRGBAProtocol() = default;
    // The node that carries these values.
    virtual CCNode* rgbaNode() = 0;

private:
    // The parent when it has the protocol and cascades colour (or opacity).
    CCRGBAProtocol* cascadingParent(bool color);
    // The cascading parent's displayed values, or white/opaque.
    ccColor3B parentColor();
    uint8_t parentOpacity();
    // Hands a displayed value to every child that has the protocol.
    void passColorToChildren(const ccColor3B& color);
    void passOpacityToChildren(uint8_t opacity);

    ccColor3B m_realColor = ccWHITE;
    ccColor3B m_displayedColor = ccWHITE;
    uint8_t m_realOpacity = 255;
    uint8_t m_displayedOpacity = 255;
    bool m_opacityModifyRGB = false;
    bool m_cascadeColor = false;
    bool m_cascadeOpacity = false;
};

}  // namespace engine
