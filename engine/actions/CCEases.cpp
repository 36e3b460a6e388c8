// The ease base and the rate eases; one file keeps the formulas together.
#include <cmath>

#include "engine/actions/CCEaseIn.h"
#include "engine/actions/CCEaseInOut.h"
#include "engine/actions/CCEaseOut.h"
#include "engine/base/CCLog.h"

namespace engine {

CCActionEase::~CCActionEase() { safeRelease(m_inner); }

bool CCActionEase::initWithAction(CCActionInterval* action) {
    if (!action) {
        log("CCActionEase: null action");
        return false;
    }
    setRetained(m_inner, action);
    // The ease keeps time for both: it takes over the inner duration here, and the inner action is
    // driven through update(), not step().
    return CCActionInterval::initWithDuration(action->getDuration());
}

// Needs a successful initWithAction() before it: m_inner is used unchecked here, in stop() and in
// update().
void CCActionEase::startWithTarget(CCNode* target) {
    CCActionInterval::startWithTarget(target);
    m_inner->startWithTarget(target);
}

void CCActionEase::stop() {
    m_inner->stop();
    CCActionInterval::stop();
}

// The curve is bypassed at the end, so the inner action gets exactly 1 whatever ease() would round
// to.
void CCActionEase::update(float t) { m_inner->update(t >= 1 ? 1.0f : ease(t)); }

bool CCEaseRateAction::initWithAction(CCActionInterval* action, float rate) {
    setRate(rate);
    return CCActionEase::initWithAction(action);
}

void CCEaseRateAction::setRate(float rate) {
    // Keeps m_rate positive and finite, because ease-out and the reverses divide by it.
    if (!(std::isfinite(rate) && rate > 0)) {
        log("CCEaseRateAction: rate %f taken as 1", rate);
        rate = 1;
    }
    m_rate = rate;
}

namespace {
template <class T>
T* createEase(CCActionInterval* action, float rate) {
    T* ease = new T();
    return autoreleasedIf(ease, ease->initWithAction(action, rate));
}

// A new ease of the same kind around a copy of the inner action.
template <class T>
CCObject* copyEase(const CCActionInterval* inner, float rate) {
    CCActionInterval* copied = static_cast<CCActionInterval*>(inner->copy());
    if (!copied) return nullptr;
    T* ease = new T();
    ease->initWithAction(copied, rate);
    // copy() returned an owned reference and the ease retained its own, so this one is given back.
    copied->release();
    return ease;
}

// An inner action whose reverse() is null, such as CCFadeTo with the default from
// CCActionInterval, leaves the ease without a reverse too.
template <class T>
CCActionInterval* reverseEase(const CCActionInterval* inner, float rate) {
    CCActionInterval* reversed = inner->reverse();
    return reversed ? T::create(reversed, rate) : nullptr;
}
}  // namespace

CCEaseIn* CCEaseIn::create(CCActionInterval* action, float rate) { return createEase<CCEaseIn>(action, rate); }
// With rate 2, half the time gives 0.25 of the progress.
float CCEaseIn::ease(float t) const { return std::pow(t, m_rate); }
CCActionInterval* CCEaseIn::reverse() const { return reverseEase<CCEaseIn>(m_inner, 1.0f / m_rate); }
CCObject* CCEaseIn::copy() const { return copyEase<CCEaseIn>(m_inner, m_rate); }

CCEaseOut* CCEaseOut::create(CCActionInterval* action, float rate) { return createEase<CCEaseOut>(action, rate); }
// With rate 2, a quarter of the time already gives half the progress.
float CCEaseOut::ease(float t) const { return std::pow(t, 1.0f / m_rate); }
CCActionInterval* CCEaseOut::reverse() const { return reverseEase<CCEaseOut>(m_inner, 1.0f / m_rate); }
CCObject* CCEaseOut::copy() const { return copyEase<CCEaseOut>(m_inner, m_rate); }

CCEaseInOut* CCEaseInOut::create(CCActionInterval* action, float rate) {
    return createEase<CCEaseInOut>(action, rate);
}
float CCEaseInOut::ease(float t) const {
    // Doubling maps each half onto a range of length 1. With rate 2, 0.25 becomes 0.5 and gives
    // 0.125, while 0.75 becomes 1.5 and gives 1 - 0.125 = 0.875; both branches meet at 0.5.
    t *= 2;
    if (t < 1) return 0.5f * std::pow(t, m_rate);
    return 1.0f - 0.5f * std::pow(2.0f - t, m_rate);
}
// The curve is symmetric about its middle (0.125 at 0.25, 0.875 at 0.75), so the same rate also
// fits the way back.
CCActionInterval* CCEaseInOut::reverse() const { return reverseEase<CCEaseInOut>(m_inner, m_rate); }
CCObject* CCEaseInOut::copy() const { return copyEase<CCEaseInOut>(m_inner, m_rate); }

}  // namespace engine
