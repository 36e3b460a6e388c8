#pragma once
// Fades the target out: opacity (1 − t) × 255 (truncated). Targets without
// an opacity are left alone. The reverse is a fade-in of the same duration.
#include "engine/actions/CCActionInterval.h"

namespace engine {

class CCFadeOut : public CCActionInterval {
public:
    static CCFadeOut* create(float duration);
    void update(float t) override;
    CCActionInterval* reverse() const override;
    CCObject* copy() const override;
};

}  // namespace engine
