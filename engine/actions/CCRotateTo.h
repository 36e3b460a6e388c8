#pragma once
// Rotates the target to an angle in degrees along the shorter way round
// (at most 180 degrees); on the last step its rotation is exactly the angle
// asked for. No reverse.
#include "engine/actions/CCActionInterval.h"

namespace engine {

class CCRotateTo : public CCActionInterval {
public:
    static CCRotateTo* create(float duration, float degrees);
    bool initWithDuration(float duration, float degrees);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCObject* copy() const override;

private:
    float m_end = 0;
    float m_start = 0;
    float m_diff = 0;
};

}  // namespace engine
