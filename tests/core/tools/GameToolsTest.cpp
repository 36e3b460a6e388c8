/*
 * Runs GameTools from Lua and checks the text each expression yields. The fixture builds a fresh
 * ScriptHost per test, whose start-up script stores the instance in the global gt; the tests then
 * send rows of expressions through eval, or whole statements through run, which hands back an
 * error text. Together the tables pin down how a script number becomes an unsigned 32-bit operand,
 * how shift counts are reduced, and what malformed input gives.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/ScriptHost.h"

using vorn_test::ScriptHost;

namespace {

class GameToolsTest : public ::testing::Test {
protected:
    // gt is a Lua global, not a local, so the chunks that eval and run load later can still see
    // it.
    void SetUp() override {
        host.reset(new ScriptHost({{"scripts/main.lua", "gt = GameTools:getInstance()"}}));
    }
    void TearDown() override { host.reset(); }
    std::unique_ptr<ScriptHost> host;
};

// The result is the printed form of the value, so 4294967295 and -1 are different answers even
// though their 32 bits are the same.
struct Case {
    const char* expression;
    const char* result;
};

}  // namespace

// Operands go through the conversion before the bits are combined. For -3.7, truncation gives -3
// and adding 2^32 gives 4294967293; 2^63 * 4 is held at the largest int64, whose low 32 bits are
// all ones.
TEST_F(GameToolsTest, BitOperationsOnScriptNumbers) {
    const Case cases[] = {
        {"gt:bit_and(0xF0F0, 0xFF00)", "61440"},
        {"gt:bit_or(0xF0F0, 0x0F0F)", "65535"},
        {"gt:bit_xor(0xFF, 0x0F)", "240"},
        {"gt:bit_not(0)", "4294967295"},
        {"gt:bit_not(4294967295)", "0"},
        // The number conversion: truncation, then modulo 2^32; NaN is 0.
        {"gt:bit_not(-1)", "0"},
        {"gt:bit_and(-1, 0xFFFFFFFF)", "4294967295"},
        {"gt:bit_or(2^32 + 5, 0)", "5"},
        {"gt:bit_or(3.9, 0)", "3"},
        {"gt:bit_or(-3.7, 0)", "4294967293"},
        {"gt:bit_or(0/0, 0)", "0"},
        {"gt:bit_or(2^63 * 4, 0)", "4294967295"},  // clamped to int64, then reduced
        {"gt:bit_or('12', 1)", "13"},              // numeric text passes as a number
        {"gt:bit_not(2^31)", "2147483647"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, host->eval(c.expression)) << c.expression;
}

// For bit_shift a positive count moves right and a negative one left by its magnitude. Counts keep
// only their low 8 bits, and what remains from 32 to 255 gives 0: 264 becomes 8, so 256 moves
// right to 1, while -1 becomes 255 and clears the value.
TEST_F(GameToolsTest, ShiftsFollowTheCountRule) {
    const Case cases[] = {
        {"gt:bit_shift(1, -3)", "8"},
        {"gt:bit_shift(8, 3)", "1"},
        {"gt:bit_shift(5, 0)", "5"},
        {"gt:bit_shift(0x80000000, 31)", "1"},
        {"gt:bit_shift(1, -31)", "2147483648"},
        {"gt:bit_shift(1, -32)", "0"},
        {"gt:bit_shift(0xFFFFFFFF, 32)", "0"},
        {"gt:bit_shift(1, -256)", "1"},                 // low 8 bits of 256: 0
        {"gt:bit_shift(4, -2^31)", "4"},                // -(-2^31) has low byte 0
        {"gt:bit_move_left(1, 32)", "0"},
        {"gt:bit_move_left(1, 31)", "2147483648"},
        {"gt:bit_move_left(3, 31)", "2147483648"},      // the top bit falls off
        {"gt:bit_move_left(1, 256)", "1"},
        {"gt:bit_move_left(1, 257)", "2"},
        {"gt:bit_move_left(1, -1)", "0"},               // low 8 bits: 255
        {"gt:bit_move_left(1, 2^32 + 4)", "16"},        // the count is converted like any number
        {"gt:bit_move_right(0x80000000, 31)", "1"},
        {"gt:bit_move_right(-1, 28)", "15"},            // logical
        {"gt:bit_move_right(1, 32)", "0"},
        {"gt:bit_move_right(256, 264)", "1"},           // 264 -> 8
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, host->eval(c.expression)) << c.expression;
}

// Scripts depend on these results, so a correct rotation would break them. For (5, 1, 3), 101
// rotated right within three bits is 110, and keeping bit 2 alone leaves 4 instead of 6.
TEST_F(GameToolsTest, CycleOperationsAreKeptAsScriptsKnowThem) {
    const Case cases[] = {
        // Not a rotation: always 100.
        {"gt:bit_move_cycle_left(1, 1, 8)", "100"},
        {"gt:bit_move_cycle_left(0, 0, 0)", "100"},
        {"gt:bit_move_cycle_left(0xFFFFFFFF, 31, 32)", "100"},
        // A right rotation within width bits, masked to bit width - 1.
        {"gt:bit_move_cycle_right(1, 1, 8)", "128"},
        {"gt:bit_move_cycle_right(5, 1, 3)", "4"},
        {"gt:bit_move_cycle_right(0xF0, 4, 8)", "0"},
        {"gt:bit_move_cycle_right(0x80, 0, 8)", "128"},
        {"gt:bit_move_cycle_right(0x12345678, 4, 16)", "32768"},
        {"gt:bit_move_cycle_right(0x12345678, 4, 32)", "2147483648"},
        {"gt:bit_move_cycle_right(0xFFFFFFFF, 0, 32)", "2147483648"},
        {"gt:bit_move_cycle_right(0xFFFFFFFF, 3, 0)", "0"},   // width 0: the mask shift is by 255
        {"gt:bit_move_cycle_right(1, -1, 8)", "0"},
        {"gt:bit_move_cycle_right(0xFFFFFFFF, 4, 40)", "0"},  // mask 1 << 39 is 0
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, host->eval(c.expression)) << c.expression;
}

// The lead byte alone decides how far the walk jumps. After 255 it skips six bytes, so 'abcde' is
// swallowed and f and g make the count 3. str_utf8_char_len differs here: it gives 254 and 255 a
// length of one.
TEST_F(GameToolsTest, Utf8CharacterCount) {
    const Case cases[] = {
        {"gt:get_str_utf8_len('ab\\195\\169')", "3"},
        {"gt:get_str_utf8_len('')", "0"},
        {"gt:get_str_utf8_len('\\228\\184\\173\\230\\150\\135')", "2"},
        {"gt:get_str_utf8_len('\\240\\159\\152\\128x')", "2"},
        {"gt:get_str_utf8_len('\\128\\191a')", "3"},                 // stray continuation bytes
        {"gt:get_str_utf8_len('\\254\\128\\128\\128\\128\\128a')", "2"},  // 254 announces six here
        {"gt:get_str_utf8_len('\\255abcdefg')", "3"},                // ... and so does 255
        // Cut short by the end: counts as one, the walk ends.
        {"gt:get_str_utf8_len('a\\228\\184')", "2"},
        {"gt:get_str_utf8_len('\\255abc')", "1"},
        // The walk stops at the first zero byte.
        {"gt:get_str_utf8_len('ab\\0cd')", "2"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, host->eval(c.expression)) << c.expression;
}

TEST_F(GameToolsTest, OneInstanceAndArgumentChecks) {
    // rawequal bypasses any __eq metamethod, so this compares the script objects themselves.
    EXPECT_EQ("true", host->eval("rawequal(gt, GameTools:getInstance())"));
    // An empty string from run means the statement raised no error.
    EXPECT_EQ("", host->run("gt:setConsoleColor(3)"));
    std::string err = host->run("gt:bit_and({}, 1)");
    EXPECT_NE(std::string::npos, err.find("error in function 'bit_and'.")) << err;
    err = host->run("gt:bit_shift(1)");
    EXPECT_NE(std::string::npos, err.find("error in function 'bit_shift'.")) << err;
    // The dot call passes nil as self, so the check on the object fails before the number matters.
    err = host->run("GameTools.bit_not(nil, 1)");
    EXPECT_NE(std::string::npos, err.find("invalid 'self' in function 'bit_not'")) << err;
}
