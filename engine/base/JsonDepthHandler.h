#pragma once
// A RapidJSON reader handler that builds a document while refusing the
// nesting level past a bound: the parse then stops with
// kParseErrorTermination and `tooDeep` tells why. A reader that stores
// member names differently derives and hides Key (the reader calls the
// handler type it is given).
#include <cstdint>

#include <rapidjson/document.h>

namespace engine {

struct JsonDepthHandler {
    JsonDepthHandler(rapidjson::Document& document, int maxDepth) : doc(document), limit(maxDepth) {}

    rapidjson::Document& doc;
    int limit;
    int depth = 0;
    bool tooDeep = false;

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned u) { return doc.Uint(u); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t u) { return doc.Uint64(u); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
    bool StartObject() { return enterLevel() && doc.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        --depth;
        return doc.EndObject(n);
    }
    bool StartArray() { return enterLevel() && doc.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --depth;
        return doc.EndArray(n);
    }
    bool enterLevel() {
        if (++depth <= limit) return true;
        tooDeep = true;
        return false;
    }
};

}  // namespace engine
