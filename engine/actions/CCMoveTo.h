#pragma once
// Moves the target to a position; it is exactly there on the last step.
// No reverse.
#include "engine/actions/CCMoveBy.h"

namespace engine {

class CCMoveTo : public CCMoveBy {
public:
    static CCMoveTo* create(float duration, const CCPoint& position);
    bool initWithDuration(float duration, const CCPoint& position);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCActionInterval* reverse() const override { return nullptr; }
    CCObject* copy() const override;

private:
    CCPoint m_endPosition;
};

}  // namespace engine
