#pragma once
// Boxed float for containers and script events.
#include "engine/base/CCBoxedValue.h"

namespace engine {

class CCFloat : public CCBoxedValue<float, CCFloat> {
public:
    using CCBoxedValue::CCBoxedValue;
};

}  // namespace engine
