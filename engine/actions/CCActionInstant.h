#pragma once
// An action that acts at once: its first step calls update(1) and ends it.
// Inside a sequence it acts when the sequence reaches it. The reverse of an
// instant action is a copy of it unless a subclass says otherwise.
#include "engine/actions/CCFiniteTimeAction.h"

namespace engine {

class CCActionInstant : public CCFiniteTimeAction {
public:
    bool isDone() const override { return m_done; }
    void startWithTarget(CCNode* target) override;
    void step(float dt) override;
    CCFiniteTimeAction* reverse() const override;

private:
    bool m_done = false;
};

}  // namespace engine
