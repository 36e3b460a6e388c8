#pragma once
// Fades the target from its opacity at the start (recorded by
// startWithTarget; 255 for a target without opacity) to a given opacity:
// from + (to − from) × t, truncated. Targets without an opacity are left
// alone. No reverse.
#include <cstdint>

#include "engine/actions/CCActionInterval.h"

namespace engine {

class CCFadeTo : public CCActionInterval {
public:
    static CCFadeTo* create(float duration, uint8_t opacity);
    bool initWithDuration(float duration, uint8_t opacity);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCObject* copy() const override;

    uint8_t getFromOpacity() const { return m_fromOpacity; }
    uint8_t getToOpacity() const { return m_toOpacity; }
    // The opacity for progress t.
    uint8_t opacityAt(float t) const;

protected:
    uint8_t m_fromOpacity = 255;
    uint8_t m_toOpacity = 255;
};

}  // namespace engine
