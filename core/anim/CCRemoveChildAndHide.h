#pragma once
// An instant action: when it runs, the target removes all its children with
// clean-up and becomes invisible. The reverse is a copy.
#include "engine/actions/CCActionInstant.h"

class CCRemoveChildAndHide : public engine::CCActionInstant {
public:
    static CCRemoveChildAndHide* create();
    void update(float t) override;
    engine::CCObject* copy() const override;
};
