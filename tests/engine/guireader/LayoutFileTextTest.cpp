// The layout file's way to a document: encrypted form, bounded parse, version.
#include <gtest/gtest.h>

#include <string>

#include <rapidjson/document.h>

#include "engine/guireader/LayoutFileText.h"
#include "engine/platform/CCXXTEA.h"

using namespace engine;

namespace {

// Checks how the bytes of a layout file become a document: the version text turned into a number,
// the decryption, and the parse with its bounds on length and nesting. Encrypted input is made
// here with the engine's own xxteaEncrypt, so the decryption is tested against its counterpart.
// Decryption and parsing return false and fill in a reason when they refuse their input, and the
// tests look for a part of that reason to see which check stopped it.
std::string encryptLayoutText(const std::string& text, const char* key) {
    std::string out;
    EXPECT_TRUE(xxteaEncrypt(reinterpret_cast<const unsigned char*>(text.data()), text.size(), key, &out));
    return out;
}

// A depth of 3 gives [[[]]], which is valid JSON, so nothing but its depth can get it refused.
std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(LayoutVersionTest, TextsGiveTheirIntegers) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"0.2.4.0", 240},   {"0.2.5.0", 250},     {"1.0.0.0", 1000},  {"1.2.3.4", 1234},
        {"1.0", 1000},      {"", 0},              {"x.y", 0},         {"3", 3000},
        {"0.3b.0.0", 300},  {"99999.0.0.0", 9999000}, {"0.0.0.123456", 9999}, {"1.2.3.4.5", 1234},
        {"-1.2.0.0", 200},  {"0..5.0", 50},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, layoutVersionFromText(c.text)) << c.text;
    EXPECT_EQ(0, layoutVersionFromText(nullptr));
}

TEST(LayoutVersionTest, NonTextVersionCountsAsMissing) {
    // -1 means that there is no version text, which keeps such files apart from those whose text
    // gives 0. The number 250 is not accepted in place of a text.
    struct Case {
        const char* json;
        int value;
    } cases[] = {
        {R"({"version":"0.2.5.0"})", 250}, {R"({"version":250})", -1}, {R"({"version":null})", -1},
        {R"({"version":["1.0.0.0"]})", -1}, {R"({})", -1},
    };
    for (const Case& c : cases) {
        rapidjson::Document doc;
        doc.Parse(c.json);
        EXPECT_EQ(c.value, layoutVersionOf(doc)) << c.json;
    }
}

TEST(LayoutDecryptTest, RoundTripWithTheLayoutKey) {
    const std::string text = R"({"version":"1.0.0.0","widgetTree":{"classname":"Panel"}})";
    // The keys have 1, 15 and more than 16 bytes, so shorter and longer keys than the cipher's 16
    // bytes are both covered.
    for (const char* key : {"vorn-layout-key", "k", "a key longer than sixteen bytes"}) {
        std::string data = encryptLayoutText(text, key), out, reason;
        ASSERT_TRUE(decryptLayoutData(data, key, &out, &reason)) << key << ": " << reason;
        EXPECT_EQ(text, out);
    }
    // Only the first 16 key bytes count.
    std::string data = encryptLayoutText(text, "0123456789abcdefXYZ"), out, reason;
    EXPECT_TRUE(decryptLayoutData(data, "0123456789abcdef", &out, &reason));
}

TEST(LayoutDecryptTest, BadDataIsRefusedWithAReason) {
    const std::string good = encryptLayoutText(R"({"widgetTree":{}})", "key");
    // XXTEA works on 32-bit words and needs at least two, so "abcd" is refused although it is one
    // whole word. Cutting 4 bytes off good data leaves whole words, so that case passes the size
    // check and fails only in the decryption. The case starting with a zero byte gives its length
    // of 8, since the string would otherwise end at once.
    struct Case {
        std::string data;
        const char* key;
        const char* reason;
    } cases[] = {
        {"", "key", "empty file"},
        {std::string("\0abcdefg", 8), "key", "no text"},
        {"a", "key", "whole number of words"},
        {"abcd", "key", "whole number of words"},
        {"abcdefg", "key", "whole number of words"},
        {good.substr(0, good.size() - 1), "key", "whole number of words"},
        {good.substr(0, good.size() - 4), "key", "decryption failed"},
        {good, "wrong", "decryption failed"},
        {"abcdefgh", "key", "decryption failed"},
    };
    for (const Case& c : cases) {
        // The output starts with old text, so finding it empty shows that a failed call clears it.
        std::string out = "stale", reason;
        EXPECT_FALSE(decryptLayoutData(c.data, c.key, &out, &reason)) << c.data.size();
        EXPECT_NE(std::string::npos, reason.find(c.reason)) << reason;
        EXPECT_TRUE(out.empty());
    }
}

TEST(LayoutParseTest, UsesTheExplicitLengthAndBoundsNesting) {
    rapidjson::Document doc;
    std::string reason;
    // Only the given length is read: what follows is never looked at.
    const char buffer[] = "{\"a\":1}GARBAGE";
    // {"a":1} is exactly 7 bytes long; one byte more would bring in the G and make the text
    // invalid.
    EXPECT_TRUE(parseLayoutJson(buffer, 7, &doc, &reason)) << reason;

    // The outer object counts as a level too, so nestedArrays(kLayoutMaxJsonDepth) inside it is
    // one level too many.
    struct Case {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "empty"},
        {"{\"a\":", "not valid JSON"},
        {"[1,2]", "not a JSON object"},
        {"{\"a\":" + nestedArrays(kLayoutMaxJsonDepth) + "}", "nesting deeper"},
        {"\"text\"", "not a JSON object"},
        {std::string("{\"a\":\"\xff\"}"), "not valid JSON"},
    };
    for (const Case& c : cases) {
        rapidjson::Document d;
        std::string r;
        EXPECT_FALSE(parseLayoutJson(c.text.data(), c.text.size(), &d, &r)) << c.text.substr(0, 20);
        EXPECT_NE(std::string::npos, r.find(c.reason)) << r;
    }
    // One array fewer brings the total, object included, exactly to the bound, and that is
    // accepted.
    std::string deepest = "{\"a\":" + nestedArrays(kLayoutMaxJsonDepth - 1) + "}";
    EXPECT_TRUE(parseLayoutJson(deepest.data(), deepest.size(), &doc, &reason)) << reason;
}

TEST(LayoutParseTest, ChecksTheEncodingOfEveryString) {
    // Well-formed UTF-8 of every length, next to escapes and brackets inside
    // strings, reads back byte for byte.
    const std::string good = "{\"k\\\"[{\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \\\\ ]}\",\"n\":[\"\xe4\xb8\xad\"]}";
    rapidjson::Document doc;
    std::string reason;
    ASSERT_TRUE(parseLayoutJson(good.data(), good.size(), &doc, &reason)) << reason;
    // The escapes are resolved in keys and values alike, so the key is looked up as k"[{ without
    // its backslash.
    EXPECT_STREQ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \\ ]}", doc["k\"[{"].GetString());
    EXPECT_STREQ("\xe4\xb8\xad", doc["n"][0].GetString());

    // Malformed sequences fail where the parser finds them: overlong,
    // surrogate, above U+10FFFF, cut short by the closing quote, a stray
    // continuation byte, and one right after an escape.
    struct Case {
        std::string text;
        // Offsets count bytes from 0 and name the first byte of the bad sequence. The opening
        // {"a":" fills offsets 0 to 5, so a bad first character is at 6, one after "x" at 7, and
        // one after a two-byte escape at 8.
        const char* offset;
    } cases[] = {
        {std::string("{\"a\":\"x\xc0\x80\"}"), "at offset 7"},
        {std::string("{\"a\":\"\xed\xa0\x80\"}"), "at offset 6"},
        {std::string("{\"a\":\"\xf5\x80\x80\x80\"}"), "at offset 6"},
        {std::string("{\"a\":\"\xe2\x82\"}"), "at offset 6"},
        {std::string("{\"a\":\"ok\",\"b\":\"\x80\"}"), "at offset 15"},
        {std::string("{\"a\":\"\\\"\xbf\"}"), "at offset 8"},
    };
    for (const Case& c : cases) {
        rapidjson::Document d;
        std::string r;
        EXPECT_FALSE(parseLayoutJson(c.text.data(), c.text.size(), &d, &r));
        EXPECT_NE(std::string::npos, r.find("not valid JSON")) << r;
        EXPECT_NE(std::string::npos, r.find(c.offset)) << r;
    }
}
