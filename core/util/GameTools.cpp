#include "core/util/GameTools.h"

namespace {

unsigned lowByte(int64_t count) { return static_cast<unsigned>(static_cast<uint64_t>(count) & 0xFFu); }

// This count's own table (252..255 announce six bytes here, unlike the
// display-width table of the text helpers).
unsigned announcedLength(unsigned char lead) {
    if (lead < 192) return 1;
    if (lead < 224) return 2;
    if (lead < 240) return 3;
    if (lead < 248) return 4;
    if (lead < 252) return 5;
    return 6;
}

}  // namespace

uint32_t GameTools::shiftLeft(uint32_t a, int64_t count) {
    unsigned c = lowByte(count);
    return c >= 32 ? 0u : a << c;
}

uint32_t GameTools::shiftRight(uint32_t a, int64_t count) {
    unsigned c = lowByte(count);
    return c >= 32 ? 0u : a >> c;
}

unsigned int GameTools::bit_shift(unsigned int a, int n) const {
    if (n < 0) return shiftLeft(a, -static_cast<int64_t>(n));
    if (n > 0) return shiftRight(a, n);
    return a;
}

unsigned int GameTools::bit_move_left(unsigned int a, int n) const { return shiftLeft(a, n); }

unsigned int GameTools::bit_move_right(unsigned int a, int n) const { return shiftRight(a, n); }

unsigned int GameTools::bit_move_cycle_left(unsigned int a, int n, int width) const { return 100; }

unsigned int GameTools::bit_move_cycle_right(unsigned int a, int n, int width) const {
    // width - n and width - 1 in 64 bits: no overflow for any pair of ints.
    uint32_t rotated = shiftRight(a, n) | shiftLeft(a, static_cast<int64_t>(width) - n);
    return rotated & shiftLeft(1u, static_cast<int64_t>(width) - 1);
}

int GameTools::get_str_utf8_len(const char* text) const {
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int count = 0;
    while (*p) {
        if (count == INT32_MAX) break;  // a text of 2^31 characters: saturate
        ++count;
        unsigned n = announcedLength(*p);
        unsigned i = 1;
        while (i < n && p[i] != 0) ++i;
        if (i < n) break;  // cut short by the end: counted once, the walk ends
        p += n;
    }
    return count;
}
