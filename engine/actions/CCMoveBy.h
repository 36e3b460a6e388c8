#pragma once
// Moves the target by a delta: position = start + delta × t, the start
// being the target's position when the action starts. The reverse moves by
// the opposite delta.
#include "engine/actions/CCActionInterval.h"
#include "engine/base/CCGeometry.h"

namespace engine {

class CCMoveBy : public CCActionInterval {
public:
    static CCMoveBy* create(float duration, const CCPoint& delta);
    bool initWithDuration(float duration, const CCPoint& delta);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCActionInterval* reverse() const override;
    CCObject* copy() const override;

protected:
    CCPoint m_delta;
    CCPoint m_startPosition;
};

}  // namespace engine
