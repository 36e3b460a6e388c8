#include "engine/scene/CCRGBAProtocol.h"

#include "engine/base/CCTypeCast.h"
#include "engine/scene/CCNode.h"

namespace engine {

namespace {
uint8_t tint(uint8_t own, uint8_t parent) { return static_cast<uint8_t>(own * parent / 255); }
}  // namespace

CCRGBAProtocol* CCRGBAProtocol::of(CCNode* node) { return cachedCast<CCRGBAProtocol>(node); }

ccColor3B CCRGBAProtocol::parentColor() {
    CCRGBAProtocol* parent = of(rgbaNode()->getParent());
    return parent && parent->isCascadeColorEnabled() ? parent->getDisplayedColor() : ccWHITE;
}

uint8_t CCRGBAProtocol::parentOpacity() {
    CCRGBAProtocol* parent = of(rgbaNode()->getParent());
    return parent && parent->isCascadeOpacityEnabled() ? parent->getDisplayedOpacity() : 255;
}

void CCRGBAProtocol::setColor(const ccColor3B& color) {
    m_realColor = color;
    updateDisplayedColor(parentColor());
}

void CCRGBAProtocol::setOpacity(uint8_t opacity) {
    m_realOpacity = opacity;
    updateDisplayedOpacity(parentOpacity());
}

void CCRGBAProtocol::setCascadeColorEnabled(bool enabled) {
    if (enabled == m_cascadeColor) return;
    m_cascadeColor = enabled;
    // Children follow at once: tinted now, or back to their own colour.
    updateDisplayedColor(parentColor());
    if (!enabled)
        for (CCNode* c : rgbaNode()->getChildren())
            if (CCRGBAProtocol* child = of(c)) child->updateDisplayedColor(ccWHITE);
}

void CCRGBAProtocol::setCascadeOpacityEnabled(bool enabled) {
    if (enabled == m_cascadeOpacity) return;
    m_cascadeOpacity = enabled;
    updateDisplayedOpacity(parentOpacity());
    if (!enabled)
        for (CCNode* c : rgbaNode()->getChildren())
            if (CCRGBAProtocol* child = of(c)) child->updateDisplayedOpacity(255);
}

void CCRGBAProtocol::updateDisplayedColor(const ccColor3B& parent) {
    m_displayedColor = ccc3(tint(m_realColor.r, parent.r), tint(m_realColor.g, parent.g),
                            tint(m_realColor.b, parent.b));
    if (!m_cascadeColor) return;
    for (CCNode* c : rgbaNode()->getChildren())
        if (CCRGBAProtocol* child = of(c)) child->updateDisplayedColor(m_displayedColor);
}

void CCRGBAProtocol::updateDisplayedOpacity(uint8_t parent) {
    m_displayedOpacity = tint(m_realOpacity, parent);
    if (!m_cascadeOpacity) return;
    for (CCNode* c : rgbaNode()->getChildren())
        if (CCRGBAProtocol* child = of(c)) child->updateDisplayedOpacity(m_displayedOpacity);
}

void CCRGBAProtocol::inheritFromParent() {
    updateDisplayedColor(parentColor());
    updateDisplayedOpacity(parentOpacity());
}

}  // namespace engine
