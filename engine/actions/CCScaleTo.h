#pragma once
// Scales the target from its scale at the start to the given x and y
// scales; exactly there on the last step. No reverse.
#include "engine/actions/CCActionInterval.h"

namespace engine {

class CCScaleTo : public CCActionInterval {
public:
    static CCScaleTo* create(float duration, float scale);
    static CCScaleTo* create(float duration, float scaleX, float scaleY);
    bool initWithDuration(float duration, float scaleX, float scaleY);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCObject* copy() const override;

protected:
    float m_startX = 1, m_startY = 1;
    float m_endX = 1, m_endY = 1;
};

}  // namespace engine
