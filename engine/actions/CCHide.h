#pragma once
// Makes the target invisible. The reverse shows it.
#include "engine/actions/CCActionInstant.h"

namespace engine {

class CCHide : public CCActionInstant {
public:
    static CCHide* create();
    void update(float t) override;
    CCFiniteTimeAction* reverse() const override;
    CCObject* copy() const override { return new CCHide(); }
};

}  // namespace engine
