#pragma once
// Slow at both ends: (2t)^rate / 2 in the first half, mirrored in the
// second. The reverse eases the inner action's reverse with the same rate.
#include "engine/actions/CCEaseRateAction.h"

namespace engine {

class CCEaseInOut : public CCEaseRateAction {
public:
    static CCEaseInOut* create(CCActionInterval* action, float rate);
    float ease(float t) const override;
    CCActionInterval* reverse() const override;
    CCObject* copy() const override;
};

}  // namespace engine
