/*
 * Moves an HSLSprite's shifts in a straight line from the values read in startWithTarget(), which
 * must therefore run before update(). Targets of another type are accepted but left unchanged.
 */
#include "core/anim/HSLFade.h"

#include "core/anim/HSLSprite.h"

HSLFade* HSLFade::create(float duration, float deltaHue, float deltaSaturation, float deltaLightness) {
    HSLFade* action = new HSLFade();
    return engine::autoreleasedIf(action, action->initWithHSL(duration, deltaHue, deltaSaturation, deltaLightness));
}

bool HSLFade::initWithHSL(float duration, float deltaHue, float deltaSaturation, float deltaLightness) {
    if (!initWithDuration(duration)) return false;
    m_hslDelta[0] = deltaHue;
    m_hslDelta[1] = deltaSaturation;
    m_hslDelta[2] = deltaLightness;
    return true;
}

void HSLFade::startWithTarget(engine::CCNode* target) {
    engine::CCActionInterval::startWithTarget(target);
    // Read at each start rather than at creation, so a repeated action goes on from where the
    // sprite then stands.
    if (auto* sprite = dynamic_cast<HSLSprite*>(target)) {
        m_hslStart[0] = sprite->getH();
        m_hslStart[1] = sprite->getS();
        m_hslStart[2] = sprite->getL();
    } else {
        m_hslStart[0] = m_hslStart[1] = m_hslStart[2] = 0;
    }
}

void HSLFade::update(float t) {
    auto* sprite = dynamic_cast<HSLSprite*>(getTarget());
    if (!sprite) return;
    // Computed from the start values, not added to the last step, so uneven frames build up no
    // error. Start 0.2, delta 1 and t 0.5 give 0.7.
    sprite->setHSL(m_hslStart[0] + t * m_hslDelta[0], m_hslStart[1] + t * m_hslDelta[1],
                   m_hslStart[2] + t * m_hslDelta[2]);
}

engine::CCObject* HSLFade::copy() const {
    HSLFade* action = new HSLFade();
    // The start values are not copied, as the copy reads its own when it starts.
    action->initWithHSL(m_duration, m_hslDelta[0], m_hslDelta[1], m_hslDelta[2]);
    return action;
}

HSLFade* HSLFade::reverse() const { return create(m_duration, -m_hslDelta[0], -m_hslDelta[1], -m_hslDelta[2]); }
