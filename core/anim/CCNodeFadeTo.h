#pragma once
// The engine's fade-to for a whole tree: every descendant of the target that
// has an opacity gets the target's value, from + (to − from) × t, on every
// frame, where from is the target's opacity when the action started (see
// NodeTreeOpacity.h). Descendants therefore jump to the target's opacity
// whatever their own was. Copies keep the duration and the opacity to reach.
#include <cstdint>

#include "engine/actions/CCFadeTo.h"

class CCNodeFadeTo : public engine::CCFadeTo {
public:
    static CCNodeFadeTo* createWithDuration(float duration, uint8_t opacity);
    void update(float t) override;
    engine::CCObject* copy() const override;
};
