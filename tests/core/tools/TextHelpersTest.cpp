#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/ConversionHelpers.h"
#include "core/base/TextHelpers.h"
#include "engine/base/CCInteger.h"
#include "engine/base/CCString.h"

using engine::CCInteger;
using engine::CCString;

TEST(TextHelpers, LeadByteTableAtEveryRangeBoundary) {
    struct Range {
        int first, last, length;
    } ranges[] = {{0, 127, 1}, {128, 191, 1}, {192, 223, 2}, {224, 239, 3}, {240, 247, 4},
                  {248, 251, 5}, {252, 253, 6}, {254, 255, 1}};
    int covered = 0;
    for (const Range& r : ranges) {
        for (int b = r.first; b <= r.last; ++b) EXPECT_EQ(r.length, str_utf8_char_len(static_cast<unsigned char>(b))) << b;
        covered += r.last - r.first + 1;
    }
    EXPECT_EQ(256, covered);
}

TEST(TextHelpers, DisplayWidth) {
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"", 0},
        {"abc\xE4\xB8\xAD\xE6\x96\x87", 7},          // three letters, two three-byte characters
        {"\xC3\xA9t\xC3\xA9", 5},                     // two-byte characters count 2
        {"\xF0\x9F\x98\x80!", 3},                     // four bytes
        {"\xF8\x80\x80\x80\x80" "a", 3},              // five
        {"\xFC\x80\x80\x80\x80\x80" "a", 3},          // six
        {"\xFE\xFF" "a", 3},                          // 254 and 255 are one byte each
        {"\x80\xBF", 2},                              // stray continuation bytes: one each
        // The table only announces lengths: the bytes inside are not checked.
        {"\xE4" "ab" "c", 3},
        // Cut short by the end: the cut sequence ends the count, adding nothing.
        {"ab\xE4\xB8", 2},
        {"ab\xF0\x9F\x98", 2},
        {"\xC3", 0},
        {"a\xFC\x80\x80\x80\x80", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.width, str_utf8_str_len(c.text)) << c.text;
    EXPECT_EQ(0, str_utf8_str_len(nullptr));
}

TEST(TextHelpers, ACutSequenceIsNeverReadPastTheEnd) {
    // Each text sits at the very end of a heap block of its own size, so a
    // walk that stepped over the terminating zero is caught by the address
    // checker (a lead byte right before the end announces up to six bytes).
    const char* texts[] = {"a\xFC", "\xFC\x80", "\xF0\x9F\x98", "xy\xC3", "\xF8\x80\x80\x80"};
    for (const char* t : texts) {
        size_t n = std::strlen(t) + 1;
        std::unique_ptr<char[]> block(new char[n]);
        std::memcpy(block.get(), t, n);
        int expected = t[0] == 'a' ? 1 : (t[0] == 'x' ? 2 : 0);
        EXPECT_EQ(expected, str_utf8_str_len(block.get())) << t;
    }
}

TEST(ConversionHelpers, StringToIntClampsTo32Bits) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},
        {"  -17xyz", -17},
        {"+5", 5},
        {"007", 7},
        {"0x10", 0},  // base 10: the x ends the number
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        CCString s(c.text);
        EXPECT_EQ(c.value, CCStringToInt(&s)) << c.text;
        EXPECT_EQ(c.value, CCObjectToInt(&s)) << c.text;
    }
    EXPECT_EQ(0, CCStringToInt(nullptr));
}

TEST(ConversionHelpers, ObjectToIntReadsOnlyStrings) {
    CCInteger number(12);
    EXPECT_EQ(0, CCObjectToInt(&number));
    EXPECT_EQ(0, CCObjectToInt(nullptr));
    CCString text("12");
    engine::CCObject* object = &text;
    EXPECT_EQ(12, CCObjectToInt(object));
}
