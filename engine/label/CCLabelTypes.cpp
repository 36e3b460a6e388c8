/*
 * Turns UTF-8 bytes into code points and tells the line breaker which characters allow a wrap
 * without a space. Decoding a string repeats the one-character decoder over a single advancing
 * position until the end; nothing is kept between calls.
 */
#include "engine/label/CCLabelTypes.h"

namespace engine {

uint32_t utf8DecodeOne(const char* text, size_t size, size_t* pos) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = *pos;
    unsigned char b0 = s[i];
    if (b0 < 0x80) {
        *pos = i + 1;
        return b0;
    }
    // The lead byte fixes the length, the payload bits it carries and the smallest value that
    // needs that length.
    size_t len;
    uint32_t c, min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2; c = b0 & 0x1F; min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3; c = b0 & 0x0F; min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4; c = b0 & 0x07; min = 0x10000;
    } else {
        *pos = i + 1;  // continuation byte, C0/C1 or F5..FF lead
        return kUtf8Replacement;
    }
    if (size - i < len) {
        *pos = i + 1;
        return kUtf8Replacement;
    }
    for (size_t k = 1; k < len; ++k) {
        unsigned char b = s[i + k];
        if ((b & 0xC0) != 0x80) {
            *pos = i + 1;
            return kUtf8Replacement;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms get this far: E0 80 80 has valid byte patterns but gives 0, below the minimum
    // 0x800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        *pos = i + 1;
        return kUtf8Replacement;
    }
    *pos = i + len;
    return c;
}

std::vector<uint32_t> utf8Decode(const std::string& text) {
    std::vector<uint32_t> out;
    // A character uses at least one byte, so the byte count is enough room for the result.
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) out.push_back(utf8DecodeOne(text.data(), text.size(), &pos));
    return out;
}

bool isCJKCharacter(uint32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF)     // radicals, CJK punctuation, kana, unified ideographs
        || (c >= 0xAC00 && c <= 0xD7AF)     // Hangul syllables
        || (c >= 0xF900 && c <= 0xFAFF)     // compatibility ideographs
        || (c >= 0xFF00 && c <= 0xFFEF)     // full-width and half-width forms
        || (c >= 0x20000 && c <= 0x3FFFF);  // supplementary ideographs
}

}  // namespace engine
