// The three node fades share their tree walk; one file keeps them together.
#include "core/anim/CCNodeFadeIn.h"
#include "core/anim/CCNodeFadeOut.h"
#include "core/anim/CCNodeFadeTo.h"
#include "core/anim/NodeTreeOpacity.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCRGBAProtocol.h"

// Goes depth first and leaves the node itself alone: the fades set the target through the engine's
// update. A child without an opacity is passed over, but its own descendants are still reached.
void setDescendantsOpacity(engine::CCNode* node, uint8_t opacity) {
    const std::vector<engine::CCNode*>& children = node->getChildren();
    const size_t count = node->getChildrenCount();
    for (size_t i = 0; i < count && i < children.size(); ++i) {
        engine::CCNode* child = children[i];
        if (!child) break;
        setDescendantsOpacity(child, opacity);
        if (engine::CCRGBAProtocol* rgba = engine::CCRGBAProtocol::of(child)) rgba->setOpacity(opacity);
    }
}

namespace {
template <class T>
T* createNodeFade(float duration) {
    T* fade = new T();
    return engine::autoreleasedIf(fade, fade->initWithDuration(duration));
}

// Returns the new object without autoreleasing it, so the caller holds the reference that new gave
// and must release it.
template <class T>
engine::CCObject* copyNodeFade(float duration) {
    T* fade = new T();
    fade->initWithDuration(duration);
    return fade;
}
}  // namespace

CCNodeFadeIn* CCNodeFadeIn::createWithDuration(float duration) { return createNodeFade<CCNodeFadeIn>(duration); }

void CCNodeFadeIn::update(float t) {
    // The tree walk dereferences the target, so an action without one must stop here.
    if (!m_target) return;
    engine::CCFadeIn::update(t);
    // The cast drops the fraction: t = 0.5 gives 127.5 and so 127. The progress has to stay within
    // 0 to 1 for the product to fit a uint8_t.
    setDescendantsOpacity(m_target, static_cast<uint8_t>(t * 255.0f));
}

// Needs only the duration, because both end values, 0 and 255, are fixed and nothing depends on
// the target's state.
engine::CCActionInterval* CCNodeFadeIn::reverse() const { return CCNodeFadeOut::createWithDuration(m_duration); }

engine::CCObject* CCNodeFadeIn::copy() const { return copyNodeFade<CCNodeFadeIn>(m_duration); }

CCNodeFadeOut* CCNodeFadeOut::createWithDuration(float duration) { return createNodeFade<CCNodeFadeOut>(duration); }

void CCNodeFadeOut::update(float t) {
    if (!m_target) return;
    engine::CCFadeOut::update(t);
    // Counts down: t = 0.25 gives 0.75 × 255 = 191.25, stored as 191, and t = 1 gives 0.
    setDescendantsOpacity(m_target, static_cast<uint8_t>((1.0f - t) * 255.0f));
}

engine::CCActionInterval* CCNodeFadeOut::reverse() const { return CCNodeFadeIn::createWithDuration(m_duration); }

engine::CCObject* CCNodeFadeOut::copy() const { return copyNodeFade<CCNodeFadeOut>(m_duration); }

CCNodeFadeTo* CCNodeFadeTo::createWithDuration(float duration, uint8_t opacity) {
    CCNodeFadeTo* fade = new CCNodeFadeTo();
    return engine::autoreleasedIf(fade, fade->initWithDuration(duration, opacity));
}

void CCNodeFadeTo::update(float t) {
    if (!m_target) return;
    engine::CCFadeTo::update(t);
    // Takes the value from the engine's own formula, so it is not worked out a second time here.
    setDescendantsOpacity(m_target, opacityAt(t));
}

engine::CCObject* CCNodeFadeTo::copy() const {
    CCNodeFadeTo* fade = new CCNodeFadeTo();
    fade->initWithDuration(m_duration, m_toOpacity);
    return fade;
}
