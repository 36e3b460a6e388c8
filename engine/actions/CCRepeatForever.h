#pragma once
// Runs an interval action again and again until stopped; never done. Each
// time the inner action ends, it is restarted in the same step and the time
// past its end is carried into the new cycle, so cycles end on exact frame
// boundaries. At most one cycle ends per step: a step longer than a whole
// cycle drops the missed cycles (keeping the phase), as the scheduler does.
// A zero-duration inner action acts once per step. Retains the inner action.
#include "engine/actions/CCActionInterval.h"

namespace engine {

class CCRepeatForever : public CCActionInterval {
public:
    ~CCRepeatForever() override;
    // Null (logged) for a null action.
    static CCRepeatForever* create(CCActionInterval* action);
    bool initWithAction(CCActionInterval* action);

    bool isDone() const override { return false; }
    void startWithTarget(CCNode* target) override;
    void stop() override;
    void step(float dt) override;
    CCActionInterval* reverse() const override;
    CCObject* copy() const override;
    CCActionInterval* getInnerAction() const { return m_inner; }

private:
    CCActionInterval* m_inner = nullptr;  // retained
};

}  // namespace engine
