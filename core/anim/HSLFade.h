#pragma once
// An interval action that moves an HSLSprite's three shifts by the given
// deltas over its duration, from the shifts the sprite has when the action
// starts: each update with progress t sets start + t × delta. On a target
// that is not an HSLSprite it does nothing.
#include "engine/actions/CCActionInterval.h"

class HSLFade : public engine::CCActionInterval {
public:
    // Autoreleased.
    static HSLFade* create(float duration, float deltaHue, float deltaSaturation, float deltaLightness);
    bool initWithHSL(float duration, float deltaHue, float deltaSaturation, float deltaLightness);

    void startWithTarget(engine::CCNode* target) override;
    void update(float t) override;
    engine::CCObject* copy() const override;
    // The opposite deltas over the same duration (autoreleased).
    HSLFade* reverse() const override;

    float getDeltaHue() const { return m_hslDelta[0]; }
    float getDeltaSaturation() const { return m_hslDelta[1]; }
    float getDeltaLightness() const { return m_hslDelta[2]; }

private:
    float m_hslDelta[3] = {0, 0, 0};
    float m_hslStart[3] = {0, 0, 0};
};
