/*
 * Keeps one angle and sets it outright, so repeated runs do not add up.
 */
#pragma once
// Sets the target's rotation (degrees).
#include "core/ui/CCSResetAction.h"

class CCSResetRotationAction : public CCSResetAction {
public:
    static CCSResetRotationAction* create(float degrees);
    void execute() override;
    engine::CCObject* copy() const override;

private:
    float m_rotation = 0;
};
