/*
 * Lays actions end to end by giving each part a start time, the sum of the durations before it.
 * The base series reads these times and the parts through the protected accessors, so both lists
 * must keep the same length and order.
 */
#include "engine/actions/CCSequence.h"

namespace engine {

CCSequence* CCSequence::createWithTwoActions(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
    return create({one, two});
}

CCSequence* CCSequence::create(std::initializer_list<CCFiniteTimeAction*> actions) {
    return create(std::vector<CCFiniteTimeAction*>(actions));
}

CCSequence* CCSequence::create(const std::vector<CCFiniteTimeAction*>& actions) {
    return ActionParts::create<CCSequence>(actions);
}

CCSequence* CCSequence::create(CCArray* actions) { return ActionParts::create<CCSequence>(actions, "CCSequence"); }

bool CCSequence::initWithActions(const std::vector<CCFiniteTimeAction*>& actions) {
    if (!m_parts.assign(actions, "CCSequence")) return false;
    m_starts.clear();
    double total = 0;
    for (CCFiniteTimeAction* a : m_parts.list()) {
        // Durations 1, 0 and 2 give starts 0, 1 and 1 and a total of 3; an instant part shares its
        // start with the next one.
        m_starts.push_back(total);
        total += a->getDuration();
    }
    return CCActionInterval::initWithDuration(static_cast<float>(total));
}

CCActionInterval* CCSequence::reverse() const {
    std::vector<CCFiniteTimeAction*> reversed;
    // The new sequence is built only when every part could supply a reverse.
    return m_parts.reverses(reversed, true) ? create(reversed) : nullptr;
}

CCObject* CCSequence::copy() const { return m_parts.copyAs<CCSequence>(); }

}  // namespace engine
