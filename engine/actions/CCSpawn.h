#pragma once
// Runs one or more finite-time actions together, all started with the
// spawn. Its duration is the longest part's; each part gets the progress of
// its own duration and is stopped once its end is reached (an instant part
// acts on the first step). The reverse spawns the parts' reverses; a copy
// copies the parts.
#include <initializer_list>
#include <vector>

#include "engine/actions/ActionParts.h"
#include "engine/actions/CCActionInterval.h"

namespace engine {

class CCArray;

class CCSpawn : public CCActionInterval {
public:
    static CCSpawn* createWithTwoActions(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
    static CCSpawn* create(CCArray* actions);
    static CCSpawn* create(std::initializer_list<CCFiniteTimeAction*> actions);
    static CCSpawn* create(const std::vector<CCFiniteTimeAction*>& actions);
    bool initWithActions(const std::vector<CCFiniteTimeAction*>& actions);

    void startWithTarget(CCNode* target) override;
    void stop() override;
    void update(float t) override;
    CCActionInterval* reverse() const override;
    CCObject* copy() const override;

private:
    ActionParts m_parts;
    std::vector<bool> m_running;  // started and not yet stopped
};

}  // namespace engine
