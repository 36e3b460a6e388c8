#include "engine/control/CCProgressTimer.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/CCSprite.h"

namespace engine {

namespace {
float progressUnitClamp(float v) { return std::isnan(v) ? 0.0f : std::min(1.0f, std::max(0.0f, v)); }

// One axis of the bar: the shown extent centred on the midpoint, shifted
// back inside [0, 1].
void progressBarAxis(float fraction, float rate, float mid, float& lo, float& hi) {
    float half = (rate * fraction + (1.0f - rate)) * 0.5f;
    lo = mid - half;
    hi = mid + half;
    if (lo < 0) {
        hi -= lo;
        lo = 0;
    }
    if (hi > 1) {
        lo -= hi - 1;
        hi = 1;
    }
    lo = progressUnitClamp(lo);
    hi = progressUnitClamp(hi);
}
}  // namespace

CCProgressTimer::~CCProgressTimer() {
    if (m_sprite) m_sprite->release();
}

CCProgressTimer* CCProgressTimer::create(CCSprite* sprite) {
    CCProgressTimer* timer = new CCProgressTimer();
    return autoreleasedIf(timer, timer->initWithSprite(sprite));
}

bool CCProgressTimer::initWithSprite(CCSprite* sprite) {
    if (!CCNodeRGBA::init()) return false;
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    m_type = kCCProgressTimerTypeRadial;
    m_percentage = 0;
    m_midpoint = CCPoint(0.5f, 0.5f);
    m_barChangeRate = CCPoint(1, 1);
    setSprite(sprite);
    return true;
}

void CCProgressTimer::setSprite(CCSprite* sprite) {
    if (sprite == m_sprite) return;
    setRetained(m_sprite, sprite);
    setContentSize(m_sprite ? m_sprite->getContentSize() : CCSize());
}

void CCProgressTimer::setPercentage(float percentage) {
    if (std::isnan(percentage)) percentage = 0;
    m_percentage = std::min(100.0f, std::max(0.0f, percentage));
}

void CCProgressTimer::setMidpoint(const CCPoint& midpoint) {
    m_midpoint = CCPoint(progressUnitClamp(midpoint.x), progressUnitClamp(midpoint.y));
}

void CCProgressTimer::setBarChangeRate(const CCPoint& rate) {
    m_barChangeRate = CCPoint(progressUnitClamp(rate.x), progressUnitClamp(rate.y));
}

CCRect CCProgressTimer::getFilledFraction() const {
    float p = m_percentage / 100.0f;
    if (m_type == kCCProgressTimerTypeRadial) return CCRect(0, 0, p, 1);
    float x0, x1, y0, y1;
    progressBarAxis(p, m_barChangeRate.x, m_midpoint.x, x0, x1);
    progressBarAxis(p, m_barChangeRate.y, m_midpoint.y, y0, y1);
    if (m_reverseDirection) {
        float w = x1 - x0, h = y1 - y0;
        if (m_barChangeRate.x > 0) x0 = 1 - x1, x1 = x0 + w;
        if (m_barChangeRate.y > 0) y0 = 1 - y1, y1 = y0 + h;
    }
    return CCRect(x0, y0, x1 - x0, y1 - y0);
}

CCRect CCProgressTimer::getFilledRect() const {
    CCRect f = getFilledFraction();
    const CCSize& s = getContentSize();
    return CCRect(f.origin.x * s.width, f.origin.y * s.height, f.size.width * s.width, f.size.height * s.height);
}

}  // namespace engine
