#pragma once
// LuaCallFuncInterval: an interval action that hands its progress to a
// script function. Script-visible in LuaProxy with the base CCActionInterval:
//     LuaCallFuncInterval:create(duration, function(t, target) ... end)
// Each step calls the function (pattern A) with the progress t (0 on the
// first step, exactly 1 on the last, as every interval action reports it)
// and the target node ("CCNode"). The action owns the handler and releases
// it when it is destroyed; a copy references the same function anew.
// Main thread only.
#include "engine/actions/CCActionInterval.h"

class LuaCallFuncInterval : public engine::CCActionInterval {
public:
    // Autoreleased; null (the handler released) for a negative duration.
    static LuaCallFuncInterval* create(float duration, int handler);
    ~LuaCallFuncInterval() override;

    bool initWithDuration(float duration, int handler);
    void update(float t) override;
    engine::CCObject* copy() const override;

    int getHandler() const { return m_handler; }

private:
    int m_handler = 0;
};
