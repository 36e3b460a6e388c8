/*
 * Fades a target's colour by reading it at the start and writing a blend at each update, reaching
 * the target through its colour interface.
 */
#include "engine/actions/CCTintTo.h"

#include "engine/scene/CCNode.h"
#include "engine/scene/CCRGBAProtocol.h"

namespace engine {

namespace {
// The subtraction is done in int, so fading down works: 200 to 100 at t = 0.25 gives 175. From 10
// to 15 at t = 0.5, 12.5 becomes 12.
uint8_t channel(uint8_t from, uint8_t to, float t) { return static_cast<uint8_t>(from + (to - from) * t); }
}  // namespace

CCTintTo* CCTintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    return createInitialised<CCTintTo>(duration, red, green, blue);
}

bool CCTintTo::initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    m_to = ccc3(red, green, blue);
    return CCActionInterval::initWithDuration(duration);
}

void CCTintTo::startWithTarget(CCNode* target) {
    CCActionInterval::startWithTarget(target);
    CCRGBAProtocol* rgba = CCRGBAProtocol::of(target);
    // White is only a placeholder: without a colour interface, update() writes nothing.
    m_from = rgba ? rgba->getColor() : ccWHITE;
}

void CCTintTo::update(float t) {
    CCRGBAProtocol* rgba = CCRGBAProtocol::of(m_target);
    if (!rgba) return;
    rgba->setColor(ccc3(channel(m_from.r, m_to.r, t), channel(m_from.g, m_to.g, t), channel(m_from.b, m_to.b, t)));
}

CCObject* CCTintTo::copy() const { return copyInitialised<CCTintTo>(m_duration, m_to.r, m_to.g, m_to.b); }

}  // namespace engine
