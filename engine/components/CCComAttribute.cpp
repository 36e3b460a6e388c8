/*
 * Stores each attribute as a tagged value in a map and converts it on reading, so a key may be
 * written as one type and read as another. Integers and floats share one double through setNumber;
 * flags and texts have their own fields, and kind says which one counts. The getters look a key up
 * with find and return their default when it gives null.
 */
#include "engine/components/CCComAttribute.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/components/ComponentJson.h"

namespace engine {

CCComAttribute* CCComAttribute::create() {
    CCComAttribute* c = new CCComAttribute();
    return autoreleasedIf(c, c->init());
}

void CCComAttribute::setNumber(const char* key, double value) {
    Value v;
    v.number = value;
    // A null key is stored under the empty string, and find maps null the same way. Assigning a
    // whole Value also replaces the kind, so nothing of an earlier text or flag remains.
    m_values[key ? key : ""] = v;
}

void CCComAttribute::setInt(const char* key, int value) { setNumber(key, value); }

void CCComAttribute::setFloat(const char* key, float value) { setNumber(key, value); }

void CCComAttribute::setBool(const char* key, bool value) {
    Value v;
    v.kind = Value::kBool;
    v.flag = value;
    m_values[key ? key : ""] = v;
}

void CCComAttribute::setString(const char* key, const char* value) {
    Value v;
    v.kind = Value::kText;
    v.text = value ? value : "";
    m_values[key ? key : ""] = v;
}

const CCComAttribute::Value* CCComAttribute::find(const char* key) const {
    auto it = m_values.find(key ? key : "");
    return it == m_values.end() ? nullptr : &it->second;
}

bool CCComAttribute::hasKey(const char* key) const { return find(key) != nullptr; }

float CCComAttribute::getFloat(const char* key, float def) const {
    const Value* v = find(key);
    if (!v) return def;
    if (v->kind == Value::kBool) return v->flag ? 1.0f : 0.0f;
    // strtod stops at the first character that does not fit: "12abc" gives 12, and "abc" gives 0
    // rather than def, because the key exists.
    if (v->kind == Value::kText) return static_cast<float>(std::strtod(v->text.c_str(), nullptr));
    return static_cast<float>(v->number);
}

int CCComAttribute::getInt(const char* key, int def) const {
    const Value* v = find(key);
    if (!v) return def;
    double d = v->kind == Value::kNumber ? v->number : getFloat(key, 0);
    // The range is checked before the cast, because converting an out-of-range double to int is
    // undefined. NaN and infinities give 0, 3e9 gives 2147483647, and -3.9 is cut to -3.
    if (!std::isfinite(d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(d);
}

bool CCComAttribute::getBool(const char* key, bool def) const {
    const Value* v = find(key);
    if (!v) return def;
    if (v->kind == Value::kBool) return v->flag;
    if (v->kind == Value::kText) return v->text == "true" || v->text == "1";
    return v->number != 0;
}

std::string CCComAttribute::getString(const char* key, const char* def) const {
    const Value* v = find(key);
    if (!v) return def ? def : "";
    if (v->kind == Value::kText) return v->text;
    if (v->kind == Value::kBool) return v->flag ? "true" : "false";
    char buffer[64];
    // 17 significant digits are enough to read the same double back: 5 prints as 5, but 0.1 prints
    // as 0.10000000000000001.
    snprintf(buffer, sizeof buffer, "%.17g", v->number);
    return buffer;
}

bool CCComAttribute::serialize(void* data) {
    const rapidjson::Value* element = static_cast<const rapidjson::Value*>(data);
    std::string className, name;
    if (!element || !element->IsObject() || !component_json::text(element, "classname", &className)) return false;
    setName(component_json::text(element, "name", &name) ? name.c_str() : className.c_str());
    const rapidjson::Value* values = component_json::member(element, "attributes");
    if (!values || !values->IsObject()) return true;
    for (auto it = values->MemberBegin(); it != values->MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        const rapidjson::Value& v = it->value;
        // Nulls, arrays and objects match no branch and are skipped. Keys set earlier stay unless
        // the element names them again.
        if (v.IsBool()) setBool(key.c_str(), v.GetBool());
        else if (v.IsNumber()) setNumber(key.c_str(), v.GetDouble());
        else if (v.IsString()) setString(key.c_str(), std::string(v.GetString(), v.GetStringLength()).c_str());
    }
    return true;
}

}  // namespace engine
