/*
 * Checks the Lua `struct` module by packing values into hand-worked byte strings, unpacking them
 * again and asking for format sizes. A table of known bytes drives pack, unpack and size together,
 * while wider sweeps loop inside Lua and return either a count of checks or a description of the
 * first mismatch. Further tables cover start positions, alignment padding, sizes and error
 * messages. ModuleState returns results as text, so value comparisons that need exact numbers are
 * done in the Lua chunk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/core/modules/ModuleState.h"

using namespace std::string_literals;
using vorn_test::luaQuote;
using vorn_test::ModuleState;

namespace {

// Copies the byte at the lowest address of a 16-bit 1. It is 1 when the low byte is stored first,
// and 0 otherwise.
bool hostLittle() {
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// One row feeds three checks: pack must produce `bytes`, unpack must turn `bytes` back into the
// values, and size must equal their length where it applies.
struct KnownBytes {
    const char* format;
    const char* args;      // Lua expressions
    std::string bytes;     // what pack must produce
    // Needed where the round trip changes the value, such as a sign reinterpretation, a truncated
    // fraction, zero padding or a length that c0 uses up.
    const char* unpacked;  // what unpack must give back (null: the args)
    // False for formats with s or c0, whose length depends on the data; struct.size raises an
    // error for them.
    bool fixedSize;        // struct.size applies
};

// Without '!' nothing is aligned. With it, an item starts at a multiple of its size, capped by the
// number after '!': in "<!4 b i4" the i4 moves from offset 1 to 4, but in "<!2 b i4" only to 2. In
// "<!4 b c2 h" the string is not aligned, and h moves from 3 to 4. pack accepts signed and
// unsigned values that fit the width, and the letter decides how unpack reads them: 4294967295
// packed as i4 comes back as -1. Literals such as "\x01" "ab" are split so the letters do not join
// the hex escape.
const KnownBytes kKnown[] = {
    {">I2", "258", "\x01\x02"s, nullptr, true},
    {"<I2", "258", "\x02\x01"s, nullptr, true},
    {">i2", "-2", "\xff\xfe"s, nullptr, true},
    {"<b", "-1", "\xff"s, nullptr, true},
    {"B", "255", "\xff"s, nullptr, true},
    {"<B", "-128", "\x80"s, "128", true},  // stored as its bit pattern
    {">h", "-32768", "\x80\x00"s, nullptr, true},
    {"<H", "65535", "\xff\xff"s, nullptr, true},
    {">I4", "-1", "\xff\xff\xff\xff"s, "4294967295", true},
    {">i4", "4294967295", "\xff\xff\xff\xff"s, "-1", true},
    {">I3", "0x010203", "\x01\x02\x03"s, nullptr, true},
    {"<i5", "-2", "\xfe\xff\xff\xff\xff"s, nullptr, true},
    {">l", "-1", "\xff\xff\xff\xff"s, nullptr, true},  // the phone's long: 4 bytes
    {"<l", "-2^31", "\x00\x00\x00\x80"s, nullptr, true},
    {"<L", "4294967295", "\xff\xff\xff\xff"s, nullptr, true},
    {">I8", "2^63", "\x80\x00\x00\x00\x00\x00\x00\x00"s, nullptr, true},
    {">i8", "-2^63", "\x80\x00\x00\x00\x00\x00\x00\x00"s, nullptr, true},
    {"<i", "7.9", "\x07\x00\x00\x00"s, "7", true},   // truncated toward zero
    {"<i", "-7.9", "\xf9\xff\xff\xff"s, "-7", true},
    {">f", "1.5", "\x3f\xc0\x00\x00"s, nullptr, true},
    {"<f", "-2", "\x00\x00\x00\xc0"s, nullptr, true},
    {"<d", "1.5", "\x00\x00\x00\x00\x00\x00\xf8\x3f"s, nullptr, true},
    {">d", "-0.5", "\xbf\xe0\x00\x00\x00\x00\x00\x00"s, nullptr, true},
    {"s", "'ab'", "ab\x00"s, nullptr, false},
    {"ss", "'', 'c'", "\x00" "c\x00"s, nullptr, false},
    {"c5", "'ab'", "ab\x00\x00\x00"s, "'ab\\0\\0\\0'", true},
    {"c2", "'ab'", "ab"s, nullptr, true},
    {"c", "'z'", "z"s, nullptr, true},
    {"<I2 c0", "5, 'hello'", "\x05\x00hello"s, "'hello'", false},  // c0 consumes the length
    {"bxB", "1, 2", "\x01\x00\x02"s, nullptr, true},
    {"x3", "", "\x00\x00\x00"s, nullptr, true},
    {" > i2 < i2 ", "1, 1", "\x00\x01\x01\x00"s, nullptr, true},
    {"<!4 b i4", "1, 2", "\x01\x00\x00\x00\x02\x00\x00\x00"s, nullptr, true},
    {"<!2 b i4", "1, 2", "\x01\x00\x02\x00\x00\x00"s, nullptr, true},
    {"<!4 b i3", "1, 2", "\x01\x00\x02\x00\x00"s, nullptr, true},  // a 3-byte item aligns to 2
    {"<!4 b c2 h", "1, 'ab', 5", "\x01" "ab\x00\x05\x00"s, nullptr, true},
    {"<! b l", "1, 2", "\x01\x00\x00\x00\x02\x00\x00\x00"s, nullptr, true},  // l aligns to its 4 bytes
    {"<!8 h d", "1, 0", "\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"s, nullptr, true},
    {"<!8 b s h", "1, 'a', 2", "\x01" "a\x00\x00\x02\x00"s, nullptr, false},  // s is not aligned
    {"", "", ""s, nullptr, true},
};

}  // namespace

TEST(StructModuleTest, RegistersGlobalAndLoadedTable) {
    ModuleState lua;
    // The comparisons are joined with `and`, so they return as one value in front of the three
    // type names.
    auto r = lua.run("return struct == package.loaded.struct and struct == require 'struct',"
                     " type(struct.pack), type(struct.unpack), type(struct.size)");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ((std::vector<std::string>{"true", "function", "function", "function"}), r.values);
}

TEST(StructModuleTest, PacksKnownBytesAndReadsThemBack) {
    ModuleState lua;
    for (const KnownBytes& c : kKnown) {
        SCOPED_TRACE(c.format);
        const std::string fmt = luaQuote(c.format);
        // A format that takes no values must not leave a comma behind, as "struct.pack(fmt, )"
        // would not compile.
        const std::string args = *c.args ? ", "s + c.args : ""s;
        auto packed = lua.run("return struct.pack(" + fmt + args + ")");
        ASSERT_TRUE(packed.ok) << packed.error;
        EXPECT_EQ(c.bytes, packed.values.at(0));

        // unpack returns the values then the next position; compare in Lua.
        const std::string expect = c.unpacked ? c.unpacked : c.args;
        // unpack is given the table's bytes rather than pack's output, so each direction is
        // checked separately. The results hold one entry more than the wanted values, the next
        // position, which the chunk returns only when the values match. For "<I2 c0" the result is
        // 'hello' and 8: the 5 was used as the length. On a mismatch the chunk returns a
        // description, which fails the comparison below.
        auto back = lua.run("local want = {" + expect + "}\n"
                            "local got = {struct.unpack(" + fmt + ", " + luaQuote(c.bytes) + ")}\n"
                            "if #got ~= #want + 1 then return 'count ' .. #got end\n"
                            "for i = 1, #want do if got[i] ~= want[i] then\n"
                            "  return 'value ' .. i .. ': ' .. tostring(got[i]) end end\n"
                            "return got[#got]");
        ASSERT_TRUE(back.ok) << back.error;
        // A next position of size plus 1 shows that unpack used the whole string.
        EXPECT_EQ(std::to_string(c.bytes.size() + 1), back.values.at(0));

        if (c.fixedSize) {
            auto size = lua.run("return struct.size(" + fmt + ")");
            ASSERT_TRUE(size.ok) << size.error;
            // The size includes alignment padding, so it must equal the length of the packed
            // bytes.
            EXPECT_EQ(std::to_string(c.bytes.size()), size.values.at(0));
        }
    }
}

TEST(StructModuleTest, NativeByteOrderIsTheHosts) {
    ModuleState lua;
    auto r = lua.run("return struct.pack('=I2', 258), struct.pack('I2', 258)");
    ASSERT_TRUE(r.ok) << r.error;
    // 258 is 0x0102, so its two bytes differ and show which one came first.
    const std::string want = hostLittle() ? "\x02\x01"s : "\x01\x02"s;
    EXPECT_EQ(want, r.values.at(0));
    EXPECT_EQ(want, r.values.at(1));  // native is the default
}

TEST(StructModuleTest, EveryLetterRoundTripsInEveryByteOrderAndAlignment) {
    ModuleState lua;
    // Each value sits between a 7 and a 9, so a wrong width or wrong padding also spoils a
    // neighbour or the next position. The numbers lie at the edges of their types: 2^-149 and
    // 2^-1074 are the smallest positive float and double, and 2^64 - 2048 is the largest double
    // below 2^64. Dividing 1 by a zero tells -0.0 from 0.0, which == does not. NaN differs from
    // itself, so it has a loop of its own.
    auto r = lua.run(R"(
        local orders = {"<", ">", "=", "!", "<!2", ">!4", "=!8", ">!16"}
        local cases = {
          {"b", -128, 0, 127}, {"B", 0, 255}, {"h", -32768, 32767}, {"H", 0, 65535},
          {"l", -2^31, -1, 2^31 - 1}, {"L", 0, 2^32 - 1},
          {"i1", -128, 127}, {"I1", 255}, {"i2", -32768}, {"I2", 65535},
          {"i3", -2^23, 2^23 - 1}, {"I3", 2^24 - 1}, {"i", -2^31, 2^31 - 1}, {"I", 2^32 - 1},
          {"i5", -2^39}, {"I6", 2^48 - 1}, {"i7", -2^55}, {"I7", 2^53},
          {"i8", -2^63, 2^53}, {"I8", 2^63, 2^64 - 2048},
          {"f", 1.5, -0.25, 2^-10, 2^-149, math.huge, -math.huge},
          {"d", math.pi, -1e300, 2^-1074, -0.0, math.huge},
          {"s", "", "hello"}, {"c3", "abc"}, {"c1", "z"},
        }
        local checked = 0
        for _, o in ipairs(orders) do
          for _, c in ipairs(cases) do
            for k = 2, #c do
              local fmt = o .. "b" .. c[1] .. " B"
              local s = struct.pack(fmt, 7, c[k], 9)
              local a, v, b, nxt = struct.unpack(fmt, s)
              if a ~= 7 or v ~= c[k] or b ~= 9 or nxt ~= #s + 1
                 or (type(v) == "number" and v == 0 and 1 / v ~= 1 / c[k]) then
                return ("%s with %s: %s %s %s %s"):format(fmt, tostring(c[k]),
                  tostring(a), tostring(v), tostring(b), tostring(nxt))
              end
              if c[1] ~= "s" and struct.size(fmt) ~= #s then return fmt .. ": size" end
              checked = checked + 1
            end
          end
        end
        local nan = 0 / 0
        for _, f in ipairs({"<f", ">d"}) do
          local v = struct.unpack(f, struct.pack(f, nan))
          if v == v then return f .. ": NaN did not survive" end
        end
        return checked
    )");
    ASSERT_TRUE(r.ok) << r.error;
    // The script returns a number only when all checks passed; otherwise it returns a string,
    // printed here.
    ASSERT_EQ(LUA_TNUMBER, r.types.at(0)) << r.values.at(0);
    // 48 values times 8 order prefixes. Adding a value or a prefix to the script changes this
    // count, which also guards against a loop that silently skips cases.
    EXPECT_EQ("384", r.values.at(0));
}

TEST(StructModuleTest, UnpackStartsAtInitAndAlignsFromTheStringStart) {
    struct Case {
        const char* call;
        // An empty list marks a call that must fail.
        std::vector<std::string> want;
    };
    // Alignment counts from the start of the string, not from the start position: with '<!4 i4'
    // and position 2, offset 1 moves up to 4, so the bytes at positions 5 to 8 are read and 9 is
    // next. A start just past the end is accepted, so the empty format returns 4 there while 'b'
    // finds no data. In '<I2c0B' the 3 is used up as the length of c0 and is not returned.
    const Case cases[] = {
        {"struct.unpack('>I2', '\\0\\0\\1\\2', 3)", {"258", "5"}},
        {"struct.unpack('b', 'abc', 4)", {}},  // errors below: nothing at 4
        {"struct.unpack('', 'abc', 4)", {"4"}},
        {"struct.unpack('<!4 i4', '\\9\\0\\0\\0\\1\\0\\0\\0', 2)", {"1", "9"}},
        {"struct.unpack('<I2c0B', '\\3\\0abc\\9')", {"abc", "9", "7"}},
        {"struct.unpack('ss', 'ab\\0c\\0')", {"ab", "c", "6"}},
        {"struct.unpack('x2 B', '\\1\\2\\3')", {"3", "4"}},
    };
    ModuleState lua;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        auto r = lua.run(std::string("return ") + c.call);
        if (c.want.empty()) {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(std::string::npos, r.error.find("data string too short")) << r.error;
        } else {
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(c.want, r.values);
        }
    }
}

TEST(StructModuleTest, SizeCountsPaddingAndRefusesVariableSizes) {
    struct Case {
        const char* format;
        const char* want;  // a number, or a piece of the error
    };
    // The sums include padding: "!4 b h i" is 1 + 1 + 2 + 4 = 8 and "!2 b i8" is 1 + 1 + 8 = 10,
    // while "b h" without '!' is just 3. The last two rows separate two limits. The first count is
    // refused by itself, whereas 200000000 is accepted once and only the total of two is too
    // large.
    const Case cases[] = {
        {"i", "4"},
        {"<l", "4"},
        {">L", "4"},
        {"!8 b l", "8"},
        {"b h", "3"},
        {"!4 b h i", "8"},
        {"!8 b d", "16"},
        {"!2 b i8", "10"},
        {"!4 b i3", "5"},
        {"c10 x2", "12"},
        {"<>=", "0"},
        {"s", "variable-size option 's' in format"},
        {"i c0", "variable-size option 'c0' in format"},
        {"c999999999999", "size too large in format"},
        {"c200000000 c200000000", "format size too large"},
    };
    ModuleState lua;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        auto r = lua.run("return struct.size(" + luaQuote(c.format) + ")");
        // A format that should be refused but is accepted lands in this branch, where its size
        // cannot equal the expected message.
        if (r.ok) {
            EXPECT_EQ(c.want, r.values.at(0));
        } else {
            EXPECT_NE(std::string::npos, r.error.find(c.want)) << r.error;
        }
    }
}

TEST(StructModuleTest, BadCallsRaiseClearErrors) {
    struct Case {
        const char* call;
        const char* message;
    };
    // The format is argument 1 of pack, so the first value is #2, and in 'i i' with one value the
    // missing one is #3. Overflow is tested one step outside the combined signed and unsigned
    // range: 'B' refuses 256 and 'b' refuses -129. c0 takes its length from the integer read just
    // before it, so a leading c0, or one after d, is refused, and '\255' read as b gives the
    // length -1. For unpack, a four-byte string allows start positions 1 to 5, so 0 and 6 are
    // errors.
    const Case cases[] = {
        {"struct.pack('y', 1)", "invalid format option 'y'"},
        {"struct.pack('\\1', 1)", "invalid format option (byte 1)"},
        {"struct.pack('i9', 1)", "integer size 9 out of range 1..8"},
        {"struct.pack('I0', 1)", "integer size 0 out of range 1..8"},
        {"struct.pack('b2', 1)", "format option 'b' takes no size"},
        {"struct.pack('d8', 1)", "format option 'd' takes no size"},
        {"struct.pack('!3 i', 1)", "alignment 3 is not a power of 2 up to 16"},
        {"struct.pack('!32 i', 1)", "alignment 32 is not a power of 2 up to 16"},
        {"struct.pack('c2', 'abc')", "bad argument #2 to 'pack' (string longer than 2 bytes for 'c2')"},
        {"struct.pack('B', 256)", "bad argument #2 to 'pack' (integer overflow for 'B')"},
        {"struct.pack('b', -129)", "integer overflow for 'b'"},
        {"struct.pack('I2', 65536)", "integer overflow for 'I2'"},
        {"struct.pack('i2', -32769)", "integer overflow for 'i2'"},
        {"struct.pack('I8', 2^64)", "integer overflow for 'I8'"},
        {"struct.pack('l', -2^31 - 1)", "integer overflow for 'l'"},
        {"struct.pack('L', 2^32)", "integer overflow for 'L'"},
        {"struct.pack('i4', 0/0)", "not a finite number for 'i4'"},
        {"struct.pack('L', -math.huge)", "not a finite number for 'L'"},
        {"struct.pack('f', 1e300)", "number beyond the float range for 'f'"},
        {"struct.pack('i')", "bad argument #2 to 'pack' (number expected, got no value)"},
        {"struct.pack('i i', 1)", "bad argument #3 to 'pack' (number expected, got no value)"},
        {"struct.pack('i s', 1)", "bad argument #3 to 'pack' (string expected, got no value)"},
        {"struct.pack('c2')", "bad argument #2 to 'pack' (string expected, got no value)"},
        {"struct.pack('s', 'a\\0b')", "string contains zeros"},
        {"struct.pack('c3', {})", "bad argument #2 to 'pack' (string expected, got table)"},
        {"struct.pack(nil)", "bad argument #1 to 'pack'"},
        {"struct.unpack('i4', 'abc')", "data string too short"},
        {"struct.unpack('s', 'abc')", "unfinished string in data"},
        {"struct.unpack('c0', 'abc')", "option 'c0' needs an integer just before it"},
        {"struct.unpack('d c0', ('\\0'):rep(9))", "option 'c0' needs an integer just before it"},
        {"struct.unpack('B c0', '\\5ab')", "data string too short"},
        {"struct.unpack('b c0', '\\255ab')", "negative length for 'c0'"},
        {"struct.unpack('i', 'abcd', 0)", "bad argument #3 to 'unpack' (initial position out of the data string)"},
        {"struct.unpack('i', 'abcd', 6)", "initial position out of the data string"},
        {"struct.unpack('i', 'abcd', 1.5)", "initial position out of the data string"},
        {"struct.unpack('i')", "bad argument #2 to 'unpack'"},
    };
    ModuleState lua;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Parenthesised so it is not a tail call, which would hide the function name.
        auto r = lua.run(std::string("return (") + c.call + ")");
        // Stops the test if a bad call succeeds, because the search below needs an error text.
        ASSERT_FALSE(r.ok);
        EXPECT_NE(std::string::npos, r.error.find(c.message)) << r.error;
    }
}

// Every fixed-size format fed every shorter prefix of its data must stop
// with the error, never read past the string (the state's strings are
// malloc'd, so AddressSanitizer would see an overread).
TEST(StructModuleTest, TruncatedDataIsAnErrorForEveryLetter) {
    ModuleState lua;
    // For a format of n bytes the prefixes of 0 to n - 1 bytes are tried. struct.size cannot give
    // n for s and c0, so it is set by hand: 5 is the length of "\3\0abc". The filler byte is 1 and
    // not 0, so s never finds a terminator and must report an unfinished string. The search for
    // the message is a plain one, without Lua patterns.
    auto r = lua.run(R"(
        local formats = {"b", "B", "h", "H", "l", "L", "i", "I", "i3", "I8", "f", "d",
                         "c4", "x2", "<!4 b i4", ">!8 b d", "<I2 c0", "s"}
        local tried = 0
        for _, f in ipairs(formats) do
          local n = (f == "<I2 c0") and 5 or (f == "s") and 4 or struct.size(f)
          for k = 0, n - 1 do
            local data = (f == "<I2 c0") and ("\3\0abc"):sub(1, k) or ("\1"):rep(k)
            local ok, err = pcall(struct.unpack, f, data)
            if ok then return f .. " unpacked " .. k .. " bytes" end
            local want = (f == "s") and "unfinished string in data" or "data string too short"
            if not err:find(want, 1, true) then return f .. ": " .. err end
            tried = tried + 1
          end
        end
        return tried
    )");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(LUA_TNUMBER, r.types.at(0)) << r.values.at(0);
    // The sum of the 18 formats' lengths, one attempt per shorter prefix: 45 for the plain
    // letters, then 4 + 2 + 8 + 16 + 5 + 4 for the rest.
    EXPECT_EQ("84", r.values.at(0));  // l and L are 4 bytes each
}
