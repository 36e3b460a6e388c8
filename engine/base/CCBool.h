#pragma once
// Boxed bool for containers and script events.
#include "engine/base/CCBoxedValue.h"

namespace engine {

class CCBool : public CCBoxedValue<bool, CCBool> {
public:
    using CCBoxedValue::CCBoxedValue;
};

}  // namespace engine
