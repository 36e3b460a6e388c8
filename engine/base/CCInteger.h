#pragma once
// Boxed int for containers and script events.
#include "engine/base/CCBoxedValue.h"

namespace engine {

class CCInteger : public CCBoxedValue<int, CCInteger> {
public:
    using CCBoxedValue::CCBoxedValue;
};

}  // namespace engine
