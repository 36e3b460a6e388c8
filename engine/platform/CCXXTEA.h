#pragma once
// XXTEA (Wheeler and Needham's corrected Block TEA) and the engine's framing
// of encrypted files around it.
//
// Block function: the standard algorithm on n >= 2 32-bit words in place,
// 6 + 52/n cycles, delta 0x9E3779B9, 128-bit key as four words.
//
// Key: the key text's bytes up to its terminating zero, at most 16 of them
// (further bytes are ignored), zero-padded to 16 bytes and read as four
// little-endian words (byte i is bits 8*(i%4) of word i/4). A null key is
// the empty key.
//
// Framing (xxteaEncrypt / xxteaDecrypt):
//   plaintext of L bytes -> words W[0..n-1], little-endian:
//     W[0..n-2]  the plaintext, zero-padded to a whole number of words
//                (at least one word, so an empty plaintext still has one)
//     W[n-1]     L, the plaintext length
//   the n words encrypted as one block and written out little-endian, so the
//   ciphertext is 4*n bytes: 4*max(1, ceil(L/4)) + 4.
// Decryption takes a ciphertext whose length is a multiple of 4 and at least
// 8, decrypts it, and accepts it only when the length word fits the data
// (ceil(L/4) words, or L = 0 with one word) and the padding bytes are zero;
// it then reports exactly L bytes. Anything else (a wrong key, damaged or
// truncated data) is refused, except with the small chance that a wrong
// key's output happens to pass those checks.
//
// Any thread may call these.
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

void xxteaEncryptBlock(uint32_t* words, size_t count, const uint32_t key[4]);
void xxteaDecryptBlock(uint32_t* words, size_t count, const uint32_t key[4]);

// The key words of a key text (see above).
void xxteaKeyFromText(const char* key, uint32_t out[4]);

// False (and *out empty) when the plaintext is too long for the length word.
bool xxteaEncrypt(const unsigned char* data, size_t length, const char* key, std::string* out);
// False (and *out empty) when the data is not a valid ciphertext under key.
bool xxteaDecrypt(const unsigned char* data, size_t length, const char* key, std::string* out);

}  // namespace engine
