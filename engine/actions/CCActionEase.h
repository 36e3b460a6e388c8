#pragma once
// Base of the eases: wraps an interval action (retained) and drives it with
// an eased progress. The duration is the inner action's. The ease maps 0 to
// 0 and 1 to exactly 1.
#include "engine/actions/CCActionInterval.h"

namespace engine {

class CCActionEase : public CCActionInterval {
public:
    ~CCActionEase() override;
    bool initWithAction(CCActionInterval* action);

    void startWithTarget(CCNode* target) override;
    void stop() override;
    void update(float t) override;
    // The eased progress for t.
    virtual float ease(float t) const { return t; }
    CCActionInterval* getInnerAction() const { return m_inner; }

protected:
    CCActionInterval* m_inner = nullptr;  // retained
};

}  // namespace engine
