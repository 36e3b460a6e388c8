#include "engine/scene/CCRGBAProtocol.h"

#include "engine/base/CCTypeCast.h"
#include "engine/scene/CCNode.h"

namespace engine {

namespace {
uint8_t tint(uint8_t own, uint8_t parent) { return static_cast<uint8_t>(own * parent / 255); }
bool sameColorRGBA(const ccColor3B& a, const ccColor3B& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
}  // namespace

CCRGBAProtocol* CCRGBAProtocol::of(CCNode* node) { return cachedCast<CCRGBAProtocol>(node); }

CCRGBAProtocol* CCRGBAProtocol::cascadingParent(bool color) {
    CCRGBAProtocol* parent = of(rgbaNode()->getParent());
    if (!parent) return nullptr;
    return (color ? parent->isCascadeColorEnabled() : parent->isCascadeOpacityEnabled()) ? parent : nullptr;
}

ccColor3B CCRGBAProtocol::parentColor() {
    CCRGBAProtocol* parent = cascadingParent(true);
    return parent ? parent->getDisplayedColor() : ccWHITE;
}

uint8_t CCRGBAProtocol::parentOpacity() {
    CCRGBAProtocol* parent = cascadingParent(false);
    return parent ? parent->getDisplayedOpacity() : 255;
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
    // Children follow at once: tinted now, or back to their own colour. The
    // update passes the colour on only when it changed, so an unchanged one
    // is passed on here.
    const ccColor3B before = m_displayedColor;
    updateDisplayedColor(parentColor());
    if (!enabled)
        passColorToChildren(ccWHITE);
    else if (sameColorRGBA(before, m_displayedColor))
        passColorToChildren(m_displayedColor);
}

void CCRGBAProtocol::setCascadeOpacityEnabled(bool enabled) {
    if (enabled == m_cascadeOpacity) return;
    m_cascadeOpacity = enabled;
    const uint8_t before = m_displayedOpacity;
    updateDisplayedOpacity(parentOpacity());
    if (!enabled)
        passOpacityToChildren(255);
    else if (before == m_displayedOpacity)
        passOpacityToChildren(m_displayedOpacity);
}

void CCRGBAProtocol::passColorToChildren(const ccColor3B& color) {
    for (CCNode* c : rgbaNode()->getChildren())
        if (CCRGBAProtocol* child = of(c)) child->updateDisplayedColor(color);
}

void CCRGBAProtocol::passOpacityToChildren(uint8_t opacity) {
    for (CCNode* c : rgbaNode()->getChildren())
        if (CCRGBAProtocol* child = of(c)) child->updateDisplayedOpacity(opacity);
}

// A child's displayed value is its own tinted by its cascading parent's
// displayed one, and every path that changes either recomputes it: when this
// node's displayed value comes out as it was, every child already shows the
// right value and the walk over the subtree is skipped.
void CCRGBAProtocol::updateDisplayedColor(const ccColor3B& parent) {
    const ccColor3B shown = ccc3(tint(m_realColor.r, parent.r), tint(m_realColor.g, parent.g),
                                 tint(m_realColor.b, parent.b));
    const bool changed = !sameColorRGBA(shown, m_displayedColor);
    m_displayedColor = shown;
    if (m_cascadeColor && changed) passColorToChildren(m_displayedColor);
}

void CCRGBAProtocol::updateDisplayedOpacity(uint8_t parent) {
    const uint8_t shown = tint(m_realOpacity, parent);
    const bool changed = shown != m_displayedOpacity;
    m_displayedOpacity = shown;
    if (m_cascadeOpacity && changed) passOpacityToChildren(m_displayedOpacity);
}

void CCRGBAProtocol::inheritFromParent() {
    CCRGBAProtocol* parent = of(rgbaNode()->getParent());
    updateDisplayedColor(parent && parent->isCascadeColorEnabled() ? parent->getDisplayedColor() : ccWHITE);
    updateDisplayedOpacity(parent && parent->isCascadeOpacityEnabled() ? parent->getDisplayedOpacity() : 255);
}

}  // namespace engine
