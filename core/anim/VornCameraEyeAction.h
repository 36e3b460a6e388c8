#pragma once
// Moves the eye point of the target's camera in a straight line, from where
// it is when the action starts to a given point, over the duration.
#include "engine/actions/CCActionInterval.h"
#include "engine/base/ccTypes.h"

class VornCameraEyeAction : public engine::CCActionInterval {
public:
    // Autoreleased.
    static VornCameraEyeAction* create(float duration, float x, float y, float z);
    bool initWithDuration(float duration, const engine::ccVertex3F& eye);

    void startWithTarget(engine::CCNode* target) override;
    void update(float t) override;
    engine::CCObject* copy() const override;

    // from + (to − from) × t: a linear interpolation, t is not limited.
    static float clamp(float from, float to, float t) { return from + (to - from) * t; }

    const engine::ccVertex3F& getEyeStart() const { return m_eyeStart; }
    const engine::ccVertex3F& getEyeEnd() const { return m_eyeEnd; }

private:
    engine::ccVertex3F m_eyeEnd;
    engine::ccVertex3F m_eyeStart;
};
