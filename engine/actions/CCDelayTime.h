#pragma once
// Waits for its duration. Its reverse is a copy.
#include "engine/actions/CCActionInterval.h"

namespace engine {

class CCDelayTime : public CCActionInterval {
public:
    static CCDelayTime* create(float duration);
    void update(float t) override { (void)t; }
    CCActionInterval* reverse() const override;
    CCObject* copy() const override;
};

}  // namespace engine
