#pragma once
// 32-bit bit operations and a UTF-8 character count for scripts.
//
// Script numbers reach these as unsigned 32-bit values through the bindings'
// defined conversion: NaN gives 0, otherwise the number is truncated to a
// 64-bit integer (clamped to its range) and reduced modulo 2^32, so -1 is
// 0xFFFFFFFF and 2^32 + 5 is 5 on every platform (an unchecked C cast would
// be undefined here, and saturated negatives to 0 on ARM). Shift counts come
// the same way as signed 32-bit integers. Results are unsigned 32-bit.
//
// Shift rule: a count uses only its low 8 bits (0..255); a count of 32 or
// more after that gives 0. Main thread (scripts) or any thread: no state.
#include <cstdint>

#include "core/base/Singleton.h"

class GameTools : public Base::Singleton<GameTools> {
public:
    unsigned int bit_and(unsigned int a, unsigned int b) const { return a & b; }
    unsigned int bit_or(unsigned int a, unsigned int b) const { return a | b; }
    unsigned int bit_xor(unsigned int a, unsigned int b) const { return a ^ b; }
    unsigned int bit_not(unsigned int a) const { return ~a; }

    // n < 0: a shifted left by -n; n > 0: a shifted right (logical) by n;
    // n = 0: a.
    unsigned int bit_shift(unsigned int a, int n) const;
    unsigned int bit_move_left(unsigned int a, int n) const;
    unsigned int bit_move_right(unsigned int a, int n) const;

    // These two are kept bit-exact as scripts and server-side checks know
    // them; neither is a rotation. The left one answers 100 whatever its
    // arguments.
    unsigned int bit_move_cycle_left(unsigned int a, int n, int width) const;
    // ((a >> n) | (a << (width - n))) & (1 << (width - 1)), every shift by
    // the rule above: a right rotation by n within width bits, of which the
    // mask keeps only bit width - 1 (width 0 gives 0).
    unsigned int bit_move_cycle_right(unsigned int a, int n, int width) const;

    // Nothing to colour on this platform.
    void setConsoleColor(int colour) const {}

    // Characters of zero-terminated text: each step counts one and advances
    // by the length its first byte announces (below 192 one byte, 192..223
    // two, 224..239 three, 240..247 four, 248..251 five, 252..255 six). A
    // sequence cut short by the end counts as one and ends the walk. 0 for
    // null text.
    int get_str_utf8_len(const char* text) const;

    // The shift rule on its own: a left / logical right shift by the low 8
    // bits of count, 0 for 32 or more.
    static uint32_t shiftLeft(uint32_t a, int64_t count);
    static uint32_t shiftRight(uint32_t a, int64_t count);

private:
    friend class Base::Singleton<GameTools>;
    GameTools() = default;
};
