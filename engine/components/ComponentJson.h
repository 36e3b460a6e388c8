#pragma once
// Typed reads of a component's scene-file element (a RapidJSON object);
// shared by the component kinds of this folder. Wrong types read as absent.
#include <rapidjson/document.h>

#include <string>

namespace engine {
namespace component_json {

inline const rapidjson::Value* member(const rapidjson::Value* v, const char* key) {
    if (!v || !v->IsObject()) return nullptr;
    auto it = v->FindMember(key);
    return it == v->MemberEnd() ? nullptr : &it->value;
}

inline bool text(const rapidjson::Value* v, const char* key, std::string* out) {
    const rapidjson::Value* m = member(v, key);
    if (!m || !m->IsString()) return false;
    out->assign(m->GetString(), m->GetStringLength());
    return true;
}

inline bool number(const rapidjson::Value* v, const char* key, double* out) {
    const rapidjson::Value* m = member(v, key);
    if (!m || !m->IsNumber()) return false;
    *out = m->GetDouble();
    return true;
}

inline bool flag(const rapidjson::Value* v, const char* key, bool* out) {
    const rapidjson::Value* m = member(v, key);
    if (!m) return false;
    if (m->IsBool()) *out = m->GetBool();
    else if (m->IsInt()) *out = m->GetInt() != 0;
    else return false;
    return true;
}

}  // namespace component_json
}  // namespace engine
