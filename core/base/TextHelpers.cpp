#include "core/base/TextHelpers.h"

#include <climits>

namespace {

// The lead-byte table, built at compile time from its ranges.
struct LeadByteTable {
    unsigned char length[256];
    constexpr LeadByteTable() : length() {
        for (int b = 0; b < 256; ++b) {
            unsigned char n = 1;
            if (b >= 192 && b <= 223) n = 2;
            else if (b >= 224 && b <= 239) n = 3;
            else if (b >= 240 && b <= 247) n = 4;
            else if (b >= 248 && b <= 251) n = 5;
            else if (b >= 252 && b <= 253) n = 6;
            length[b] = n;
        }
    }
};
constexpr LeadByteTable kLeadBytes;

}  // namespace

int str_utf8_char_len(unsigned char byte) { return kLeadBytes.length[byte]; }

int str_utf8_str_len(const char* text) {
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t width = 0;
    for (;;) {
        unsigned char lead = *p;
        if (lead == 0) break;
        if (lead < 0x80) {  // the common case: plain ASCII
            ++width;
            ++p;
            continue;
        }
        unsigned n = kLeadBytes.length[lead];
        if (n == 1) {
            ++width;
            ++p;
            continue;
        }
        // Look at each continuation byte before stepping over it: the end of
        // the text may come inside the sequence.
        unsigned i = 1;
        while (i < n && p[i] != 0) ++i;
        if (i < n) break;  // cut short: ends the count, adds nothing
        width += 2;
        p += n;
    }
    return width > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(width);
}
