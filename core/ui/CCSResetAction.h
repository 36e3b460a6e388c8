#pragma once
// Reset actions: instant actions that put one property of their target to a
// timeline's first key-frame value when an animation starts, so that every
// replay starts from the first frame. Their update runs execute() once on
// the target; without a target every one of them does nothing.
// CCSResetAction itself does nothing; the kinds are in their own headers.
#include "engine/actions/CCActionInstant.h"

namespace engine {
class ActionFrame;
}

class CCSResetAction : public engine::CCActionInstant {
public:
    static CCSResetAction* create();
    void update(float t) override;
    virtual void execute() {}
    engine::CCObject* copy() const override;

    // The reset action of a key frame of the engine's timeline: move,
    // scale, rotation, fade and tint frames give theirs (autoreleased); the
    // base frame and null give none.
    static CCSResetAction* createForFrame(const engine::ActionFrame* frame);
};
