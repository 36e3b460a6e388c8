/*
 * Turns a node's key frames into one spawn: a sequence per kind of key frame, all running side by
 * side. The engine's play code picks the result up through setActionSpawn().
 */
#include "core/ui/ActionNodeEx.h"

#include <vector>

#include "core/ui/CCSResetAction.h"
#include "engine/actions/CCSequence.h"
#include "engine/actions/CCSpawn.h"

using namespace engine;

ActionNodeEx* ActionNodeEx::create() { return autoreleasedIf(new ActionNodeEx(), true); }

CCSpawn* ActionNodeEx::refreshActionProperty() {
    if (!getActionNode()) return nullptr;
    std::vector<CCFiniteTimeAction*> sequences;
    for (int type = 0; type < kKeyframeMax; ++type) {
        const std::vector<ActionFrame*>& frames = getFrames(type);
        if (frames.empty()) continue;
        std::vector<CCFiniteTimeAction*> steps;
        if (CCSResetAction* reset = CCSResetAction::createForFrame(frames.front())) steps.push_back(reset);
        for (size_t i = 1; i < frames.size(); ++i) {
            // The step into a frame lasts the gap from the one before it: frames 0, 10 and 25 give
            // the reset, then steps of 10 and 15 units.
            float duration = stepDuration(frames[i - 1]->getFrameIndex(), frames[i]->getFrameIndex());
            if (CCFiniteTimeAction* action = frames[i]->getAction(duration)) steps.push_back(action);
        }
        if (steps.empty()) continue;
        if (CCSequence* sequence = CCSequence::create(steps)) sequences.push_back(sequence);
    }
    CCSpawn* spawn = sequences.empty() ? nullptr : CCSpawn::create(sequences);
    // Also called with null, so a node left without actions does not keep its previous spawn.
    setActionSpawn(spawn);  // the previous spawn is released, the new one retained
    return spawn;
}
