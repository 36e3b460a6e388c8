#pragma once
// The event that accompanies touch callbacks. It carries nothing but lets
// delegates tell one dispatch from another (a new event per dispatch).
#include "engine/base/CCObject.h"

namespace engine {

class CCEvent : public CCObject {
public:
    CCEvent() = default;
    static CCEvent* create() { return static_cast<CCEvent*>((new CCEvent())->autorelease()); }
};

}  // namespace engine
