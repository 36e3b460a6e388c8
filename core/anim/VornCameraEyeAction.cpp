/*
 * Blends a camera's eye position between two points: creation fixes only the end, startWithTarget
 * samples the beginning, and update writes the position for each progress value.
 */
#include "core/anim/VornCameraEyeAction.h"

#include "engine/scene/CCCamera.h"
#include "engine/scene/CCNode.h"

VornCameraEyeAction* VornCameraEyeAction::create(float duration, float x, float y, float z) {
    engine::ccVertex3F eye;
    eye.x = x;
    eye.y = y;
    eye.z = z;
    VornCameraEyeAction* action = new VornCameraEyeAction();
    return engine::autoreleasedIf(action, action->initWithDuration(duration, eye));
}

bool VornCameraEyeAction::initWithDuration(float duration, const engine::ccVertex3F& eye) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    m_eyeEnd = eye;
    return true;
}

void VornCameraEyeAction::startWithTarget(engine::CCNode* target) {
    CCActionInterval::startWithTarget(target);
    // Sampled here, not at creation, so a rerun sets off from the eye's current position.
    if (target) m_eyeStart = target->getCamera()->getEye();
}

void VornCameraEyeAction::update(float t) {
    if (!m_target) return;
    // On one axis from 0 to 10, t = 0.25 gives 2.5 and t = 1.2 overshoots to 12.
    m_target->getCamera()->setEyeXYZ(clamp(m_eyeStart.x, m_eyeEnd.x, t), clamp(m_eyeStart.y, m_eyeEnd.y, t),
                                     clamp(m_eyeStart.z, m_eyeEnd.z, t));
}

engine::CCObject* VornCameraEyeAction::copy() const {
    VornCameraEyeAction* action = new VornCameraEyeAction();
    // The start point is left out because startWithTarget reads it anew.
    action->initWithDuration(m_duration, m_eyeEnd);
    return action;
}
