#pragma once
// Base64 of RFC 4648 (standard alphabet "A-Za-z0-9+/", "=" padding).
//
// Decoding is strict, so every value has exactly one text: the length must
// be a multiple of 4, "=" may only end the text (at most two), every other
// character must come from the alphabet (no white space), and the bits that
// padding leaves over must be zero (the RFC allows a decoder to insist).
// Any thread may call these.
#include <cstddef>
#include <string>

namespace engine {

std::string base64Encode(const unsigned char* data, size_t length);
// False on malformed input (then *out is empty). An empty text decodes to
// empty data.
bool base64Decode(const char* text, size_t length, std::string* out);

}  // namespace engine
