/*
 * Implements the reset actions and the choice between them. createForFrame reads the type of a key
 * frame and copies its value into the matching action; when that action runs, update calls
 * execute, which writes the value to the target. The create functions give autoreleased actions,
 * while copy gives a new one that the caller owns. A copy carries the value but not the target.
 */
#include "core/ui/CCSResetAction.h"
#include "core/ui/CCSResetFadeAction.h"
#include "core/ui/CCSResetMoveAction.h"
#include "core/ui/CCSResetRotationAction.h"
#include "core/ui/CCSResetScaleAction.h"
#include "core/ui/CCSResetTintAction.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCRGBAProtocol.h"
#include "engine/timeline/ActionFrame.h"

using namespace engine;

CCSResetAction* CCSResetAction::create() { return autoreleasedIf(new CCSResetAction(), true); }

// The time is ignored: the value is written whole on each call, with no steps between.
void CCSResetAction::update(float t) {
    (void)t;
    execute();
}

// Returned without autorelease, unlike create: the caller holds the one reference and must release
// it.
CCObject* CCSResetAction::copy() const { return new CCSResetAction(); }

CCSResetAction* CCSResetAction::createForFrame(const ActionFrame* frame) {
    if (!frame) return nullptr;
    // The casts below are unchecked, so the type a frame reports must match its class. A new frame
    // kind needs its own case, or it gets null like the base frame; callers must be ready for
    // null.
    switch (frame->getFrameType()) {
        case kKeyframeMove:
            return CCSResetMoveAction::create(static_cast<const ActionMoveFrame*>(frame)->getPosition());
        case kKeyframeScale: {
            const ActionScaleFrame* scale = static_cast<const ActionScaleFrame*>(frame);
            return CCSResetScaleAction::create(scale->getScaleX(), scale->getScaleY());
        }
        case kKeyframeRotate:
            return CCSResetRotationAction::create(static_cast<const ActionRotationFrame*>(frame)->getRotation());
        case kKeyframeFade:
            return CCSResetFadeAction::create(static_cast<const ActionFadeFrame*>(frame)->getOpacity());
        case kKeyframeTint:
            return CCSResetTintAction::create(static_cast<const ActionTintFrame*>(frame)->getColor());
        default:
            return nullptr;
    }
}

// ---- move

CCSResetMoveAction* CCSResetMoveAction::create(const CCPoint& position) {
    CCSResetMoveAction* action = new CCSResetMoveAction();
    action->m_position = position;
    return autoreleasedIf(action, true);
}

void CCSResetMoveAction::execute() {
    // The position replaces the old one rather than adding to it, so running the action twice
    // gives the same place.
    if (m_target) m_target->setPosition(m_position);
}

CCObject* CCSResetMoveAction::copy() const {
    CCSResetMoveAction* action = new CCSResetMoveAction();
    action->m_position = m_position;
    return action;
}

// ---- scale

CCSResetScaleAction* CCSResetScaleAction::create(float scaleX, float scaleY) {
    CCSResetScaleAction* action = new CCSResetScaleAction();
    action->m_scaleX = scaleX;
    action->m_scaleY = scaleY;
    return autoreleasedIf(action, true);
}

void CCSResetScaleAction::execute() {
    if (!m_target) return;
    // Both axes are written separately, so a frame with scale 2 by 0.5 keeps its uneven shape.
    m_target->setScaleX(m_scaleX);
    m_target->setScaleY(m_scaleY);
}

CCObject* CCSResetScaleAction::copy() const {
    CCSResetScaleAction* action = new CCSResetScaleAction();
    action->m_scaleX = m_scaleX;
    action->m_scaleY = m_scaleY;
    return action;
}

// ---- rotation

CCSResetRotationAction* CCSResetRotationAction::create(float degrees) {
    CCSResetRotationAction* action = new CCSResetRotationAction();
    action->m_rotation = degrees;
    return autoreleasedIf(action, true);
}

void CCSResetRotationAction::execute() {
    if (m_target) m_target->setRotation(m_rotation);
}

CCObject* CCSResetRotationAction::copy() const {
    CCSResetRotationAction* action = new CCSResetRotationAction();
    action->m_rotation = m_rotation;
    return action;
}

// ---- fade

CCSResetFadeAction* CCSResetFadeAction::create(int opacity) {
    CCSResetFadeAction* action = new CCSResetFadeAction();
    action->m_opacity = opacity;
    return autoreleasedIf(action, true);
}

void CCSResetFadeAction::execute() {
    // The cast keeps the low byte: 255 stays 255, but 300 becomes 44 (300 − 256). Values are
    // expected in 0 to 255.
    if (CCRGBAProtocol* rgba = CCRGBAProtocol::of(m_target)) rgba->setOpacity(static_cast<uint8_t>(m_opacity));
}

CCObject* CCSResetFadeAction::copy() const {
    CCSResetFadeAction* action = new CCSResetFadeAction();
    action->m_opacity = m_opacity;
    return action;
}

// ---- tint

CCSResetTintAction* CCSResetTintAction::create(const ccColor3B& color) {
    CCSResetTintAction* action = new CCSResetTintAction();
    action->m_color = color;
    return autoreleasedIf(action, true);
}

void CCSResetTintAction::execute() {
    // The colour goes through the protocol, not the node, since a plain node has no colour to set.
    if (CCRGBAProtocol* rgba = CCRGBAProtocol::of(m_target)) rgba->setColor(m_color);
}

CCObject* CCSResetTintAction::copy() const {
    CCSResetTintAction* action = new CCSResetTintAction();
    action->m_color = m_color;
    return action;
}
