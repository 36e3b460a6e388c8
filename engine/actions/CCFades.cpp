// The three fades share the opacity write; one file keeps them together.
#include "engine/actions/CCFadeIn.h"
#include "engine/actions/CCFadeOut.h"
#include "engine/actions/CCFadeTo.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCRGBAProtocol.h"

namespace engine {

namespace {
// Expects a value from 0 to 255. The cast drops the fraction, so the 127.5 that both CCFadeIn and
// CCFadeOut compute at t = 0.5 is written as 127.
void setTargetOpacity(CCNode* target, float value) {
    if (CCRGBAProtocol* rgba = CCRGBAProtocol::of(target)) rgba->setOpacity(static_cast<uint8_t>(value));
}
}  // namespace

CCFadeIn* CCFadeIn::create(float duration) { return createInitialised<CCFadeIn>(duration); }

void CCFadeIn::update(float t) { setTargetOpacity(m_target, t * 255.0f); }

CCActionInterval* CCFadeIn::reverse() const { return CCFadeOut::create(m_duration); }

CCObject* CCFadeIn::copy() const { return copyInitialised<CCFadeIn>(m_duration); }

CCFadeOut* CCFadeOut::create(float duration) { return createInitialised<CCFadeOut>(duration); }

void CCFadeOut::update(float t) { setTargetOpacity(m_target, (1.0f - t) * 255.0f); }

CCActionInterval* CCFadeOut::reverse() const { return CCFadeIn::create(m_duration); }

CCObject* CCFadeOut::copy() const { return copyInitialised<CCFadeOut>(m_duration); }

CCFadeTo* CCFadeTo::create(float duration, uint8_t opacity) { return createInitialised<CCFadeTo>(duration, opacity); }

bool CCFadeTo::initWithDuration(float duration, uint8_t opacity) {
    // Only the end value is set here; the start value is not known until startWithTarget().
    m_toOpacity = opacity;
    return CCActionInterval::initWithDuration(duration);
}

void CCFadeTo::startWithTarget(CCNode* target) {
    CCActionInterval::startWithTarget(target);
    CCRGBAProtocol* rgba = CCRGBAProtocol::of(target);
    // Read at each start, so running the action again fades from the opacity the target has by
    // then.
    m_fromOpacity = rgba ? rgba->getOpacity() : 255;
}

uint8_t CCFadeTo::opacityAt(float t) const {
    // The difference is a signed int, so fading down works too: from 200 to 100 at t = 0.25 gives
    // 200 - 25 = 175.
    return static_cast<uint8_t>(m_fromOpacity + (m_toOpacity - m_fromOpacity) * t);
}

void CCFadeTo::update(float t) {
    if (CCRGBAProtocol* rgba = CCRGBAProtocol::of(m_target)) rgba->setOpacity(opacityAt(t));
}

// The recorded start opacity is not passed on; the copy reads its own when it starts.
CCObject* CCFadeTo::copy() const { return copyInitialised<CCFadeTo>(m_duration, m_toOpacity); }

}  // namespace engine
