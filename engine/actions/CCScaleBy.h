#pragma once
// Multiplies the target's scale at the start by the given factors. The
// reverse scales by the inverse factors (a zero factor has no reverse).
#include "engine/actions/CCScaleTo.h"

namespace engine {

class CCScaleBy : public CCScaleTo {
public:
    static CCScaleBy* create(float duration, float scale);
    static CCScaleBy* create(float duration, float scaleX, float scaleY);
    bool initWithDuration(float duration, float scaleX, float scaleY);
    void startWithTarget(CCNode* target) override;
    CCActionInterval* reverse() const override;
    CCObject* copy() const override;

private:
    float m_byX = 1, m_byY = 1;
};

}  // namespace engine
