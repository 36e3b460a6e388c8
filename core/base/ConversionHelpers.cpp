#include "core/base/ConversionHelpers.h"

#include <cstdint>
#include <cstdlib>

#include "engine/base/CCString.h"

int CCStringToInt(const engine::CCString* string) {
    if (!string) return 0;
    // strtol's reading, done in 64 bits and clamped: long is 64 bits here and
    // 32 on the device, so strtol alone would answer differently on the two.
    // Text beyond 64 bits saturates, and the clamp keeps it at the limits.
    const char* text = string->getCString();
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (end == text) return 0;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

int CCObjectToInt(const engine::CCObject* object) {
    return CCStringToInt(dynamic_cast<const engine::CCString*>(object));
}
