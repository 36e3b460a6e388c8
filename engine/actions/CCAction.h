#pragma once
// The action base: something that changes a target node over time, run by
// the action manager (CCNode::runAction).
//
// Life of a run: the manager calls startWithTarget(node) when the action is
// added (inside runAction), then step(dt) once per frame while the target is
// not paused, until isDone(); then stop(). An action removed before it is
// done gets stop() too (right after its current step, when it is removed
// from inside that step). stop() clears the target; the original target
// stays readable.
//
// step(dt) is the frame driver's entry; update(t) receives the progress
// (0 ... 1) and is where subclasses change the target. Composite actions
// (sequences, eases, repeats) drive their parts through startWithTarget,
// update and stop only.
//
// Copies (copy()) are new, unstarted actions with count 1; reverse() (on
// finite-time actions) returns an autoreleased action or null. Ownership:
// the manager retains an action while it runs and keeps it and its target
// alive through each of its steps; it does not retain the target between
// frames (a node removes its actions when it is cleaned up or destroyed).
#include "engine/base/CCObject.h"

namespace engine {

class CCNode;

enum { kCCActionTagInvalid = -1 };

class CCAction : public CCObject {
public:
    CCAction() = default;
    ~CCAction() override = default;

    virtual bool isDone() const { return true; }
    virtual void startWithTarget(CCNode* target);
    virtual void stop();
    virtual void step(float dt) { (void)dt; }
    // Progress 0 ... 1 (named like CCObject's per-frame update on purpose:
    // for an action the argument is the progress, not a delta).
    void update(float t) override { (void)t; }

    CCNode* getTarget() const { return m_target; }
    // Sets the target without starting (composite actions only).
    void setTarget(CCNode* target) { m_target = target; }
    CCNode* getOriginalTarget() const { return m_originalTarget; }
    void setOriginalTarget(CCNode* target) { m_originalTarget = target; }
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    CCNode* m_target = nullptr;          // not retained
    CCNode* m_originalTarget = nullptr;  // not retained

private:
    friend class CCActionManager;
    int m_tag = kCCActionTagInvalid;
    bool m_managed = false;  // in the action manager
};

}  // namespace engine
