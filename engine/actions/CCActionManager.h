#pragma once
// Runs actions on their target nodes. The director owns one and its
// scheduler steps it first in every tick (a system update, before every
// priority), with the tick's time-scaled delta.
//
// One tick (update(dt)) steps the targets in the order their first running
// action was added, and each target's actions in the order added. A done
// action gets stop() and leaves the manager.
//
// Ownership: an action is retained while it is in the manager. Targets are
// not retained between frames: a node removes its actions on cleanup() and
// in its destructor. During a step the action and its target are retained,
// so a callback that removes the target from the tree, releases it or stops
// the action finishes the step safely.
//
// Re-entrancy: anything may be added, removed, paused or resumed from inside
// a step. A removed action is skipped at once (and stopped: right after its
// own step when it removes itself); actions added during a tick first step
// in the next tick. Removed entries are swept after the tick.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/base/CCObject.h"

namespace engine {

class CCAction;
class CCNode;

class CCActionManager : public CCObject {
public:
    CCActionManager() = default;
    ~CCActionManager() override;

    // Starts the action on the target (startWithTarget runs now). A new
    // target starts paused or not as asked; a target with running actions
    // keeps its paused state. Refused (logged) for null and for an action
    // that already runs.
    void addAction(CCAction* action, CCNode* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(CCNode* target);
    void removeAction(CCAction* action);
    // The first running action of the target with the tag.
    void removeActionByTag(int tag, CCNode* target);
    CCAction* getActionByTag(int tag, const CCNode* target) const;
    unsigned int numberOfRunningActionsInTarget(const CCNode* target) const;
    // Total running actions (diagnostics and tests).
    unsigned int numberOfRunningActions() const;

    void pauseTarget(CCNode* target);
    void resumeTarget(CCNode* target);
    bool isTargetPaused(const CCNode* target) const;

    // One tick.
    void update(float dt) override;

private:
    struct Slot {
        CCAction* action;  // retained
        uint64_t addedTick;
        bool removed;
    };
    struct Element {
        CCNode* target;
        std::vector<Slot> slots;
        unsigned int live;  // slots not removed
        bool paused;
        bool removed;
    };

    Element* find(const CCNode* target) const;
    // Marks a slot removed and stops its action (after the current step
    // when it is the stepping one).
    void removeSlot(Element* element, Slot& slot);
    // Removes the action from the element; false when it is not there.
    bool removeFrom(Element* element, CCAction* action);
    // Drops removed slots and emptied elements; releases their actions once
    // the structures are consistent (a release may re-enter the manager).
    void sweep();

    std::vector<Element*> m_elements;  // in the order of their first action
    std::unordered_map<const CCNode*, Element*> m_index;
    uint64_t m_tick = 0;
    bool m_ticking = false;
    CCAction* m_current = nullptr;  // the action being stepped
    bool m_currentRemoved = false;
};

}  // namespace engine
