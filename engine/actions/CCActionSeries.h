#pragma once
// Base of the actions that run parts one after another on their target
// (CCSequence, CCRepeat). update(t) turns the progress into seconds and
// brings the parts up to that time: every part whose end is reached gets
// started (if it was not), update(1) and stop(), in order; the part the time
// falls in is started and gets its local progress. So a part that ends on a
// frame boundary finishes on exactly that frame, and a zero-duration part
// (an instant action) acts once, when the time reaches it.
//
// Progress that goes back (an easing that overshoots) stops the running
// part and restarts the one the time falls in; parts already finished are
// not undone. At most 2^20 parts end in one update; more due at once are
// skipped (logged).
#include <cstddef>

#include "engine/actions/CCActionInterval.h"

namespace engine {

class CCActionSeries : public CCActionInterval {
public:
    void startWithTarget(CCNode* target) override;
    void stop() override;
    void update(float t) override;

protected:
    virtual size_t partCount() const = 0;
    virtual CCFiniteTimeAction* part(size_t index) const = 0;
    virtual double partStart(size_t index) const = 0;
    double partDuration(size_t index) const { return part(index)->getDuration(); }
    // Number of parts whose end is reached at `time` (a prefix).
    virtual size_t partsReachedAt(double time) const;

private:
    size_t m_finished = 0;       // parts done in this run
    bool m_partRunning = false;  // part m_finished is started
};

}  // namespace engine
