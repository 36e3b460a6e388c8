/*
 * Turns bytes into Base64 text and back, three bytes to four characters, through a 24-bit group.
 * The decoder looks characters up in a table built from the encoder's alphabet, so the two cannot
 * disagree. It collects into a local string and hands that over only on success.
 */
#include "engine/platform/CCBase64.h"

#include <cstdint>
#include <utility>

namespace engine {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Character -> 6-bit value, 0xFF for characters outside the alphabet.
struct DecodeTable {
    uint8_t value[256];
    DecodeTable() {
        for (int i = 0; i < 256; ++i) value[i] = 0xFF;
        // Stopping at 64 leaves out the terminating NUL of kAlphabet, so a NUL character in the
        // input stays invalid.
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    }
};
const DecodeTable kDecode;

}  // namespace

std::string base64Encode(const unsigned char* data, size_t length) {
    std::string out;
    if (length == 0) return out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5, 46 and gives "TWFu".
        uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    size_t rest = length - i;
    if (rest == 1) {
        // One byte fills two characters, the second ending in four zero bits: "M" gives "TQ==".
        uint32_t v = uint32_t(data[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool base64Decode(const char* text, size_t length, std::string* out) {
    if (!out) return false;
    out->clear();
    if (length == 0) return true;
    if (!text || length % 4 != 0) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t padding = 0;
    // The length is a nonzero multiple of 4 here, so length - 2 stays inside the text.
    if (p[length - 1] == '=') padding = (p[length - 2] == '=') ? 2 : 1;
    std::string result;
    result.reserve(length / 4 * 3);
    for (size_t i = 0; i < length; i += 4) {
        bool last = (i + 4 == length);
        size_t digits = last ? 4 - padding : 4;
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            // Positions under the padding count as zero, so v is 24 bits wide in every group and
            // the shifts below hold.
            uint8_t d = 0;
            if (k < digits) {
                d = kDecode.value[p[i + k]];
                if (d == 0xFF) return false;  // also catches "=" before the end
            }
            v = (v << 6) | d;
        }
        result += static_cast<char>((v >> 16) & 0xFF);
        if (digits >= 3) result += static_cast<char>((v >> 8) & 0xFF);
        if (digits == 4) result += static_cast<char>(v & 0xFF);
        // Leftover bits under the padding must be zero.
        if (digits == 2 && (v & 0xFFFF) != 0) return false;
        // "TWF=" fails here: F is 5, which leaves 0x40 in the low byte, while "TWE=" leaves 0.
        if (digits == 3 && (v & 0xFF) != 0) return false;
    }
    *out = std::move(result);
    return true;
}

}  // namespace engine
