#include "engine/guireader/LayoutFileText.h"

#include <cstdint>
#include <cstring>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "engine/base/JsonDepthHandler.h"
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

namespace {

// Byte classes for the layout text scan.
enum LayoutScanClass : unsigned char { kScanPlain, kScanQuote, kScanEscape, kScanOpen, kScanClose, kScanHigh };

struct LayoutScanTable {
    unsigned char cls[256];
    LayoutScanTable() {
        for (int i = 0; i < 256; ++i) cls[i] = i >= 0x80 ? kScanHigh : kScanPlain;
        cls[static_cast<unsigned char>('"')] = kScanQuote;
        cls[static_cast<unsigned char>('\\')] = kScanEscape;
        cls[static_cast<unsigned char>('[')] = cls[static_cast<unsigned char>('{')] = kScanOpen;
        cls[static_cast<unsigned char>(']')] = cls[static_cast<unsigned char>('}')] = kScanClose;
    }
};

// The bytes from one position on, for the JSON library's UTF-8 check (0
// past the end, as the parser's own input gives).
struct LayoutScanInput {
    typedef char Ch;
    const char* p;
    const char* end;
    char Take() { return p < end ? *p++ : '\0'; }
};
struct LayoutScanSink {
    typedef char Ch;
    void Put(char) {}
};

struct LayoutScanResult {
    int deepest = 0;
    bool badEncoding = false;  // a string holds bytes that are not UTF-8
};

// One pass over the text: the deepest nesting of arrays and objects (strings
// skipped; counting stops once it passes limit) and whether any string holds
// malformed UTF-8 (the JSON library's own check, byte sequence by sequence).
LayoutScanResult layoutTextScan(const char* text, size_t length, int limit) {
    static const LayoutScanTable table;
    LayoutScanResult result;
    int depth = 0;
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        unsigned char c = table.cls[static_cast<unsigned char>(*p++)];
        if (c == kScanQuote) {
            // Inside a string up to its closing quote.
            while (p < end) {
                unsigned char k = table.cls[static_cast<unsigned char>(*p)];
                if (k == kScanQuote) {
                    ++p;
                    break;
                }
                if (k == kScanEscape) {
                    p = end - p > 2 ? p + 2 : end;
                } else if (k == kScanHigh) {
                    LayoutScanInput in{p, end};
                    LayoutScanSink out;
                    if (!result.badEncoding && !rapidjson::UTF8<char>::Validate(in, out)) result.badEncoding = true;
                    p = in.p > p ? in.p : p + 1;
                } else {
                    ++p;
                }
            }
        } else if (c == kScanOpen) {
            if (++depth > result.deepest) result.deepest = depth;
            if (result.deepest > limit) return result;
        } else if (c == kScanClose) {
            --depth;
        }
    }
    return result;
}

}  // namespace

size_t layoutDocumentChunkBytes(size_t textLength) {
    // Members take 32 bytes (name and value) for some 12 bytes of text each.
    const size_t kLeast = 64u * 1024u;
    size_t bytes = textLength / 2 * 5;
    return bytes < kLeast ? kLeast : bytes;
}

int layoutJsonDepth(const char* text, size_t length, int limit) { return layoutTextScan(text, length, limit).deepest; }

bool parseLayoutJson(const char* text, size_t length, rapidjson::Document* doc, std::string* reason) {
    if (!text || length == 0) {
        *reason = "empty text";
        return false;
    }
    if (length > kLayoutMaxFileBytes) {
        *reason = "text larger than " + std::to_string(kLayoutMaxFileBytes) + " bytes";
        return false;
    }
    LayoutScanResult scan = layoutTextScan(text, length, kLayoutMaxJsonDepth);
    if (scan.deepest > kLayoutMaxJsonDepth) {
        *reason = "nesting deeper than " + std::to_string(kLayoutMaxJsonDepth) + " levels";
        return false;
    }
    // Texts whose strings are all well-formed UTF-8 (the scan has checked
    // them) skip the parser's own check; the others get it, so that they fail
    // as before, at their first fault.
    if (scan.badEncoding)
        doc->Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text, length);
    else
        doc->Parse<rapidjson::kParseIterativeFlag>(text, length);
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

namespace {

// The layout text as the parser reads it in place, the decoded strings
// written back over their own bytes. The plain form relies on the zero after
// the text (a std::string's terminator), as the parser stops at a zero; the
// bounded one never reads past the end (the encoding check takes the bytes
// of a sequence before looking at them) and gives a zero there, as the
// explicit-length parse sees it.
struct LayoutInPlaceStream {
    typedef char Ch;
    char* src;
    char* dst;
    char* head;
    char Peek() const { return *src; }
    char Take() { return *src++; }
    size_t Tell() const { return static_cast<size_t>(src - head); }
    char* PutBegin() { return dst = src; }
    void Put(char c) { *dst++ = c; }
    size_t PutEnd(char* begin) { return static_cast<size_t>(dst - begin); }
    void Flush() {}
    char* Push(size_t count) {
        char* begin = dst;
        dst += count;
        return begin;
    }
    void Pop(size_t count) { dst -= count; }
};

struct LayoutBoundedInPlaceStream : LayoutInPlaceStream {
    char* end;
    char Peek() const { return src < end ? *src : '\0'; }
    char Take() { return src < end ? *src++ : '\0'; }
    // A sequence cut by the end puts more bytes than it took: those past
    // the text are dropped (the string fails its check).
    void Put(char c) {
        if (dst < end) *dst = c;
        ++dst;
    }
};

// Whether any byte of the text is above 0x7f (then the parse checks the
// encoding of its strings), eight bytes at a time.
bool layoutTextHasHighBytes(const char* text, size_t length) {
    size_t i = 0;
    uint64_t any = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        any |= word;
    }
    for (; i < length; ++i) any |= static_cast<unsigned char>(text[i]);
    return (any & 0x8080808080808080ull) != 0;
}

// The in-place parse with the document as its target.
template <unsigned kFlags, class Stream>
struct LayoutInPlaceParse {
    Stream* stream;
    rapidjson::ParseResult result;
    bool tooDeep = false;
    bool operator()(rapidjson::Document& doc) {
        JsonDepthHandler handler(doc, kLayoutMaxJsonDepth);
        rapidjson::Reader reader;
        result = reader.Parse<kFlags>(*stream, handler);
        tooDeep = handler.tooDeep;
        return !result.IsError();
    }
};

// Parses the text in place; false on a parse error (*tooDeep: past the
// nesting bound). *stop is where the parse ended.
template <unsigned kFlags, class Stream>
bool layoutParseInPlace(Stream stream, rapidjson::Document* doc, bool* tooDeep, const char** stop) {
    LayoutInPlaceParse<kFlags, Stream> parse{&stream, {}};
    doc->Populate(parse);
    *tooDeep = parse.tooDeep;
    *stop = stream.src;
    return !parse.result.IsError();
}

}  // namespace

bool parseLayoutJsonInPlace(std::string* text, rapidjson::Document* doc, std::string* reason, bool* exact) {
    *exact = true;
    const size_t length = text->size();
    if (length == 0) {
        *reason = "empty text";
        return false;
    }
    if (length > kLayoutMaxFileBytes) {
        *reason = "text larger than " + std::to_string(kLayoutMaxFileBytes) + " bytes";
        return false;
    }
    char* bytes = &(*text)[0];
    // The parse recurses one step per level, a few hundred bytes of stack at
    // most, and the handler ends it at the nesting bound.
    const unsigned kFlags = rapidjson::kParseInsituFlag;
    bool tooDeep = false;
    const char* stop = nullptr;
    bool parsed = false;
    if (layoutTextHasHighBytes(bytes, length)) {
        LayoutBoundedInPlaceStream stream;
        stream.src = stream.head = bytes;
        stream.dst = nullptr;
        stream.end = bytes + length;
        parsed = layoutParseInPlace<kFlags | rapidjson::kParseValidateEncodingFlag>(stream, doc, &tooDeep, &stop);
    } else {
        parsed = layoutParseInPlace<kFlags>(LayoutInPlaceStream{bytes, nullptr, bytes}, doc, &tooDeep, &stop);
    }
    if (tooDeep) {
        // The text up to this level was read as JSON, so its brackets are
        // the ones the nesting scan counts.
        *reason = "nesting deeper than " + std::to_string(kLayoutMaxJsonDepth) + " levels";
        return false;
    }
    if (!parsed || stop != bytes + length) {
        // A parse error may sit before a nesting too deep, and a zero byte
        // ends the parse early: the unchanged text decides.
        *exact = false;
        *reason = "not valid JSON";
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
