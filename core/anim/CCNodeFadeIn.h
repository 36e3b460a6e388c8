#pragma once
// The engine's fade-in for a whole tree: every descendant of the target that
// has an opacity gets the target's value, t × 255, on every frame (see
// NodeTreeOpacity.h). The reverse is a node fade-out of the same duration.
#include "engine/actions/CCFadeIn.h"

class CCNodeFadeIn : public engine::CCFadeIn {
public:
    static CCNodeFadeIn* createWithDuration(float duration);
    void update(float t) override;
    engine::CCActionInterval* reverse() const override;
    engine::CCObject* copy() const override;
};
