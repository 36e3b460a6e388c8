#pragma once
// Boxed double for containers and script events.
#include "engine/base/CCBoxedValue.h"

namespace engine {

class CCDouble : public CCBoxedValue<double, CCDouble> {
public:
    using CCBoxedValue::CCBoxedValue;
};

}  // namespace engine
