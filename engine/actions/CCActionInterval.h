#pragma once
// An action that runs over its duration.
//
// Progress: the first step after the start reports 0 (the start state is
// shown for one frame) and the step on which the elapsed time reaches the
// duration reports exactly 1 and ends the action. Every step's time counts,
// the first one's too, so an action of duration d stepped with dt ends on
// step ceil(d / dt): one second at 1/60 s per frame ends on the 60th frame.
// An action whose first step already reaches its duration reports only 1.
//
// Time is accumulated in double precision and an end counts as reached
// within a tolerance far below any frame time (timeReached), so boundaries
// fall on the exact frame although frame deltas are single-precision.
#include "engine/actions/CCFiniteTimeAction.h"

namespace engine {

class CCActionInterval : public CCFiniteTimeAction {
public:
    bool initWithDuration(float duration);

    bool isDone() const override;
    void startWithTarget(CCNode* target) override;
    void step(float dt) override;
    CCActionInterval* reverse() const override { return nullptr; }

    // Seconds since the start (the first step's included).
    float getElapsed() const { return static_cast<float>(m_elapsed); }
    double getElapsedTime() const { return m_elapsed; }

    // Whether `elapsed` seconds have reached the time `end`, with a
    // tolerance of a millionth (relative) for single-precision deltas.
    static bool timeReached(double elapsed, double end);
    // Local progress of a part that runs from `start` for `duration`
    // seconds at time `time`: 0 ... 1, exactly 1 once its end is reached
    // (also for a part of duration 0).
    static float partProgress(double time, double start, double duration);

protected:
    // The progress for the elapsed time (1 once reached).
    float progress() const;
    double m_elapsed = 0;
    bool m_firstStep = true;
};

}  // namespace engine
