// The labels' UTF-8 decoder: valid forms, every malformed form replaced, no
// read past the end of an exact-size buffer, and the CJK break classes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/label/CCLabelTypes.h"

using namespace engine;

namespace {

// Returns the code points that utf8DecodeOne yields one call at a time, with pos carried from call
// to call as the only state.
std::vector<uint32_t> decodeExact(const std::string& bytes) {
    // A heap buffer of exactly the input's size: AddressSanitizer catches any read past it.
    std::unique_ptr<char[]> buf(new char[bytes.size()]);
    memcpy(buf.get(), bytes.data(), bytes.size());
    std::vector<uint32_t> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t before = pos;
        out.push_back(utf8DecodeOne(buf.get(), bytes.size(), &pos));
        // The loop ends only when pos reaches the size, so each call has to consume at least one
        // byte, a malformed one included.
        EXPECT_GT(pos, before);
        EXPECT_LE(pos, bytes.size());
    }
    return out;
}

TEST(Utf8Test, DecodesValidAndReplacesMalformedSequences) {
    const uint32_t R = kUtf8Replacement;
    struct Row {
        const char* name;
        // Literals such as "\x80" "a" are split because a hex escape swallows every hex digit
        // after it, and a and A are hex digits.
        std::string bytes;
        std::vector<uint32_t> expected;
    } rows[] = {
        {"ascii", "Az", {0x41, 0x7A}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE4\xBD\xA0", {0x4F60}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"stray continuation", "\x80" "a", {R, 0x61}},
        {"overlong slash", "\xC0\xAF", {R, R}},
        {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"F5 lead", "\xF5\x80", {R, R}},
        {"cut by the end (3)", "a\xE4\xBD", {0x61, R, R}},
        {"cut by the end (4)", "\xF0\x9F\x98", {R, R, R}},
        {"lead then ascii", "\xC3" "A", {R, 0x41}},
        {"lone lead at the end", "\xE4", {R}},
    };
    // A malformed lead costs one byte and decoding resumes at the next: E0 80 AF gives R for E0,
    // then R for each leftover continuation byte, while C3 41 gives R and keeps the A.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.expected, decodeExact(r.bytes));
        EXPECT_EQ(r.expected, utf8Decode(r.bytes));
    }
    EXPECT_TRUE(utf8Decode("").empty());
}

TEST(Utf8Test, CJKClassCoversIdeographsKanaHangulAndFullWidthForms) {
    // The list reaches past 16 bits with 0x20000, while 0x1F600 must be refused, so size alone
    // does not decide the class.
    const uint32_t yes[] = {0x4F60, 0x3042, 0x30A2, 0xAC00, 0xFF01, 0x3001, 0x20000};
    const uint32_t no[] = {0x41, 0xE9, 0x0416, 0x2014, 0x1F600};
    for (uint32_t c : yes) EXPECT_TRUE(isCJKCharacter(c)) << std::hex << c;
    for (uint32_t c : no) EXPECT_FALSE(isCJKCharacter(c)) << std::hex << c;
}

}  // namespace
