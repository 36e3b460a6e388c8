/*
 * Keeps the position given at creation, hands it on to copies and writes it to the target on each
 * run.
 */
#pragma once
// Sets the target's position.
#include "core/ui/CCSResetAction.h"
#include "engine/base/CCGeometry.h"

class CCSResetMoveAction : public CCSResetAction {
public:
    static CCSResetMoveAction* create(const engine::CCPoint& position);
    void execute() override;
    engine::CCObject* copy() const override;
    const engine::CCPoint& getPosition() const { return m_position; }

private:
    engine::CCPoint m_position;
};
