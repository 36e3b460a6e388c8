#pragma once
// Runs one or more finite-time actions one after the other (see
// CCActionSeries for the timing). Its duration is the sum of the parts'.
// The parts are retained. The reverse runs the parts' reverses backwards
// (null when a part has no reverse); a copy copies the parts.
#include <initializer_list>
#include <vector>

#include "engine/actions/ActionParts.h"
#include "engine/actions/CCActionSeries.h"

namespace engine {

class CCArray;

class CCSequence : public CCActionSeries {
public:
    static CCSequence* createWithTwoActions(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
    // Null (logged) when the list is empty or holds a null or an object
    // that is no finite-time action.
    static CCSequence* create(CCArray* actions);
    static CCSequence* create(std::initializer_list<CCFiniteTimeAction*> actions);
    static CCSequence* create(const std::vector<CCFiniteTimeAction*>& actions);
    bool initWithActions(const std::vector<CCFiniteTimeAction*>& actions);

    CCActionInterval* reverse() const override;
    CCObject* copy() const override;
    const std::vector<CCFiniteTimeAction*>& getActions() const { return m_parts.list(); }

protected:
    size_t partCount() const override { return m_parts.size(); }
    CCFiniteTimeAction* part(size_t index) const override { return m_parts[index]; }
    double partStart(size_t index) const override { return m_starts[index]; }

private:
    ActionParts m_parts;
    std::vector<double> m_starts;
};

}  // namespace engine
