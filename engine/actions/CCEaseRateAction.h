#pragma once
// An ease with a rate (an exponent). A rate that is not a positive finite
// number is taken as 1 (no easing) and logged.
#include "engine/actions/CCActionEase.h"

namespace engine {

class CCEaseRateAction : public CCActionEase {
public:
    bool initWithAction(CCActionInterval* action, float rate);
    float getRate() const { return m_rate; }
    void setRate(float rate);

protected:
    float m_rate = 1;
};

}  // namespace engine
