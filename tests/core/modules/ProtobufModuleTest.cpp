/*
 * Drives the Lua module 'protobuf.c' through short Lua chunks and compares what they return with
 * hand-worked wire bytes. Most tests keep one ModuleState and pass chunks to runPb, whose Outcome
 * carries either an error or the returned values as text. Large numbers are compared inside Lua,
 * so they need not survive conversion to text. Two kinds of failure are kept apart: malformed wire
 * data gives nil and a message from a chunk that ran normally, while a bad argument raises a Lua
 * error and leaves the Outcome not ok. The last test builds a bare Lua state by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/modules/ModuleState.h"

using namespace std::string_literals;
using vorn_test::luaQuote;
using vorn_test::ModuleState;

namespace {

// Runs `body` with `pb` bound to the module.
ModuleState::Outcome runPb(ModuleState& lua, const std::string& body) {
    // `pb` is a local of this one chunk, so each run needs the prefix again even on the same
    // state. The newline puts `body` on the chunk's second line, and `body` must contain its own
    // return.
    return lua.run("local pb = require 'protobuf.c'\n" + body);
}

}  // namespace

TEST(ProtobufModuleTest, RequireFindsThePreloadedModule) {
    ModuleState lua;
    // The second require must give the very same table, because == on tables without a metamethod
    // compares identity. The numbers are the wire types that end up in the low three bits of a
    // key.
    auto r = runPb(lua, "return pb == require 'protobuf.c', pb.VARINT, pb.FIXED64, pb.LENGTH, pb.FIXED32,"
                        " type(pb.encode), type(pb.decode), type(pb.to_double)");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ((std::vector<std::string>{"true", "0", "1", "2", "5", "function", "function", "function"}), r.values);
}

TEST(ProtobufModuleTest, VarintsMatchKnownBytesBothWays) {
    struct Case {
        const char* value;  // Lua expressions
        // Built from literals with the s suffix, which keeps zero bytes that a plain C string
        // would end at.
        std::string bytes;
        const char* asUnsigned;  // what a plain read gives
        const char* asSigned;    // what a signed read gives
    };
    // A varint holds seven bits per byte, lowest first, with the top bit set on each byte but the
    // last. 300 is 2 * 128 + 44, so it becomes 0x2c + 0x80 = 0xac and then 0x02. A negative number
    // is written as its 64-bit two's complement, which takes ten bytes: nine carry 63 bits and the
    // tenth carries the last one. Read unsigned, -300 is 2^64 - 300, and the nearest double to
    // that is 2^64.
    const Case cases[] = {
        {"0", "\x00"s, "0", "0"},
        {"1", "\x01"s, "1", "1"},
        {"127", "\x7f"s, "127", "127"},
        {"128", "\x80\x01"s, "128", "128"},
        {"300", "\xac\x02"s, "300", "300"},
        {"16383", "\xff\x7f"s, "16383", "16383"},
        {"16384", "\x80\x80\x01"s, "16384", "16384"},
        {"2^32 - 1", "\xff\xff\xff\xff\x0f"s, "2^32 - 1", "2^32 - 1"},
        {"2^53", "\x80\x80\x80\x80\x80\x80\x80\x10"s, "2^53", "2^53"},
        {"2^63", "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01"s, "2^63", "-2^63"},
        {"-1", "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"s, "2^64", "-1"},  // 2^64 - 1 rounds up
        {"-2^63", "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01"s, "2^63", "-2^63"},
        {"-300", "\xd4\xfd\xff\xff\xff\xff\xff\xff\xff\x01"s, "2^64", "-300"},
    };
    ModuleState lua;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The value is spliced in as Lua source. In Lua ^ binds tighter than unary minus, so -2^63
        // means -(2^63).
        auto enc = runPb(lua, std::string("return pb.encode_varint(") + c.value + ")");
        ASSERT_TRUE(enc.ok) << enc.error;
        EXPECT_EQ(c.bytes, enc.values.at(0));

        // The same bytes after a leading byte, read from position 2.
        const std::string data = luaQuote("\x7f"s + c.bytes);
        // The leading 0x7f is a complete varint by itself. A decoder that ignored the position
        // would return 127 or, in the row for 127, the wrong next position. Both reads must report
        // the same next position, since signedness changes the value and not the bytes used.
        auto dec = runPb(lua, "local u, nu = pb.decode_varint(" + data + ", 2)\n"
                              "local s, ns = pb.decode_varint(" + data + ", 2, true)\n"
                              "return u == " + c.asUnsigned + ", s == " + c.asSigned + ", nu, ns");
        ASSERT_TRUE(dec.ok) << dec.error;
        // Positions count from 1 and the varint starts at 2, so the next one is the size plus 2:
        // the two bytes of 300 end at position 3 and give 4.
        const std::string next = std::to_string(c.bytes.size() + 2);
        EXPECT_EQ((std::vector<std::string>{"true", "true", next, next}), dec.values);
    }
}

TEST(ProtobufModuleTest, ZigzagMapsSignedToUnsignedAndBack) {
    // Zigzag maps n >= 0 to 2n and n < 0 to -2n - 1, so small negatives stay short: -2 becomes 3
    // and 2 becomes 4. The last rows stop at 2^53, up to which a double holds each integer
    // exactly, so == is a true test in both directions.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},       {"-1", "1"},          {"1", "2"},          {"-2", "3"},
        {"2", "4"},       {"2^31 - 1", "2^32 - 2"}, {"-2^31", "2^32 - 1"}, {"2^52", "2^53"},
        {"-2^52", "2^53 - 1"},
    };
    ModuleState lua;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto r = runPb(lua, std::string("return pb.zigzag_encode(") + c.first + ") == " + c.second +
                                ", pb.zigzag_decode(" + c.second + ") == " + c.first);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ((std::vector<std::string>{"true", "true"}), r.values);
    }
}

TEST(ProtobufModuleTest, ScalarEncodersProduceWireBytes) {
    // A key is the field number times 8 plus the wire type, written as a varint: 16 * 8 + 5 = 133
    // gives 0x85 0x01. The largest field, 2^29 - 1, with type 1 gives 2^32 - 7, five bytes. Fixed
    // values and floats are little-endian, and encode_bytes puts a varint length first, so 200
    // bytes start with 0xc8 0x01. The literal "\x03" "abc" is split because a, b and c are hex
    // digits and would be taken into the escape.
    const std::pair<const char*, std::string> cases[] = {
        {"pb.encode_key(1, pb.VARINT)", "\x08"s},
        {"pb.encode_key(2, pb.LENGTH)", "\x12"s},
        {"pb.encode_key(16, pb.FIXED32)", "\x85\x01"s},
        {"pb.encode_key(2^29 - 1, pb.FIXED64)", "\xf9\xff\xff\xff\x0f"s},
        {"pb.encode_fixed32(1)", "\x01\x00\x00\x00"s},
        {"pb.encode_fixed32(-1)", "\xff\xff\xff\xff"s},
        {"pb.encode_fixed32(2^32 - 1)", "\xff\xff\xff\xff"s},
        {"pb.encode_fixed64(2^32)", "\x00\x00\x00\x00\x01\x00\x00\x00"s},
        {"pb.encode_fixed64(-2)", "\xfe\xff\xff\xff\xff\xff\xff\xff"s},
        {"pb.encode_float(1.5)", "\x00\x00\xc0\x3f"s},
        {"pb.encode_double(1.5)", "\x00\x00\x00\x00\x00\x00\xf8\x3f"s},
        {"pb.encode_bytes('abc')", "\x03" "abc"s},
        {"pb.encode_bytes('')", "\x00"s},
        {"pb.encode_bytes(('x'):rep(200)):sub(1, 3)", "\xc8\x01x"s},
        {"pb.encode({})", ""s},
    };
    ModuleState lua;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto r = runPb(lua, std::string("return ") + c.first);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(c.second, r.values.at(0));
    }
}

// A message with every wire type: known bytes, decoded records, the float
// helpers and a re-encode of the decoded records giving the same bytes.
TEST(ProtobufModuleTest, MessageWithEveryWireTypeRoundTrips) {
    ModuleState lua;
    // The script indexes records by position, not by field number: out[9] is field 2^29 - 1,
    // out[10] is field 9 and out[11] is field 10. The wanted value of record 4 is nil because a
    // double's bits are checked through raw instead. The re-encode starts from the signed read
    // since -1 read unsigned becomes 2^64, which the encoder refuses. Fixed fields go back through
    // raw, which keeps their exact bits; a VARINT has no raw, so its value is used.
    auto r = runPb(lua, R"(
        local nested = pb.encode({{1, pb.VARINT, 7}})
        local records = {
          {1, pb.VARINT, 150}, {2, pb.LENGTH, "testing"},
          {3, pb.FIXED32, pb.encode_float(1.5)}, {4, pb.FIXED64, pb.encode_double(-2.25)},
          {5, pb.VARINT, true}, {6, pb.FIXED32, 2^32 - 1}, {7, pb.FIXED64, 2^53},
          {8, pb.LENGTH, ""}, {2^29 - 1, pb.VARINT, -1}, {9, pb.LENGTH, nested},
          {10, pb.VARINT, pb.zigzag_encode(-5)}, {11, pb.FIXED64, -3},
        }
        local msg = pb.encode(records)
        local head = "\8\150\1\18\7testing"
        if msg:sub(1, #head) ~= head then return "head differs" end
        local out = assert(pb.decode(msg))
        local want = {
          {1, 0, 150}, {2, 2, "testing"}, {3, 5, 0x3fc00000}, {4, 1, nil},
          {5, 0, 1}, {6, 5, 2^32 - 1}, {7, 1, 2^53}, {8, 2, ""}, {2^29 - 1, 0, 2^64},
          {9, 2, nested}, {10, 0, 9}, {11, 1, 2^64},
        }
        if #out ~= #want then return "count " .. #out end
        for i, w in ipairs(want) do
          local o = out[i]
          if o.field ~= w[1] or o.wiretype ~= w[2] or (w[3] ~= nil and o.value ~= w[3]) then
            return ("record %d: %s %s %s"):format(i, tostring(o.field), tostring(o.wiretype), tostring(o.value))
          end
          local rawSize = (o.wiretype == 5 and 4) or (o.wiretype == 1 and 8) or nil
          if (rawSize and #o.raw ~= rawSize) or (not rawSize and o.raw ~= nil) then
            return "raw of record " .. i
          end
        end
        if pb.to_float(out[3].value) ~= 1.5 or pb.to_float(out[3].raw) ~= 1.5 then return "float" end
        if pb.to_double(out[4].raw) ~= -2.25 then return "double" end
        if pb.zigzag_decode(out[11].value) ~= -5 then return "zigzag" end
        local inner = assert(pb.decode(out[10].value))
        if #inner ~= 1 or inner[1].value ~= 7 then return "nested" end
        local signed = assert(pb.decode(msg, true))
        if signed[9].value ~= -1 or signed[12].value ~= -3 or signed[6].value ~= 2^32 - 1 then
          return "signed read"
        end
        -- Back to wire bytes: VARINTs from the signed read, fixed fields from raw.
        local again = {}
        for i, o in ipairs(signed) do
          again[i] = {o.field, o.wiretype, o.raw or o.value}
        end
        if pb.encode(again) ~= msg then return "re-encode differs" end
        return "ok"
    )");
    ASSERT_TRUE(r.ok) << r.error;
    // The script returns a short description at the first difference, so a failure here prints
    // what went wrong.
    EXPECT_EQ("ok", r.values.at(0));
}

TEST(ProtobufModuleTest, MalformedInputGivesNilAndAMessage) {
    // The byte in each message is the 1-based start of the item that failed, not the place where
    // the data ran out: in 08 96 the key is byte 1 and the cut varint starts at byte 2. Nine
    // varint bytes carry 63 bits, so a tenth byte may only be 0 or 1, and 2 is above 64 bits. The
    // key 80 80 80 80 10 is 2^32, and divided by 8 that is field 2^29, one past the limit. Huge
    // lengths must be compared unsigned: 2^63 may not turn negative and pass.
    const std::pair<std::string, const char*> cases[] = {
        {"\x80"s, "truncated varint at byte 1"},
        {"\x08"s, "truncated varint at byte 2"},
        {"\x08\x96"s, "truncated varint at byte 2"},
        {"\x08" + std::string(10, '\x80') + "\x01", "varint longer than 10 bytes at byte 2"},
        {std::string(10, '\xff') + "\x01", "varint longer than 10 bytes at byte 1"},
        {"\x08" + std::string(9, '\xff') + "\x02", "varint above 64 bits at byte 2"},
        {"\x12\x05" "abc"s, "length 5 beyond the end at byte 2"},
        {"\x12\xff\xff\xff\xff\x0f"s, "length 4294967295 beyond the end at byte 2"},
        {"\x12\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01"s, "length 9223372036854775808 beyond the end at byte 2"},
        {"\x12"s, "truncated varint at byte 2"},
        {"\x0b"s, "unsupported wire type 3 at byte 1"},
        {"\x0c\x00"s, "unsupported wire type 4 at byte 1"},
        {"\x08\x01\x0e"s, "unsupported wire type 6 at byte 3"},
        {"\x0f"s, "unsupported wire type 7 at byte 1"},
        {"\x00\x00"s, "field number 0 at byte 1"},
        {"\x08\x01\x02\x00"s, "field number 0 at byte 3"},
        {"\x80\x80\x80\x80\x10\x00"s, "field number above 536870911 at byte 1"},
        {"\x0d\x01\x02\x03"s, "truncated fixed32 at byte 2"},
        {"\x09\x01\x02\x03\x04\x05\x06\x07"s, "truncated fixed64 at byte 2"},
    };
    ModuleState lua;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        // Assigning to two locals fixes the number of results at two, whatever decode returns.
        auto r = runPb(lua, "local v, err = pb.decode(" + luaQuote(c.first) + ")\nreturn v, err");
        // The chunk succeeds although the decode fails, because malformed data is reported by
        // return value and never raised.
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(2u, r.values.size());
        EXPECT_EQ("nil", r.values[0]);
        EXPECT_EQ(c.second, r.values[1]);
    }

    // Without a key in front, the varint itself starts at byte 1. An empty string with the default
    // position counts as truncated data and not as a bad position. In the last row the tenth byte
    // is 0x7f, whose bits above the lowest do not fit in 64.
    const std::pair<std::string, const char*> varints[] = {
        {""s, "truncated varint at byte 1"},
        {"\x80\x80"s, "truncated varint at byte 1"},
        {std::string(11, '\x81'), "varint longer than 10 bytes at byte 1"},
        {std::string(9, '\x80') + "\x7f", "varint above 64 bits at byte 1"},
    };
    for (const auto& c : varints) {
        SCOPED_TRACE(c.second);
        auto r = runPb(lua, "local v, err = pb.decode_varint(" + luaQuote(c.first) + ")\nreturn v, err");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ((std::vector<std::string>{"nil", c.second}), r.values);
    }
}

// Every prefix of a valid message either decodes to the records that end
// within it (when it ends on a record boundary) or fails cleanly; random
// bytes never do worse than fail. The state's strings are malloc'd, so an
// overread would be an AddressSanitizer report.
TEST(ProtobufModuleTest, PrefixesAndGarbageNeverReadPastTheEnd) {
    ModuleState lua;
    // `boundaries` maps a length to the number of whole records that end there. The first record
    // is 08 ac 02, so lengths 1 and 2 must fail and length 3 must give one record; length 0 gives
    // an empty list. The garbage comes from a fixed seed, so each run sees the same inputs, of 0
    // to 23 bytes. The product in the generator stays below 2^46, well within exact doubles.
    // Requiring over 1000 failures shows that the garbage really reaches the error paths.
    auto r = runPb(lua, R"(
        local records = {
          {1, pb.VARINT, 300}, {2, pb.LENGTH, "hello"}, {3, pb.FIXED32, 5},
          {4, pb.FIXED64, 6}, {100000, pb.VARINT, -1}, {5, pb.LENGTH, ""},
        }
        local boundaries, msg = {}, ""
        for i, rec in ipairs(records) do
          msg = msg .. pb.encode({rec})
          boundaries[#msg] = i
        end
        boundaries[0] = 0
        for k = 0, #msg do
          local out, err = pb.decode(msg:sub(1, k))
          local whole = boundaries[k]
          if whole then
            if not out or #out ~= whole then return "prefix " .. k .. ": " .. tostring(err) end
          elseif out or type(err) ~= "string" then
            return "prefix " .. k .. " decoded"
          end
        end
        local seed = 12345
        local function byte()
          seed = (seed * 16807) % 2147483647  -- exact in doubles
          return seed % 256
        end
        local failures = 0
        for n = 1, 3000 do
          local t = {}
          for i = 1, n % 24 do t[i] = string.char(byte()) end
          local out, err = pb.decode(table.concat(t))
          if out == nil then
            if type(err) ~= "string" then return "no message" end
            failures = failures + 1
          end
          pb.decode_varint(table.concat(t))
        end
        return failures > 1000 and "ok" or ("only " .. failures .. " failures")
    )");
    // An error raised by decode or decode_varint on garbage would end the chunk and show up here.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ("ok", r.values.at(0));
}

TEST(ProtobufModuleTest, BadArgumentsAreLuaErrors) {
    // The limits are tested one step outside: 2^29 is the first field number too large, and 2^32
    // and -2^31 - 1 lie just past what encode_fixed32 takes, which covers both the signed and the
    // unsigned 32-bit range. encode_varint likewise stops below 2^64. In encode the message names
    // the failing record, so the second case must say #2 although record 1 is good.
    const std::pair<const char*, const char*> cases[] = {
        {"pb.encode_varint(1.5)", "bad argument #1 to 'encode_varint' (integer expected)"},
        {"pb.encode_varint(0/0)", "integer expected"},
        {"pb.encode_varint(2^64)", "integer out of range"},
        {"pb.encode_varint('x')", "number expected"},
        {"pb.zigzag_encode(2^63)", "integer out of range"},
        {"pb.zigzag_decode(-1)", "integer out of range"},
        {"pb.encode_key(0, 0)", "integer out of range"},
        {"pb.encode_key(2^29, 0)", "integer out of range"},
        {"pb.encode_key(1, 3)", "bad argument #2 to 'encode_key' (wire type must be 0, 1, 2 or 5)"},
        {"pb.encode_fixed32(2^32)", "integer out of range"},
        {"pb.encode_fixed32(-2^31 - 1)", "integer out of range"},
        {"pb.encode_fixed64(2^64)", "integer out of range"},
        {"pb.encode_float(1e39)", "number beyond the float range"},
        {"pb.encode_bytes()", "bad argument #1 to 'encode_bytes'"},
        {"pb.encode(5)", "bad argument #1 to 'encode' (table expected, got number)"},
        {"pb.encode({5})", "record #1 is not a table"},
        {"pb.encode({{1, 0, 1}, {0, 0, 1}})", "record #2: field number must be an integer in 1..536870911"},
        {"pb.encode({{1.5, 0, 1}})", "record #1: field number must be"},
        {"pb.encode({{1, 3, 1}})", "record #1: wire type must be 0, 1, 2 or 5"},
        {"pb.encode({{1, 0, 'x'}})", "record #1: VARINT value must be an integer"},
        {"pb.encode({{1, 0, 0.5}})", "record #1: VARINT value must be an integer"},
        {"pb.encode({{1, 5, 'abc'}})", "record #1: FIXED32 value must be an integer in range or 4 raw bytes"},
        {"pb.encode({{1, 1, 2^64}})", "record #1: FIXED64 value must be"},
        {"pb.encode({{1, 2, 5}})", "record #1: LENGTH value must be a string"},
        {"pb.decode({})", "bad argument #1 to 'decode'"},
        {"pb.decode_varint('a', 3)", "bad argument #2 to 'decode_varint' (position out of the string)"},
        {"pb.decode_varint('a', 0)", "position out of the string"},
        {"pb.to_float('abc')", "FIXED32 value or its 4 raw bytes expected"},
        {"pb.to_float(2^32)", "FIXED32 value or its 4 raw bytes expected"},
        {"pb.to_double(1)", "the 8 raw bytes of a FIXED64 expected"},
    };
    ModuleState lua;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Parenthesised so it is not a tail call, which would hide the function name.
        auto r = runPb(lua, std::string("return (") + c.first + ")");
        // Stops the test when a call is accepted, since there is then no error text to search.
        ASSERT_FALSE(r.ok);
        // Only a piece of the message is looked for, because Lua may put the chunk name and line
        // in front.
        EXPECT_NE(std::string::npos, r.error.find(c.second)) << r.error;
    }
}

TEST(ProtobufModuleTest, PreloadWithoutPackageLibraryDoesNothing) {
    // Only the base library is opened here, so this state has no `package` table to register a
    // preload function in.
    lua_State* L = luaL_newstate();
    lua_pushcfunction(L, luaopen_base);
    // Asking for zero results drops whatever the library opener returns, so the stack level taken
    // next is a clean baseline.
    lua_call(L, 0, 0);
    const int top = lua_gettop(L);
    vorn_preload_protobuf(L);
    // The early way out must leave the stack balanced too. The check is not fatal, so the state is
    // closed either way.
    EXPECT_EQ(top, lua_gettop(L));
    lua_close(L);
}
