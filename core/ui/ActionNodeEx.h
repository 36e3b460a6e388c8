#pragma once
// The ui core's timeline node: its action starts every kind with that
// kind's reset action (the first key frame's value, at once), so a replay
// always starts from the first frame; each later key frame follows with its
// action over (its index − the previous frame's index) × unit time (a
// negative difference counts as 0). Nothing without a target widget.
#include "engine/timeline/ActionNode.h"

class ActionNodeEx : public engine::ActionNode {
public:
    static ActionNodeEx* create();
    engine::CCSpawn* refreshActionProperty() override;
};
