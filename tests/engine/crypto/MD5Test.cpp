/*
 * Checks MD5 through lowercase hex digests. Fixed reference digests pin the one-shot md5(), which
 * then serves as the reference for the init, update and final sequence. Patterned input comes from
 * a generator with a fixed seed, so a failure repeats with the same bytes. The last two tests look
 * into the context struct itself and so depend on its fields and on how it counts bits.
 */
#include <gtest/gtest.h>

#include "tests/support/Md5Vectors.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/CCMD5.h"

using namespace engine;

namespace {

std::string hex(const unsigned char d[16]) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        // High half first: the byte 0x7a gives '7', then 'a'.
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

std::string md5Hex(const std::string& data) {
    unsigned char d[16];
    md5(data.data(), data.size(), d);
    return hex(d);
}

// Deterministic bytes of every value, zeros included.
std::vector<unsigned char> pattern(size_t n) {
    std::vector<unsigned char> v(n);
    // The seed must not be zero: shifting and xoring zero yields zero again, and the pattern would
    // be constant.
    uint32_t x = 0x12345678u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v[i] = static_cast<unsigned char>(x);
    }
    return v;
}

}  // namespace

TEST(MD5Test, RFC1321TestSuite) {
    for (const vorn_test::Md5Vector& c : vorn_test::kRfc1321Md5) EXPECT_EQ(c.digest, md5Hex(c.text)) << '"' << c.text << '"';
}

TEST(MD5Test, OneMillionTimesA) {
    // 1000000 bytes are exactly 15625 blocks of 64, so the padding and the length fall in a block
    // of their own.
    EXPECT_EQ("7707d6ae4e027c70eea2a935c2296f21", md5Hex(std::string(1000000, 'a')));
}

TEST(MD5Test, LengthsAroundThePaddingLimitAndTheBlockSize) {
    // Where the length no longer fits the block (56) and at block edges;
    // reference digests from an independent implementation.
    struct Case {
        size_t count;  // of 'a'
        const char* digest;
    } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
        {57, "652b906d60af96844ebd21b674f35e93"},  {63, "b06521f39153d618550606be297466d5"},
        {64, "014842d480b571495a4a0363793f7367"},  {65, "c743a45e0d2e6a95cb859adae0248435"},
        {119, "8a7bd0732ed6a28ce75f6dabc90e1613"}, {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
        {121, "f6acfca2d47c87f2b14ca038234d3614"}, {128, "e510683b3f5ffe4093d021808bc6ff70"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.digest, md5Hex(std::string(c.count, 'a'))) << c.count;
}

TEST(MD5Test, PiecewiseUpdatesEqualTheOneShotDigest) {
    // Lengths around the 56-byte padding limit and the block size, every
    // split point, and bytes one at a time.
    for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
        std::vector<unsigned char> data = pattern(length);
        unsigned char whole[16];
        md5(data.data(), data.size(), whole);
        // Split 0 and split == length make one of the two updates empty, which must not change the
        // digest. A split such as 70 leaves 6 bytes buffered, which the second update has to
        // continue from.
        for (size_t split = 0; split <= length; ++split) {
            MD5Context ctx;
            md5Init(&ctx);
            md5Update(&ctx, data.data(), split);
            md5Update(&ctx, data.data() + split, length - split);
            unsigned char parts[16];
            md5Final(&ctx, parts);
            ASSERT_EQ(hex(whole), hex(parts)) << "length " << length << " split " << split;
        }
        MD5Context ctx;
        md5Init(&ctx);
        for (size_t i = 0; i < length; ++i) md5Update(&ctx, &data[i], 1);
        unsigned char bytes[16];
        md5Final(&ctx, bytes);
        EXPECT_EQ(hex(whole), hex(bytes)) << "length " << length << " byte by byte";
    }
}

TEST(MD5Test, ContextLayoutCountsBitsAcrossTheLowWord) {
    MD5Context ctx;
    md5Init(&ctx);
    EXPECT_EQ(0x67452301u, ctx.state[0]);
    EXPECT_EQ(0xefcdab89u, ctx.state[1]);
    EXPECT_EQ(0x98badcfeu, ctx.state[2]);
    EXPECT_EQ(0x10325476u, ctx.state[3]);
    md5Update(&ctx, "abc", 3);
    // The count is in bits, low word first: 3 bytes are 24.
    EXPECT_EQ(24u, ctx.count[0]);
    EXPECT_EQ(0u, ctx.count[1]);
    // Three bytes do not fill a block, so they wait in the buffer.
    EXPECT_EQ('c', ctx.buffer[2]);
    // 2^32 - 512 bits so far (a whole number of blocks): 65 more bytes carry
    // into the high word.
    md5Init(&ctx);
    ctx.count[0] = 0xFFFFFE00u;
    std::vector<unsigned char> data = pattern(65);
    md5Update(&ctx, data.data(), data.size());
    // 65 bytes are 520 bits: 2^32 - 512 + 520 = 2^32 + 8, which leaves 8 in the low word and 1 in
    // the high word.
    EXPECT_EQ(8u, ctx.count[0]);
    EXPECT_EQ(1u, ctx.count[1]);
}

TEST(MD5Test, FinalWipesTheContext) {
    MD5Context ctx;
    md5Init(&ctx);
    md5Update(&ctx, "secret text", 11);
    unsigned char d[16];
    md5Final(&ctx, d);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&ctx);
    // Goes over the whole struct, so buffered text and the bit count must be gone as well as the
    // state.
    for (size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(0, p[i]) << "byte " << i;
}
