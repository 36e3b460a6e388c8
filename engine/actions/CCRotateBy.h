#pragma once
// Rotates the target by an angle in degrees (any amount, turns included).
// The reverse rotates by the opposite angle.
#include "engine/actions/CCActionInterval.h"

namespace engine {

class CCRotateBy : public CCActionInterval {
public:
    static CCRotateBy* create(float duration, float degrees);
    bool initWithDuration(float duration, float degrees);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCActionInterval* reverse() const override;
    CCObject* copy() const override;

private:
    float m_angle = 0;
    float m_start = 0;
};

}  // namespace engine
