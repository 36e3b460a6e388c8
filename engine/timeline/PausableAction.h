#pragma once
// Wraps an action so that it can be frozen on its own: while paused its
// steps are not passed on (its time stands still), while the target's other
// actions run on. The timeline plays each node's key frames and its frame
// checks through one of these, so pausing an animation pauses exactly that
// animation. Retains the inner action.
#include "engine/actions/CCAction.h"

namespace engine {

class PausableAction : public CCAction {
public:
    ~PausableAction() override;
    // Autoreleased; null (logged) for a null action.
    static PausableAction* create(CCAction* inner);

    bool isDone() const override;
    void startWithTarget(CCNode* target) override;
    void stop() override;
    void step(float dt) override;

    void setPaused(bool paused) { m_paused = paused; }
    bool isPaused() const { return m_paused; }
    CCAction* getInnerAction() const { return m_inner; }

private:
    CCAction* m_inner = nullptr;  // retained
    bool m_paused = false;
};

}  // namespace engine
