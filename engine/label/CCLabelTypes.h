#pragma once
// Shared by the labels: text alignments and the UTF-8 decoder.
//
// The decoder never reads past the end of its input. A malformed sequence
// (a stray continuation byte, a lead byte without enough continuation
// bytes before the end, an overlong form, a surrogate, a value above
// U+10FFFF) decodes as U+FFFD and consumes exactly one byte, so decoding
// always advances and resynchronises on the next lead byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

enum CCTextAlignment { kCCTextAlignmentLeft = 0, kCCTextAlignmentCenter = 1, kCCTextAlignmentRight = 2 };
enum CCVerticalTextAlignment {
    kCCVerticalTextAlignmentTop = 0,
    kCCVerticalTextAlignmentCenter = 1,
    kCCVerticalTextAlignmentBottom = 2,
};

const uint32_t kUtf8Replacement = 0xFFFD;

// Decodes one character at text[*pos] (*pos < size) and advances *pos by
// its length (1 for a malformed sequence).
uint32_t utf8DecodeOne(const char* text, size_t size, size_t* pos);
// All characters of the text, in order.
std::vector<uint32_t> utf8Decode(const std::string& text);

// Characters between which a line may break without a space (CJK ideographs,
// kana, Hangul, CJK punctuation and full-width forms).
bool isCJKCharacter(uint32_t c);

}  // namespace engine
