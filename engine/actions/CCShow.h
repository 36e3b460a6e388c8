#pragma once
// Makes the target visible. The reverse hides it.
#include "engine/actions/CCActionInstant.h"

namespace engine {

class CCShow : public CCActionInstant {
public:
    static CCShow* create();
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCObject* copy() const override { return new CCShow(); }
};

}  // namespace engine
