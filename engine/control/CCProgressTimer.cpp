/*
 * Turns a percentage into a rectangle in unit coordinates and draws that part of a sprite's quad.
 * The setters clamp what they store, so getFilledFraction() can work from values in range without
 * checking them again. draw() maps the corners of the rectangle onto the quad, applies the timer's
 * own colour, opacity and transform, and submits a single triangle strip.
 */
#include "engine/control/CCProgressTimer.h"

#include <algorithm>
#include <cmath>

#include <vector>

#include "engine/director/CCDrawLog.h"
#include "engine/director/CCShaderCache.h"
#include "engine/scene/CCSprite.h"
#include "engine/textures/CCTexture2D.h"

namespace engine {

namespace {
float progressUnitClamp(float v) { return std::isnan(v) ? 0.0f : std::min(1.0f, std::max(0.0f, v)); }

// One axis of the bar: the shown extent centred on the midpoint, shifted
// back inside [0, 1].
void progressBarAxis(float fraction, float rate, float mid, float& lo, float& hi) {
    // At rate 0 half is 0.5, so the shifts below give the whole axis for any midpoint. At rate 1
    // and fraction 0.25 half is 0.125: midpoint 0.5 gives 0.375 to 0.625, while midpoint 0 gives
    // -0.125 to 0.125, shifted to 0 to 0.25.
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
    // The extent is at most 1 long, so a shift at one end cannot push the other end out by more
    // than rounding, which the clamps absorb.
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
    // Setting the same sprite again does not read its content size again.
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
        // The extents are taken first because x0 and y0 are overwritten before x1 and y1 are
        // rebuilt from them. Reversing mirrors about 0.5: 0 to 0.25 becomes 0.75 to 1. An axis
        // with rate 0 is whole and needs no mirroring.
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

void CCProgressTimer::draw() {
    if (!m_sprite || !m_sprite->getTexture() || m_percentage <= 0) return;
    // The radial fill has no quad form: it is drawn only when full.
    if (m_type == kCCProgressTimerTypeRadial && m_percentage < 100) return;
    // A radial timer that gets this far is full, so it takes the whole quad.
    CCRect f = m_type == kCCProgressTimerTypeBar ? getFilledFraction() : CCRect(0, 0, 1, 1);
    const ccV3F_C4B_T2F_Quad& q = m_sprite->getQuad();
    // A point of the sprite's quad at unit coordinates (s, t), texture
    // coordinates alike, so rotated atlas frames stay right.
    auto at = [&q, this](float s, float t) {
        // Starting from the bottom-left vertex supplies the depth and the colour; the colours of
        // the other corners are not read.
        ccV3F_C4B_T2F p = q.bl;
        // Steps along the bottom and left edges from the bottom-left corner; the top-right vertex
        // is not used, so the quad is taken as a parallelogram. With bottom corners at x 0 and 80
        // and an upright left edge, s = 0.25 gives x 20.
        p.vertices.x = q.bl.vertices.x + s * (q.br.vertices.x - q.bl.vertices.x) + t * (q.tl.vertices.x - q.bl.vertices.x);
        p.vertices.y = q.bl.vertices.y + s * (q.br.vertices.y - q.bl.vertices.y) + t * (q.tl.vertices.y - q.bl.vertices.y);
        p.texCoords.u = q.bl.texCoords.u + s * (q.br.texCoords.u - q.bl.texCoords.u) + t * (q.tl.texCoords.u - q.bl.texCoords.u);
        p.texCoords.v = q.bl.texCoords.v + s * (q.br.texCoords.v - q.bl.texCoords.v) + t * (q.tl.texCoords.v - q.bl.texCoords.v);
        const ccColor3B& c = getDisplayedColor();
        p.colors.r = static_cast<uint8_t>(p.colors.r * c.r / 255);
        p.colors.g = static_cast<uint8_t>(p.colors.g * c.g / 255);
        p.colors.b = static_cast<uint8_t>(p.colors.b * c.b / 255);
        p.colors.a = static_cast<uint8_t>(p.colors.a * getDisplayedOpacity() / 255);
        // The sprite is not a child and is not visited, so the timer's transform places the
        // points.
        CCPoint w = currentTransform().apply(CCPoint(p.vertices.x, p.vertices.y));
        p.vertices.x = w.x;
        p.vertices.y = w.y;
        return p;
    };
    float x0 = f.origin.x, y0 = f.origin.y, x1 = x0 + f.size.width, y1 = y0 + f.size.height;
    if (x1 <= x0 || y1 <= y0) return;
    // Strip order: bottom-left, bottom-right, top-left, top-right, giving two triangles that share
    // the diagonal.
    std::vector<ccV3F_C4B_T2F> v{at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)};
    CCDrawLog::drawPrimitives(this, kCCShader_PositionTextureColor, m_sprite->getTexture()->getName(),
                              m_sprite->getBlendFunc(), VORN_GL_TRIANGLE_STRIP, v);
}

}  // namespace engine
