/*
 * Runs several actions side by side on one target by turning the spawn's progress back into
 * seconds and then into each part's own progress. A flag per part records whether it still runs.
 * Starting sets the flags; reaching a part's end or stopping the spawn clears them, so a part is
 * stopped once per start.
 */
#include "engine/actions/CCSpawn.h"

#include <algorithm>

namespace engine {

CCSpawn* CCSpawn::createWithTwoActions(CCFiniteTimeAction* one, CCFiniteTimeAction* two) { return create({one, two}); }

CCSpawn* CCSpawn::create(std::initializer_list<CCFiniteTimeAction*> actions) {
    return create(std::vector<CCFiniteTimeAction*>(actions));
}

CCSpawn* CCSpawn::create(const std::vector<CCFiniteTimeAction*>& actions) {
    return ActionParts::create<CCSpawn>(actions);
}

CCSpawn* CCSpawn::create(CCArray* actions) { return ActionParts::create<CCSpawn>(actions, "CCSpawn"); }

bool CCSpawn::initWithActions(const std::vector<CCFiniteTimeAction*>& actions) {
    if (!m_parts.assign(actions, "CCSpawn")) return false;
    float longest = 0;
    for (CCFiniteTimeAction* a : m_parts.list()) longest = std::max(longest, a->getDuration());
    // Sized here because the other methods index the flags by part number.
    m_running.assign(m_parts.size(), false);
    return CCActionInterval::initWithDuration(longest);
}

void CCSpawn::startWithTarget(CCNode* target) {
    CCActionInterval::startWithTarget(target);
    for (size_t i = 0; i < m_parts.size(); ++i) {
        m_parts[i]->startWithTarget(target);
        m_running[i] = true;
    }
}

void CCSpawn::stop() {
    for (size_t i = 0; i < m_parts.size(); ++i)
        if (m_running[i]) {
            // Cleared before the call, so a stop() that comes back here does not stop the part
            // twice.
            m_running[i] = false;
            m_parts[i]->stop();
        }
    CCActionInterval::stop();
}

void CCSpawn::update(float t) {
    // The upper end uses the duration itself, and a negative t counts as 0.
    double time = t >= 1 ? m_duration : std::max(0.0f, t) * static_cast<double>(m_duration);
    // The target is tested before each part because one part can stop the whole spawn, as a
    // remove-self with clean-up does.
    for (size_t i = 0; i < m_parts.size() && m_target; ++i) {
        if (!m_running[i]) continue;
        CCFiniteTimeAction* part = m_parts[i];
        // With durations 1 and 4, t = 0.5 means 2 seconds: the first part is at its end, the
        // second halfway. At t = 1 every running part gets exactly 1, whatever the rounding.
        float local = t >= 1 ? 1.0f : partProgress(time, 0.0, part->getDuration());
        part->update(local);
        // The flag is read again since the update may already have stopped this part.
        if (local >= 1 && m_running[i]) {
            m_running[i] = false;
            part->stop();
        }
    }
}

CCActionInterval* CCSpawn::reverse() const {
    std::vector<CCFiniteTimeAction*> reversed;
    return m_parts.reverses(reversed, false) ? create(reversed) : nullptr;
}

CCObject* CCSpawn::copy() const { return m_parts.copyAs<CCSpawn>(); }

}  // namespace engine
