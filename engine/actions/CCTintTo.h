#pragma once
// Tints the target from its colour at the start to a colour, channel by
// channel (truncated). Targets without a colour are left alone. No reverse.
#include "engine/actions/CCActionInterval.h"
#include "engine/base/ccTypes.h"

namespace engine {

class CCTintTo : public CCActionInterval {
public:
    static CCTintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);
    bool initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCObject* copy() const override;

private:
    ccColor3B m_to;
    ccColor3B m_from;
};

}  // namespace engine
