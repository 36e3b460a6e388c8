#pragma once
// Sets the target's opacity (the integer is used as one byte); targets
// without an opacity are left alone.
#include "core/ui/CCSResetAction.h"

class CCSResetFadeAction : public CCSResetAction {
public:
    static CCSResetFadeAction* create(int opacity);
    void execute() override;
    engine::CCObject* copy() const override;

private:
    int m_opacity = 255;
};
