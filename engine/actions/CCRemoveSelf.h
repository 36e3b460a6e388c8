#pragma once
// Removes the target from its parent (with clean-up by default, which stops
// the target's actions, this one included). The action manager keeps the
// target alive to the end of the step. The reverse is a copy.
#include "engine/actions/CCActionInstant.h"

namespace engine {

class CCRemoveSelf : public CCActionInstant {
public:
    static CCRemoveSelf* create(bool cleanup = true);
    void update(float t) override;
    CCObject* copy() const override;
    bool isCleanup() const { return m_cleanup; }

private:
    bool m_cleanup = true;
};

}  // namespace engine
