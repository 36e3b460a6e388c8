#pragma once
// Starts slowly: progress t^rate. The reverse is an ease-in of the inner
// action's reverse with rate 1/rate.
#include "engine/actions/CCEaseRateAction.h"

namespace engine {

class CCEaseIn : public CCEaseRateAction {
public:
    static CCEaseIn* create(CCActionInterval* action, float rate);
    float ease(float t) const override;
    CCActionInterval* reverse() const override;
    CCObject* copy() const override;
};

}  // namespace engine
