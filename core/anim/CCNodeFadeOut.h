#pragma once
// The engine's fade-out for a whole tree: every descendant of the target
// that has an opacity gets the target's value, (1 − t) × 255, on every frame
// (see NodeTreeOpacity.h). The reverse is a node fade-in of the same
// duration.
#include "engine/actions/CCFadeOut.h"

class CCNodeFadeOut : public engine::CCFadeOut {
public:
    static CCNodeFadeOut* createWithDuration(float duration);
    void update(float t) override;
    engine::CCActionInterval* reverse() const override;
    engine::CCObject* copy() const override;
};
