#pragma once
// Fades the target in: opacity t × 255 (truncated). Targets without an
// opacity (no CCRGBAProtocol) are left alone. The reverse is a fade-out of
// the same duration.
#include "engine/actions/CCActionInterval.h"

namespace engine {

class CCFadeIn : public CCActionInterval {
public:
    static CCFadeIn* create(float duration);
    void update(float t) override;
    CCActionInterval* reverse() const override;
    CCObject* copy() const override;
};

}  // namespace engine
