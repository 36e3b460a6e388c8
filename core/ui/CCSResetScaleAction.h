#pragma once
// Sets the target's scale x, then its scale y.
#include "core/ui/CCSResetAction.h"

class CCSResetScaleAction : public CCSResetAction {
public:
    static CCSResetScaleAction* create(float scaleX, float scaleY);
    void execute() override;
    engine::CCObject* copy() const override;

private:
    float m_scaleX = 1;
    float m_scaleY = 1;
};
