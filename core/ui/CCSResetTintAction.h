#pragma once
// Sets the target's colour; targets without a colour are left alone.
#include "core/ui/CCSResetAction.h"
#include "engine/base/ccTypes.h"

class CCSResetTintAction : public CCSResetAction {
public:
    static CCSResetTintAction* create(const engine::ccColor3B& color);
    void execute() override;
    engine::CCObject* copy() const override;

private:
    engine::ccColor3B m_color;
};
