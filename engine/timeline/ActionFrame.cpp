/*
 * Turns key frames into motion in two ways: as an interval action that takes a node to the frame's
 * value over time, or as a value set on the node at once. Blending casts the next frame to its own
 * kind, falls back to this frame's value when the cast fails or t is not above 0, and otherwise
 * interpolates linearly. Move, scale and rotation act on the node directly, while fade and tint go
 * through its colour protocol and do nothing without one. Frames keep no reference to the node.
 */
#include "engine/timeline/ActionFrame.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/CCActionInterval.h"
#include "engine/actions/CCFadeTo.h"
#include "engine/actions/CCMoveTo.h"
#include "engine/actions/CCScaleTo.h"
#include "engine/actions/CCTintTo.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCRGBAProtocol.h"

namespace engine {

namespace {

// A rotation frame turns the whole way between its two angles (300 degrees
// stays 300 degrees), linearly; exactly at the angle on the last step.
class TimelineRotateTo : public CCActionInterval {
public:
    static TimelineRotateTo* make(float duration, float degrees) {
        TimelineRotateTo* action = new TimelineRotateTo();
        action->initWithDuration(duration);
        action->m_end = degrees;
        action->autorelease();
        return action;
    }
    void startWithTarget(CCNode* target) override {
        CCActionInterval::startWithTarget(target);
        // The start angle is read when the action starts, not when it is made, so earlier steps of
        // a sequence may still turn the node.
        m_start = target ? target->getRotation() : 0.0f;
    }
    void update(float t) override {
        if (!m_target) return;
        // From 350 to 10 degrees the node passes 180 at t = 0.5, not 0. Returning m_end itself at
        // the end keeps float rounding out of the final angle.
        m_target->setRotation(t >= 1.0f ? m_end : m_start + (m_end - m_start) * t);
    }
    // The copy is not autoreleased, so the caller owns its reference. m_start is left out because
    // startWithTarget sets it again.
    CCObject* copy() const override {
        TimelineRotateTo* action = new TimelineRotateTo();
        action->initWithDuration(m_duration);
        action->m_end = m_end;
        return action;
    }

private:
    float m_start = 0;
    float m_end = 0;
};

// Clamps before narrowing: 300 gives 255 and -5 gives 0, where a bare cast would wrap.
uint8_t timelineByte(int value) { return static_cast<uint8_t>(std::min(255, std::max(0, value))); }

// The blend rule of fade and tint, as the fade and tint actions do it.
uint8_t timelineBlendByte(uint8_t from, uint8_t to, float t) {
    if (t >= 1.0f) return to;
    // The difference is an int, so falling values work: 200 to 100 at t = 0.25 gives 175. The cast
    // drops the fraction, so 0 to 255 at t = 0.5 gives 127.
    return static_cast<uint8_t>(from + (to - from) * t);
}

}  // namespace

// NaN and both infinities fail isfinite and become 0, as negative durations do.
float ActionFrame::clampDuration(float seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f; }

// kKeyframeMax lies past the real kinds and so marks a frame without one.
ActionFrame* ActionFrame::create() { return autoreleasedIf(new ActionFrame(kKeyframeMax), true); }

CCFiniteTimeAction* ActionFrame::getAction(float duration) const {
    (void)duration;
    return nullptr;
}

// ---- move

ActionMoveFrame* ActionMoveFrame::create() { return autoreleasedIf(new ActionMoveFrame(), true); }

CCFiniteTimeAction* ActionMoveFrame::getAction(float duration) const {
    return CCMoveTo::create(clampDuration(duration), m_position);
}

void ActionMoveFrame::applyTo(CCNode* target) const {
    if (target) target->setPosition(m_position);
}

void ActionMoveFrame::applyBetween(CCNode* target, const ActionFrame* next, float t) const {
    // The cast gives null both for a null next frame and for one of another kind; either way this
    // frame's own position is applied.
    const ActionMoveFrame* to = dynamic_cast<const ActionMoveFrame*>(next);
    if (!target) return;
    if (!to || t <= 0) return applyTo(target);
    // Handing over to the next frame at t = 1 or beyond sets its exact value and prevents
    // overshoot.
    if (t >= 1) return to->applyTo(target);
    target->setPosition(ccp(m_position.x + (to->m_position.x - m_position.x) * t,
                            m_position.y + (to->m_position.y - m_position.y) * t));
}

// ---- scale

ActionScaleFrame* ActionScaleFrame::create() { return autoreleasedIf(new ActionScaleFrame(), true); }

CCFiniteTimeAction* ActionScaleFrame::getAction(float duration) const {
    return CCScaleTo::create(clampDuration(duration), m_scaleX, m_scaleY);
}

void ActionScaleFrame::applyTo(CCNode* target) const {
    if (!target) return;
    target->setScaleX(m_scaleX);
    target->setScaleY(m_scaleY);
}

void ActionScaleFrame::applyBetween(CCNode* target, const ActionFrame* next, float t) const {
    const ActionScaleFrame* to = dynamic_cast<const ActionScaleFrame*>(next);
    if (!target) return;
    if (!to || t <= 0) return applyTo(target);
    if (t >= 1) return to->applyTo(target);
    // Each axis blends separately: x from 1 to 3 at t = 0.25 gives 1.5, whatever y does.
    target->setScaleX(m_scaleX + (to->m_scaleX - m_scaleX) * t);
    target->setScaleY(m_scaleY + (to->m_scaleY - m_scaleY) * t);
}

// ---- rotation

ActionRotationFrame* ActionRotationFrame::create() { return autoreleasedIf(new ActionRotationFrame(), true); }

CCFiniteTimeAction* ActionRotationFrame::getAction(float duration) const {
    // Uses the local action so that playback turns through the same angles as applyBetween.
    return TimelineRotateTo::make(clampDuration(duration), m_rotation);
}

void ActionRotationFrame::applyTo(CCNode* target) const {
    if (target) target->setRotation(m_rotation);
}

void ActionRotationFrame::applyBetween(CCNode* target, const ActionFrame* next, float t) const {
    const ActionRotationFrame* to = dynamic_cast<const ActionRotationFrame*>(next);
    if (!target) return;
    if (!to || t <= 0) return applyTo(target);
    if (t >= 1) return to->applyTo(target);
    target->setRotation(m_rotation + (to->m_rotation - m_rotation) * t);
}

// ---- fade

ActionFadeFrame* ActionFadeFrame::create() { return autoreleasedIf(new ActionFadeFrame(), true); }

// Stores the clamped value, so getOpacity returns 255 after setOpacity(300).
void ActionFadeFrame::setOpacity(int opacity) { m_opacity = timelineByte(opacity); }

CCFiniteTimeAction* ActionFadeFrame::getAction(float duration) const {
    return CCFadeTo::create(clampDuration(duration), timelineByte(m_opacity));
}

void ActionFadeFrame::applyTo(CCNode* target) const {
    if (CCRGBAProtocol* rgba = CCRGBAProtocol::of(target)) rgba->setOpacity(timelineByte(m_opacity));
}

void ActionFadeFrame::applyBetween(CCNode* target, const ActionFrame* next, float t) const {
    const ActionFadeFrame* to = dynamic_cast<const ActionFadeFrame*>(next);
    CCRGBAProtocol* rgba = CCRGBAProtocol::of(target);
    if (!rgba) return;
    if (!to || t <= 0) return applyTo(target);
    // No separate branch for t >= 1 is needed, since timelineBlendByte then returns the next
    // frame's value.
    rgba->setOpacity(timelineBlendByte(timelineByte(m_opacity), timelineByte(to->m_opacity), t));
}

// ---- tint

ActionTintFrame* ActionTintFrame::create() { return autoreleasedIf(new ActionTintFrame(), true); }

CCFiniteTimeAction* ActionTintFrame::getAction(float duration) const {
    return CCTintTo::create(clampDuration(duration), m_color.r, m_color.g, m_color.b);
}

void ActionTintFrame::applyTo(CCNode* target) const {
    if (CCRGBAProtocol* rgba = CCRGBAProtocol::of(target)) rgba->setColor(m_color);
}

void ActionTintFrame::applyBetween(CCNode* target, const ActionFrame* next, float t) const {
    const ActionTintFrame* to = dynamic_cast<const ActionTintFrame*>(next);
    CCRGBAProtocol* rgba = CCRGBAProtocol::of(target);
    if (!rgba) return;
    if (!to || t <= 0) return applyTo(target);
    // Channels blend independently: white to (255, 0, 0) at t = 0.5 gives (255, 127, 127).
    rgba->setColor(ccc3(timelineBlendByte(m_color.r, to->m_color.r, t), timelineBlendByte(m_color.g, to->m_color.g, t),
                        timelineBlendByte(m_color.b, to->m_color.b, t)));
}

}  // namespace engine
