#pragma once
// Key frames of a timeline node: one property of one widget at one frame
// index. The kinds are move (position), scale (x and y), rotation (angle in
// degrees), fade (opacity) and tint (RGB colour); between two key frames of
// a kind the property changes linearly.
//
// A key frame knows three things about itself:
//   - getAction(duration): the action that brings the target from wherever
//     it is to this frame's value over `duration` seconds (a move-to,
//     scale-to, rotate-to, fade-to or tint-to; autoreleased). Durations below
//     zero or not finite count as 0: such a step completes at once.
//   - its kind (getFrameType) and value (the typed getters), so that other
//     code can build its own actions from it (the reset actions of the ui
//     core do);
//   - applyTo / applyBetween: the value (or the linear blend towards the next
//     frame of the kind) set on a node at once.
// The base frame (ActionFrame::create) has no kind and provides no action.
// Targets without an opacity or colour are left alone by fade and tint.
#include <cstdint>

#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"
#include "engine/base/ccTypes.h"

namespace engine {

class CCFiniteTimeAction;
class CCNode;

enum FrameType {
    kKeyframeMove = 0,
    kKeyframeScale,
    kKeyframeRotate,
    kKeyframeTint,
    kKeyframeFade,
    kKeyframeMax,
};

class ActionFrame : public CCObject {
public:
    // A base frame (no kind: getFrameType() == kKeyframeMax).
    static ActionFrame* create();

    int getFrameIndex() const { return m_frameIndex; }
    void setFrameIndex(int index) { m_frameIndex = index; }
    int getFrameType() const { return m_frameType; }

    // Autoreleased, or null for the base frame.
    virtual CCFiniteTimeAction* getAction(float duration) const;
    virtual void applyTo(CCNode* target) const { (void)target; }
    // t in 0 ... 1 towards `next` (a frame of the same kind; otherwise this
    // frame's value is applied).
    virtual void applyBetween(CCNode* target, const ActionFrame* next, float t) const {
        (void)next;
        (void)t;
        applyTo(target);
    }

    // The duration rule of every key-frame step: finite and ≥ 0, else 0.
    static float clampDuration(float seconds);

protected:
    explicit ActionFrame(int frameType) : m_frameType(frameType) {}

private:
    int m_frameIndex = 0;
    int m_frameType;
};

class ActionMoveFrame : public ActionFrame {
public:
    static ActionMoveFrame* create();
    void setPosition(const CCPoint& position) { m_position = position; }
    const CCPoint& getPosition() const { return m_position; }
    CCFiniteTimeAction* getAction(float duration) const override;
    void applyTo(CCNode* target) const override;
    void applyBetween(CCNode* target, const ActionFrame* next, float t) const override;

private:
    ActionMoveFrame() : ActionFrame(kKeyframeMove) {}
    CCPoint m_position;
};

class ActionScaleFrame : public ActionFrame {
public:
    static ActionScaleFrame* create();
    void setScaleX(float scale) { m_scaleX = scale; }
    void setScaleY(float scale) { m_scaleY = scale; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    CCFiniteTimeAction* getAction(float duration) const override;
    void applyTo(CCNode* target) const override;
    void applyBetween(CCNode* target, const ActionFrame* next, float t) const override;

private:
    ActionScaleFrame() : ActionFrame(kKeyframeScale) {}
    float m_scaleX = 1;
    float m_scaleY = 1;
};

class ActionRotationFrame : public ActionFrame {
public:
    static ActionRotationFrame* create();
    void setRotation(float degrees) { m_rotation = degrees; }
    float getRotation() const { return m_rotation; }
    CCFiniteTimeAction* getAction(float duration) const override;
    void applyTo(CCNode* target) const override;
    void applyBetween(CCNode* target, const ActionFrame* next, float t) const override;

private:
    ActionRotationFrame() : ActionFrame(kKeyframeRotate) {}
    float m_rotation = 0;
};

class ActionFadeFrame : public ActionFrame {
public:
    static ActionFadeFrame* create();
    // 0 ... 255 (values outside are clamped).
    void setOpacity(int opacity);
    int getOpacity() const { return m_opacity; }
    CCFiniteTimeAction* getAction(float duration) const override;
    void applyTo(CCNode* target) const override;
    void applyBetween(CCNode* target, const ActionFrame* next, float t) const override;

private:
    ActionFadeFrame() : ActionFrame(kKeyframeFade) {}
    int m_opacity = 255;
};

class ActionTintFrame : public ActionFrame {
public:
    static ActionTintFrame* create();
    void setColor(const ccColor3B& color) { m_color = color; }
    const ccColor3B& getColor() const { return m_color; }
    CCFiniteTimeAction* getAction(float duration) const override;
    void applyTo(CCNode* target) const override;
    void applyBetween(CCNode* target, const ActionFrame* next, float t) const override;

private:
    ActionTintFrame() : ActionFrame(kKeyframeTint) {}
    ccColor3B m_color = {255, 255, 255};
};

}  // namespace engine
