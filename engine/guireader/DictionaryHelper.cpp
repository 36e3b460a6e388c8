#include "engine/guireader/DictionaryHelper.h"

#include <climits>
#include <cstring>

#include <rapidjson/document.h>

namespace engine {

namespace {
DictionaryHelper* g_dictionaryHelper = nullptr;
}  // namespace

DictionaryHelper* DictionaryHelper::shareHelper() {
    if (!g_dictionaryHelper) g_dictionaryHelper = new DictionaryHelper();
    return g_dictionaryHelper;
}

void DictionaryHelper::purgeDictionaryHelper() {
    delete g_dictionaryHelper;
    g_dictionaryHelper = nullptr;
}

const rapidjson::Value& DictionaryHelper::emptyObject() {
    static const rapidjson::Value kEmpty(rapidjson::kObjectType);
    return kEmpty;
}

int DictionaryHelper::intOfValue(const rapidjson::Value& v, int def) {
    if (v.IsInt()) return v.GetInt();
    if (!v.IsNumber()) return def;
    double d = v.GetDouble();
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);
}

float DictionaryHelper::floatOfValue(const rapidjson::Value& v, float def) {
    if (!v.IsNumber()) return def;
    return static_cast<float>(v.GetDouble());
}

const rapidjson::Value* DictionaryHelper::getValue_json(const rapidjson::Value& root, const char* key) const {
    if (!key || !root.IsObject()) return nullptr;
    // The first member of that name, as FindMember finds it, without its
    // per-member call: length and first byte first, then the rest.
    const size_t length = std::strlen(key);
    for (rapidjson::Value::ConstMemberIterator it = root.MemberBegin(), end = root.MemberEnd(); it != end; ++it) {
        const rapidjson::Value& name = it->name;
        if (name.GetStringLength() != length) continue;
        const char* text = name.GetString();
        if (length == 0 || (text[0] == key[0] && std::memcmp(text + 1, key + 1, length - 1) == 0)) return &it->value;
    }
    return nullptr;
}

bool DictionaryHelper::checkObjectExist_json(const rapidjson::Value& root, const char* key) const {
    return getValue_json(root, key) != nullptr;
}

const char* DictionaryHelper::getStringValue_json(const rapidjson::Value& root, const char* key,
                                                  const char* def) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsString() ? v->GetString() : def;
}

int DictionaryHelper::getIntValue_json(const rapidjson::Value& root, const char* key, int def) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v ? intOfValue(*v, def) : def;
}

float DictionaryHelper::getFloatValue_json(const rapidjson::Value& root, const char* key, float def) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v ? floatOfValue(*v, def) : def;
}

bool DictionaryHelper::getBooleanValue_json(const rapidjson::Value& root, const char* key, bool def) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsBool() ? v->GetBool() : def;
}

bool DictionaryHelper::isString_json(const rapidjson::Value& root, const char* key) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsString();
}

bool DictionaryHelper::isNumber_json(const rapidjson::Value& root, const char* key) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsNumber();
}

bool DictionaryHelper::isBoolean_json(const rapidjson::Value& root, const char* key) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsBool();
}

const rapidjson::Value& DictionaryHelper::getSubDictionary_json(const rapidjson::Value& root, const char* key) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsObject() ? *v : emptyObject();
}

int DictionaryHelper::getArrayCount_json(const rapidjson::Value& root, const char* key) const {
    const rapidjson::Value* v = getValue_json(root, key);
    if (!v || !v->IsArray()) return 0;
    rapidjson::SizeType n = v->Size();
    return n > static_cast<rapidjson::SizeType>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

const rapidjson::Value* DictionaryHelper::getArrayElement_json(const rapidjson::Value& root, const char* key,
                                                               int index) const {
    const rapidjson::Value* v = getValue_json(root, key);
    if (!v || !v->IsArray() || index < 0 || static_cast<rapidjson::SizeType>(index) >= v->Size()) return nullptr;
    return &(*v)[static_cast<rapidjson::SizeType>(index)];
}

const rapidjson::Value& DictionaryHelper::getDictionaryFromArray_json(const rapidjson::Value& root, const char* key,
                                                                      int index) const {
    const rapidjson::Value* e = getArrayElement_json(root, key, index);
    return e && e->IsObject() ? *e : emptyObject();
}

const char* DictionaryHelper::getStringValueFromArray_json(const rapidjson::Value& root, const char* key, int index,
                                                           const char* def) const {
    const rapidjson::Value* e = getArrayElement_json(root, key, index);
    return e && e->IsString() ? e->GetString() : def;
}

}  // namespace engine
