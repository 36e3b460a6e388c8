#pragma once
// An instant action, for the end of sequences: when it runs, the target
// removes itself from its parent with clean-up. The reverse is a copy.
#include "engine/actions/CCActionInstant.h"

class CCRemove : public engine::CCActionInstant {
public:
    static CCRemove* create();
    void update(float t) override;
    engine::CCObject* copy() const override;
};
