#pragma once
// Ends slowly: progress t^(1/rate). The reverse is an ease-out of the inner
// action's reverse with rate 1/rate.
#include "engine/actions/CCEaseRateAction.h"

namespace engine {

class CCEaseOut : public CCEaseRateAction {
public:
    static CCEaseOut* create(CCActionInterval* action, float rate);
    float ease(float t) const override;
    CCActionInterval* reverse() const override;
    CCObject* copy() const override;
};

}  // namespace engine
