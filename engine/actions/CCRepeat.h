#pragma once
// Runs a finite-time action a number of times (see CCActionSeries for the
// timing; each repetition restarts the action on the target). Its duration
// is times × the action's. All repetitions of a zero-duration action run in
// one step (up to 2^20; see CCActionSeries). The inner action is retained.
#include "engine/actions/CCActionSeries.h"

namespace engine {

class CCRepeat : public CCActionSeries {
public:
    ~CCRepeat() override;
    // Null (logged) for a null action.
    static CCRepeat* create(CCFiniteTimeAction* action, unsigned int times);
    bool initWithAction(CCFiniteTimeAction* action, unsigned int times);

    CCActionInterval* reverse() const override;
    CCObject* copy() const override;
    CCFiniteTimeAction* getInnerAction() const { return m_inner; }
    unsigned int getTimes() const { return m_times; }

protected:
    size_t partCount() const override { return m_times; }
    CCFiniteTimeAction* part(size_t) const override { return m_inner; }
    double partStart(size_t index) const override { return index * static_cast<double>(m_inner->getDuration()); }
    size_t partsReachedAt(double time) const override;

private:
    CCFiniteTimeAction* m_inner = nullptr;  // retained
    unsigned int m_times = 0;
};

}  // namespace engine
