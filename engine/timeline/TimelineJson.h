#pragma once
// Type-checked reads of the timeline's JSON elements: a member of the wrong
// type counts as missing, so the caller's default holds.
#include <rapidjson/document.h>

#include <cmath>
#include <limits>
#include <string>

namespace engine {
namespace timeline_json {

inline const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return nullptr;
    rapidjson::Value::ConstMemberIterator it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

inline bool readNumber(const rapidjson::Value& object, const char* key, double& out) {
    const rapidjson::Value* v = member(object, key);
    if (!v || !v->IsNumber()) return false;
    double d = v->GetDouble();
    if (!std::isfinite(d)) return false;
    out = d;
    return true;
}

inline float readFloat(const rapidjson::Value& object, const char* key, float fallback) {
    double d = 0;
    if (!readNumber(object, key, d)) return fallback;
    const double limit = std::numeric_limits<float>::max();
    if (d > limit) d = limit;
    if (d < -limit) d = -limit;
    return static_cast<float>(d);
}

// Numbers are truncated and saturated to the int range.
inline int readInt(const rapidjson::Value& object, const char* key, int fallback) {
    double d = 0;
    if (!readNumber(object, key, d)) return fallback;
    if (d >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

inline bool readBool(const rapidjson::Value& object, const char* key, bool fallback) {
    const rapidjson::Value* v = member(object, key);
    return v && v->IsBool() ? v->GetBool() : fallback;
}

inline std::string readString(const rapidjson::Value& object, const char* key, const std::string& fallback) {
    const rapidjson::Value* v = member(object, key);
    return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : fallback;
}

// The array under key, or null when missing or not an array.
inline const rapidjson::Value* readArray(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* v = member(object, key);
    return v && v->IsArray() ? v : nullptr;
}

}  // namespace timeline_json
}  // namespace engine
