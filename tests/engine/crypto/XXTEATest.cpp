/*
 * Pins XXTEA at two levels: the block functions, which work on 32-bit words in place, and the
 * string functions, which put a frame around them. A frame is the plaintext packed into
 * little-endian words, padded with zeros and followed by one word with its byte length, all
 * encrypted as a single block. Some tests cross the levels, opening a string ciphertext with the
 * block function or building a frame by hand, so both must agree on byte order and on the key made
 * from text. A wrong key or damaged data shows only as an implausible length word or padding.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/CCXXTEA.h"

using namespace engine;

namespace {

// plain and cipher have the same number of words, as the block functions neither add nor drop any.
struct BlockCase {
    uint32_t key[4];
    std::vector<uint32_t> plain;
    std::vector<uint32_t> cipher;
};

// The data goes in with its size and may hold zero bytes; the key is a C string and ends at its
// first zero.
bool encrypt(const std::string& plain, const char* key, std::string* out) {
    return xxteaEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), key, out);
}
bool decrypt(const std::string& cipher, const char* key, std::string* out) {
    return xxteaDecrypt(reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(), key, out);
}

// Reads the i-th little-endian word: the bytes 61 62 63 64 give 0x64636261. The top byte is
// widened to uint32_t before the shift, because a value of 128 or more shifted by 24 does not fit
// an int.
uint32_t word(const std::string& s, size_t i) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data()) + 4 * i;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

TEST(XXTEATest, BlockFunctionVectors) {
    // The first is the published all-zero vector (ciphertext bytes
    // ab043705 808c5d57); the others were checked against an independent
    // implementation. Words are as the block function sees them.
    std::vector<BlockCase> cases = {
        {{0, 0, 0, 0}, {0, 0}, {0x053704ab, 0x575d8c80}},
        {{0, 0, 0, 0}, {0x04030201, 0x08070605}, {0x7d6dda95, 0xc7e9a446}},
        {{0x67452301, 0x78563412, 0x89674523, 0x9a785634}, {0, 0}, {0x6caa405b, 0x45ea3b71}},
        {{0x01234567, 0x12345678, 0x23456789, 0x3456789a}, {0x01020304, 0x05060708}, {0x6c357a4b, 0x5997da2e}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0xe6c8d5ff, 0x070fb6e4, 0x98a534f7, 0xac03e399}},
        {{0x00010203, 0x04050607, 0x08090a0b, 0x0c0d0e0f},
         {0x00112233, 0x44556677, 0x8899aabb, 0xccddeeff, 0x01234567},
         {0xda9d78e8, 0x20a77cc8, 0x8f0ac8d1, 0x190b9037, 0xa111e47d}},
        {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
         {0xffffffff, 0xffffffff, 0xffffffff},
         {0xb36e89ad, 0x738770b0, 0x93158ac3}},
    };
    // 53 words: the fewest cycles (6) the algorithm runs.
    BlockCase longCase{{0x9e3779b9, 1, 2, 3}, {}, {
        0x23fa21d6, 0x8f6948a5, 0x898a38d0, 0xfc266dd1, 0x50296770, 0x2bad6f66, 0xe8afd935, 0x20e90d9a,
        0x8ca0fd51, 0x51748888, 0x77be990e, 0xff61d6b6, 0x0ac31fdf, 0x408fa929, 0x15a98fb9, 0xa4fef7ba,
        0xca927364, 0xb168cb03, 0x3ab4a4ae, 0xe62cf9e6, 0xcf8ab36b, 0x965a5778, 0x71a0671d, 0x3455c4d2,
        0xb4ce8a42, 0xbb89230d, 0xf30286c9, 0xab859a6f, 0x91ddc06d, 0xf69ab766, 0x657dc2ee, 0x766e8397,
        0xce29ef72, 0x83266754, 0x84ccd937, 0x246c432c, 0x41427432, 0x17ed9b7b, 0xdfa4d601, 0x40ca8bb6,
        0x351680d7, 0x2524edb8, 0x4a234012, 0xfabe4cb6, 0xe19175bb, 0xcef0bcbb, 0x40e8e236, 0x2cd7b859,
        0x28b0fd5a, 0xb5ac7e6b, 0xcae4f742, 0x6156ecc5, 0x8b87faf2}};
    // Each word repeats its index in all four bytes: word 2 is 0x02020202 and the last, word 52,
    // is 0x34343434.
    for (uint32_t i = 0; i < 53; ++i) longCase.plain.push_back(i * 0x01010101u);
    cases.push_back(longCase);

    for (size_t c = 0; c < cases.size(); ++c) {
        // Works on a copy because the block functions overwrite their input. Decrypting the same
        // buffer must then bring the plain words back.
        std::vector<uint32_t> v = cases[c].plain;
        xxteaEncryptBlock(v.data(), v.size(), cases[c].key);
        EXPECT_EQ(cases[c].cipher, v) << "case " << c;
        xxteaDecryptBlock(v.data(), v.size(), cases[c].key);
        EXPECT_EQ(cases[c].plain, v) << "case " << c;
    }
}

TEST(XXTEATest, FramingStoresTheLengthAfterTheZeroPaddedData) {
    std::string cipher;
    ASSERT_TRUE(encrypt("abcde", "key", &cipher));
    // Five bytes need two data words, and the length word makes three: 12 bytes.
    ASSERT_EQ(12u, cipher.size());
    std::vector<uint32_t> w = {word(cipher, 0), word(cipher, 1), word(cipher, 2)};
    uint32_t k[4];
    xxteaKeyFromText("key", k);
    // The first key character goes into the lowest byte, so "key" gives 0x0079656b and leaves the
    // other three words zero.
    EXPECT_EQ(uint32_t('k' | ('e' << 8) | ('y' << 16)), k[0]);
    EXPECT_EQ(0u, k[1] | k[2] | k[3]);
    xxteaDecryptBlock(w.data(), w.size(), k);
    // "abcd" fills the first word, 'e' sits in the low byte of the second under three zero bytes,
    // and the last word is the length, 5.
    EXPECT_EQ((std::vector<uint32_t>{0x64636261u, 0x00000065u, 5u}), w);
}

TEST(XXTEATest, FramesWithABadLengthWordOrPaddingAreRefused) {
    // Frames built with the block function under the right key, so only the
    // framing rules can refuse them.
    uint32_t k[4];
    xxteaKeyFromText("key", k);
    struct Case {
        std::vector<uint32_t> words;  // data words, then the length word
        bool valid;
        // Size of the output after the call; a refused frame must leave it empty.
        size_t length;
    } cases[] = {
        {{0x64636261u, 0x00000065u, 5u}, true, 5},
        {{0x64636261u, 0x00006665u, 5u}, false, 0},  // non-zero padding
        {{0x64636261u, 0x00000000u, 4u}, false, 0},  // one (zero) word too many for 4 bytes
        {{0x64636261u, 0x00000065u, 9u}, false, 0},  // longer than the data
        {{0x64636261u, 0x00000065u, 0xFFFFFFFFu}, false, 0},
        {{0x00000000u, 0u}, true, 0},                // the empty plaintext
        {{0x00000001u, 0u}, false, 0},               // ... with non-zero padding
        {{0x64636261u, 4u}, true, 4},
        {{0x64636261u, 0u}, false, 0},
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        std::vector<uint32_t> w = cases[c].words;
        xxteaEncryptBlock(w.data(), w.size(), k);
        std::string cipher(4 * w.size(), '\0');
        // Writes the words out lowest byte first, the inverse of word().
        for (size_t i = 0; i < w.size(); ++i)
            for (int b = 0; b < 4; ++b) cipher[4 * i + b] = static_cast<char>(w[i] >> (8 * b));
        std::string out;
        EXPECT_EQ(cases[c].valid, decrypt(cipher, "key", &out)) << "case " << c;
        EXPECT_EQ(cases[c].length, out.size()) << "case " << c;
    }
}

TEST(XXTEATest, RoundTripsOfEveryShortLengthAndBinaryData) {
    // The third key fills all sixteen key bytes exactly; the fourth is longer than the key can
    // use.
    const char* keys[] = {"", "k", "0123456789abcdef", "a key longer than sixteen bytes"};
    for (const char* key : keys) {
        for (size_t length = 0; length <= 40; ++length) {
            std::string plain;
            for (size_t i = 0; i < length; ++i) plain += static_cast<char>((i * 37) & 0xFF);  // zeros too
            std::string cipher, back = "junk";
            ASSERT_TRUE(encrypt(plain, key, &cipher));
            // An empty plaintext still takes one zero data word, so its frame is 8 bytes, the two
            // words XXTEA needs at least. Length 5 gives (5 + 3) / 4 = 2 data words and 12 bytes.
            size_t words = length == 0 ? 1 : (length + 3) / 4;
            ASSERT_EQ(4 * words + 4, cipher.size()) << length;
            ASSERT_TRUE(decrypt(cipher, key, &back)) << "key '" << key << "' length " << length;
            ASSERT_EQ(plain, back);
        }
    }
    std::string big(100000, '\0');
    // The product is taken before the shift: i = 1 gives 7919 >> 3 = 989, stored as its low byte
    // 0xDD.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 >> 3);
    std::string cipher, back;
    ASSERT_TRUE(encrypt(big, "layout-key", &cipher));
    ASSERT_TRUE(decrypt(cipher, "layout-key", &back));
    EXPECT_EQ(big, back);
}

TEST(XXTEATest, KeyIsTheTextUpToItsZeroAndAtMostSixteenBytes) {
    std::string a, b;
    ASSERT_TRUE(encrypt("same plaintext", "0123456789abcdefXYZ", &a));
    ASSERT_TRUE(encrypt("same plaintext", "0123456789abcdef", &b));
    EXPECT_EQ(a, b);
    // The bytes after the first zero must not reach the key, so this has to equal "ab".
    const char withZero[] = {'a', 'b', '\0', 'c', 'd', '\0'};
    ASSERT_TRUE(encrypt("same plaintext", withZero, &a));
    ASSERT_TRUE(encrypt("same plaintext", "ab", &b));
    EXPECT_EQ(a, b);
    // A null key counts as the empty text.
    ASSERT_TRUE(encrypt("same plaintext", nullptr, &a));
    ASSERT_TRUE(encrypt("same plaintext", "", &b));
    EXPECT_EQ(a, b);
    // Guards the equalities above: they would also hold if the key were ignored.
    ASSERT_TRUE(encrypt("same plaintext", "ab", &a));
    ASSERT_TRUE(encrypt("same plaintext", "ac", &b));
    EXPECT_NE(a, b);
}

TEST(XXTEATest, WrongKeyDamagedOrShortDataIsRefused) {
    std::string cipher, out;
    const std::string plain = "{\"widgetTree\": {\"name\": \"root\"}}";
    ASSERT_TRUE(encrypt(plain, "right key", &cipher));

    for (const char* wrong : {"wrong key", "right kez", "", "right key!"}) {
        // Set again for each key, so an empty result proves that the refusal itself cleared the
        // output.
        out = "junk";
        EXPECT_FALSE(decrypt(cipher, wrong, &out)) << wrong;
        EXPECT_TRUE(out.empty()) << wrong;
    }
    // The ciphertext is 36 bytes (32 of text and the length word). Steps of 5 hit every byte
    // position within a word, from the first word to the last. One flipped bit garbles the result
    // because the whole text is one block.
    for (size_t i = 0; i < cipher.size(); i += 5) {
        std::string damaged = cipher;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x10);
        EXPECT_FALSE(decrypt(damaged, "right key", &out)) << "byte " << i;
    }
    // Too short, or not whole words.
    for (size_t length : {0u, 4u, 7u}) EXPECT_FALSE(decrypt(cipher.substr(0, length), "right key", &out)) << length;
    EXPECT_FALSE(decrypt(cipher.substr(0, cipher.size() - 1), "right key", &out));
    // Cutting or adding a whole word keeps the size a multiple of 4, so the size check passes and
    // the garbled frame has to be what gives it away.
    EXPECT_FALSE(decrypt(cipher.substr(0, cipher.size() - 4), "right key", &out));
    EXPECT_FALSE(decrypt(cipher + "abcd", "right key", &out));
    EXPECT_FALSE(xxteaDecrypt(nullptr, 16, "right key", &out));
    // Plain text that is not ciphertext at all.
    EXPECT_FALSE(decrypt(plain.substr(0, 32), "right key", &out));
}
