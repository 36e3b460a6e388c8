#pragma once
// A progress timer: shows part of a sprite according to a percentage
// (0 to 100, clamped). The sprite is retained, not a child; the timer takes
// its content size.
//
// Bar type: the shown part is a rectangle in unit coordinates of the
// sprite. With change rate r (per axis, 0 = that axis is always whole, 1 =
// it follows the percentage) and midpoint m, the shown extent along an axis
// is r·p + (1 − r) for the fraction p, centred on m and shifted back inside
// [0, 1]. Midpoint (0, 0) with rate (1, 0) fills from left to right.
// Radial type: the type is kept, and the shown fraction is the percentage
// (no geometry). getFilledRect() is the bar's rectangle in node space.
//
// Drawing: the bar type draws the shown part of the sprite's quad (texture
// coordinates alike); the radial type draws the whole sprite when full and
// nothing before.
#include "engine/base/CCGeometry.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCSprite;

enum CCProgressTimerType { kCCProgressTimerTypeRadial, kCCProgressTimerTypeBar };

class CCProgressTimer : public CCNodeRGBA {
public:
    ~CCProgressTimer() override;
    static CCProgressTimer* create(CCSprite* sprite);
    bool initWithSprite(CCSprite* sprite);

    CCProgressTimerType getType() const { return m_type; }
    void setType(CCProgressTimerType type) { m_type = type; }
    float getPercentage() const { return m_percentage; }
    // NaN counts as 0.
    void setPercentage(float percentage);
    CCSprite* getSprite() const { return m_sprite; }
    void setSprite(CCSprite* sprite);
    CCPoint getMidpoint() const { return m_midpoint; }
    // Clamped to [0, 1] per axis.
    void setMidpoint(const CCPoint& midpoint);
    CCPoint getBarChangeRate() const { return m_barChangeRate; }
    void setBarChangeRate(const CCPoint& rate);
    bool isReverseDirection() const { return m_reverseDirection; }
    void setReverseDirection(bool reverse) { m_reverseDirection = reverse; }

    // The shown part in unit coordinates (bar type; the whole unit square
    // scaled by the fraction along x for the radial type).
    CCRect getFilledFraction() const;
    CCRect getFilledRect() const;

    void draw() override;

private:
    CCProgressTimerType m_type = kCCProgressTimerTypeRadial;
    float m_percentage = 0;
    CCSprite* m_sprite = nullptr;  // retained
    CCPoint m_midpoint{0.5f, 0.5f};
    CCPoint m_barChangeRate{1, 1};
    bool m_reverseDirection = false;
};

}  // namespace engine
