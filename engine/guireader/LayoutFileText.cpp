#include "engine/guireader/LayoutFileText.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "engine/platform/CCXXTEA.h"

namespace engine {

bool decryptLayoutData(const std::string& data, const char* key, std::string* text, std::string* reason) {
    text->clear();
    if (data.empty()) {
        *reason = "empty file";
        return false;
    }
    if (data.size() > kLayoutMaxFileBytes) {
        *reason = "file larger than " + std::to_string(kLayoutMaxFileBytes) + " bytes";
        return false;
    }
    if (data[0] == '\0') {
        *reason = "no text (first byte 0)";
        return false;
    }
    if (data.size() < 8 || data.size() % 4 != 0) {
        *reason = "encrypted data of " + std::to_string(data.size()) + " bytes is not a whole number of words (at least two)";
        return false;
    }
    if (!xxteaDecrypt(reinterpret_cast<const unsigned char*>(data.data()), data.size(), key, text)) {
        *reason = "decryption failed (wrong key or damaged data)";
        return false;
    }
    if (text->empty()) {
        *reason = "no text after decryption";
        return false;
    }
    return true;
}

int layoutJsonDepth(const char* text, size_t length, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

bool parseLayoutJson(const char* text, size_t length, rapidjson::Document* doc, std::string* reason) {
    if (!text || length == 0) {
        *reason = "empty text";
        return false;
    }
    if (length > kLayoutMaxFileBytes) {
        *reason = "text larger than " + std::to_string(kLayoutMaxFileBytes) + " bytes";
        return false;
    }
    if (layoutJsonDepth(text, length, kLayoutMaxJsonDepth) > kLayoutMaxJsonDepth) {
        *reason = "nesting deeper than " + std::to_string(kLayoutMaxJsonDepth) + " levels";
        return false;
    }
    doc->Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text, length);
    if (doc->HasParseError()) {
        *reason = std::string("not valid JSON (") + rapidjson::GetParseError_En(doc->GetParseError()) + " at offset " +
                  std::to_string(doc->GetErrorOffset()) + ")";
        return false;
    }
    if (!doc->IsObject()) {
        *reason = "the top level is not a JSON object";
        return false;
    }
    return true;
}

int layoutVersionFromText(const char* text) {
    if (!text) return 0;
    static const int kWeights[4] = {1000, 100, 10, 1};
    int parts[4] = {0, 0, 0, 0};
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        int value = 0;
        while (*p >= '0' && *p <= '9') {
            if (value < 9999) value = value * 10 + (*p - '0');
            if (value > 9999) value = 9999;
            ++p;
        }
        parts[i] = value;
        while (*p && *p != '.') ++p;  // the rest of this part
        if (*p != '.') break;          // no further part: the rest count as 0
        ++p;
    }
    int result = 0;
    for (int i = 0; i < 4; ++i) result += parts[i] * kWeights[i];
    return result;
}

int layoutVersionOf(const rapidjson::Value& document) {
    if (!document.IsObject()) return -1;
    rapidjson::Value::ConstMemberIterator it = document.FindMember("version");
    if (it == document.MemberEnd() || !it->value.IsString()) return -1;
    return layoutVersionFromText(it->value.GetString());
}

}  // namespace engine
