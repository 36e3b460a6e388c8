/*
 * Computes a digest over input that may arrive in pieces of any size, with all progress held in
 * the caller's MD5Context. md5Init sets the start values, md5Update adds to the bit count and
 * hands complete 64-byte blocks to transform, and an incomplete tail waits in ctx->buffer for the
 * next call. The number of waiting bytes is not stored but derived from the bit count, so the
 * count and the buffer must change together. md5Final sends the padding and the length through
 * md5Update, then reads the digest from the chaining words.
 */
#include "engine/platform/CCMD5.h"

#include <cstring>

#include "engine/base/ByteOrder.h"

namespace engine {

namespace {


// s must lie in 1..31, because a shift by 32 is undefined; the steps below use 4 to 23.
inline uint32_t rotl(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

// The four rounds. Each step: a = b + ((a + f(b,c,d) + X[k] + T[i]) <<< s).
// The round functions are written so that as little as possible waits for
// b, the result of the step before (the chain of steps is what limits speed):
// G's two halves are disjoint bit sets, so (c & ~d) + (b & d) equals their OR.
#define VORN_MD5_F(a, b, c, d, x, t, s)          \
    a += (x) + (t);                              \
    a += ((d) ^ ((b) & ((c) ^ (d))));            \
    a = rotl(a, s) + (b);
#define VORN_MD5_G(a, b, c, d, x, t, s)          \
    a += (x) + (t) + ((c) & ~(d));               \
    a += ((b) & (d));                            \
    a = rotl(a, s) + (b);
// The parity of the three words. c ^ d is bracketed so it can be computed before b is ready.
#define VORN_MD5_H(a, b, c, d, x, t, s)          \
    a += (x) + (t);                              \
    a += ((b) ^ ((c) ^ (d)));                    \
    a = rotl(a, s) + (b);
#define VORN_MD5_I(a, b, c, d, x, t, s)          \
    a += (x) + (t);                              \
    a += ((c) ^ ((b) | ~(d)));                   \
    a = rotl(a, s) + (b);

// Processes whole 64-byte blocks.
void transform(uint32_t state[4], const unsigned char* p, size_t blocks) {
    // The working words carry over from block to block and are stored back after the loop, so zero
    // blocks leave the state unchanged.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, p += 64) {
        uint32_t x[16];
        // Words are read low byte first on any machine: bytes 01 02 03 04 give 0x04030201.
        for (int i = 0; i < 16; ++i) x[i] = loadLE32(p + 4 * i);
        // The values from before the block are added back after the 64 steps, chaining this block
        // to the ones before it.
        const uint32_t sa = a, sb = b, sc = c, sd = d;

        // Each step overwrites its first argument, and the next step takes that word as its b, so
        // the names rotate and line up again after four steps. Word order differs by round: step i
        // (0..15) uses x[i], then x[(5i+1) mod 16], x[(3i+5) mod 16] and x[7i mod 16]. The steps
        // depend on each other and cannot be reordered.
        VORN_MD5_F(a, b, c, d, x[0], 0xd76aa478u, 7)
        VORN_MD5_F(d, a, b, c, x[1], 0xe8c7b756u, 12)
        VORN_MD5_F(c, d, a, b, x[2], 0x242070dbu, 17)
        VORN_MD5_F(b, c, d, a, x[3], 0xc1bdceeeu, 22)
        VORN_MD5_F(a, b, c, d, x[4], 0xf57c0fafu, 7)
        VORN_MD5_F(d, a, b, c, x[5], 0x4787c62au, 12)
        VORN_MD5_F(c, d, a, b, x[6], 0xa8304613u, 17)
        VORN_MD5_F(b, c, d, a, x[7], 0xfd469501u, 22)
        VORN_MD5_F(a, b, c, d, x[8], 0x698098d8u, 7)
        VORN_MD5_F(d, a, b, c, x[9], 0x8b44f7afu, 12)
        VORN_MD5_F(c, d, a, b, x[10], 0xffff5bb1u, 17)
        VORN_MD5_F(b, c, d, a, x[11], 0x895cd7beu, 22)
        VORN_MD5_F(a, b, c, d, x[12], 0x6b901122u, 7)
        VORN_MD5_F(d, a, b, c, x[13], 0xfd987193u, 12)
        VORN_MD5_F(c, d, a, b, x[14], 0xa679438eu, 17)
        VORN_MD5_F(b, c, d, a, x[15], 0x49b40821u, 22)

        VORN_MD5_G(a, b, c, d, x[1], 0xf61e2562u, 5)
        VORN_MD5_G(d, a, b, c, x[6], 0xc040b340u, 9)
        VORN_MD5_G(c, d, a, b, x[11], 0x265e5a51u, 14)
        VORN_MD5_G(b, c, d, a, x[0], 0xe9b6c7aau, 20)
        VORN_MD5_G(a, b, c, d, x[5], 0xd62f105du, 5)
        VORN_MD5_G(d, a, b, c, x[10], 0x02441453u, 9)
        VORN_MD5_G(c, d, a, b, x[15], 0xd8a1e681u, 14)
        VORN_MD5_G(b, c, d, a, x[4], 0xe7d3fbc8u, 20)
        VORN_MD5_G(a, b, c, d, x[9], 0x21e1cde6u, 5)
        VORN_MD5_G(d, a, b, c, x[14], 0xc33707d6u, 9)
        VORN_MD5_G(c, d, a, b, x[3], 0xf4d50d87u, 14)
        VORN_MD5_G(b, c, d, a, x[8], 0x455a14edu, 20)
        VORN_MD5_G(a, b, c, d, x[13], 0xa9e3e905u, 5)
        VORN_MD5_G(d, a, b, c, x[2], 0xfcefa3f8u, 9)
        VORN_MD5_G(c, d, a, b, x[7], 0x676f02d9u, 14)
        VORN_MD5_G(b, c, d, a, x[12], 0x8d2a4c8au, 20)

        VORN_MD5_H(a, b, c, d, x[5], 0xfffa3942u, 4)
        VORN_MD5_H(d, a, b, c, x[8], 0x8771f681u, 11)
        VORN_MD5_H(c, d, a, b, x[11], 0x6d9d6122u, 16)
        VORN_MD5_H(b, c, d, a, x[14], 0xfde5380cu, 23)
        VORN_MD5_H(a, b, c, d, x[1], 0xa4beea44u, 4)
        VORN_MD5_H(d, a, b, c, x[4], 0x4bdecfa9u, 11)
        VORN_MD5_H(c, d, a, b, x[7], 0xf6bb4b60u, 16)
        VORN_MD5_H(b, c, d, a, x[10], 0xbebfbc70u, 23)
        VORN_MD5_H(a, b, c, d, x[13], 0x289b7ec6u, 4)
        VORN_MD5_H(d, a, b, c, x[0], 0xeaa127fau, 11)
        VORN_MD5_H(c, d, a, b, x[3], 0xd4ef3085u, 16)
        VORN_MD5_H(b, c, d, a, x[6], 0x04881d05u, 23)
        VORN_MD5_H(a, b, c, d, x[9], 0xd9d4d039u, 4)
        VORN_MD5_H(d, a, b, c, x[12], 0xe6db99e5u, 11)
        VORN_MD5_H(c, d, a, b, x[15], 0x1fa27cf8u, 16)
        VORN_MD5_H(b, c, d, a, x[2], 0xc4ac5665u, 23)

        VORN_MD5_I(a, b, c, d, x[0], 0xf4292244u, 6)
        VORN_MD5_I(d, a, b, c, x[7], 0x432aff97u, 10)
        VORN_MD5_I(c, d, a, b, x[14], 0xab9423a7u, 15)
        VORN_MD5_I(b, c, d, a, x[5], 0xfc93a039u, 21)
        VORN_MD5_I(a, b, c, d, x[12], 0x655b59c3u, 6)
        VORN_MD5_I(d, a, b, c, x[3], 0x8f0ccc92u, 10)
        VORN_MD5_I(c, d, a, b, x[10], 0xffeff47du, 15)
        VORN_MD5_I(b, c, d, a, x[1], 0x85845dd1u, 21)
        VORN_MD5_I(a, b, c, d, x[8], 0x6fa87e4fu, 6)
        VORN_MD5_I(d, a, b, c, x[15], 0xfe2ce6e0u, 10)
        VORN_MD5_I(c, d, a, b, x[6], 0xa3014314u, 15)
        VORN_MD5_I(b, c, d, a, x[13], 0x4e0811a1u, 21)
        VORN_MD5_I(a, b, c, d, x[4], 0xf7537e82u, 6)
        VORN_MD5_I(d, a, b, c, x[11], 0xbd3af235u, 10)
        VORN_MD5_I(c, d, a, b, x[2], 0x2ad7d2bbu, 15)
        VORN_MD5_I(b, c, d, a, x[9], 0xeb86d391u, 21)

        a += sa;
        b += sb;
        c += sc;
        d += sd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef VORN_MD5_F
#undef VORN_MD5_G
#undef VORN_MD5_H
#undef VORN_MD5_I

}  // namespace

void md5Init(MD5Context* ctx) {
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xefcdab89u;
    ctx->state[2] = 0x98badcfeu;
    ctx->state[3] = 0x10325476u;
    ctx->count[0] = 0;
    ctx->count[1] = 0;
    // The digest does not depend on this, since buffer bytes are written before transform reads
    // them.
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
}

// How the input is split does not affect the digest. For 100 bytes and then 50, the first call
// transforms 64 and keeps 36; the second fills the block with 28, transforms it and keeps 22.
void md5Update(MD5Context* ctx, const void* data, size_t length) {
    // Also keeps a null pointer with length 0 away from memcpy.
    if (length == 0) return;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // Bytes already waiting, 0 to 63, taken before the count changes below. 288 bits are 36 bytes,
    // so 36 are waiting.
    size_t used = (ctx->count[0] >> 3) & 63;

    // The message length counts modulo 2^64 bits, as the RFC defines it.
    uint64_t bits = static_cast<uint64_t>(length) << 3;
    uint32_t low = ctx->count[0] + static_cast<uint32_t>(bits);
    // An unsigned sum smaller than its operand has wrapped: 0xFFFFFFF8 plus 8 bits gives 0 and
    // carries one into the high word.
    if (low < ctx->count[0]) ++ctx->count[1];
    ctx->count[0] = low;
    // Nonzero once a single call brings 512 MiB or more.
    ctx->count[1] += static_cast<uint32_t>(bits >> 32);

    if (used) {
        size_t room = 64 - used;
        // When length equals room the block is completed and processed below, so a full block is
        // not left waiting.
        if (length < room) {
            std::memcpy(ctx->buffer + used, p, length);
            return;
        }
        std::memcpy(ctx->buffer + used, p, room);
        transform(ctx->state, ctx->buffer, 1);
        p += room;
        length -= room;
    }
    size_t blocks = length / 64;
    if (blocks) {
        // Whole blocks are read straight from the caller's memory, without passing through the
        // buffer.
        transform(ctx->state, p, blocks);
        p += blocks * 64;
        length -= blocks * 64;
    }
    // The buffer is free here: it was empty on entry or its block was just processed. The tail
    // therefore starts at offset 0.
    if (length) std::memcpy(ctx->buffer, p, length);
}

void md5Final(MD5Context* ctx, unsigned char out[16]) {
    unsigned char lengthBytes[8];
    // The length must be saved before padding, because md5Update counts the padding bytes too.
    storeLE32(lengthBytes, ctx->count[0]);
    storeLE32(lengthBytes + 4, ctx->count[1]);

    // Pad with 0x80 and zeros up to 56 bytes mod 64, then the bit length.
    static const unsigned char kPadding[64] = {0x80};
    size_t used = (ctx->count[0] >> 3) & 63;
    // Between 1 and 64 bytes, so the 0x80 marker fits in and kPadding is long enough. With 3 bytes
    // waiting it is 53 (3 + 53 + 8 = 64); with 56 waiting the length no longer fits, so it is 64
    // (56 + 64 + 8 = 128).
    size_t padLength = used < 56 ? 56 - used : 120 - used;
    md5Update(ctx, kPadding, padLength);
    // These 8 bytes complete the last block, so the state is final after this call.
    md5Update(ctx, lengthBytes, 8);

    for (int i = 0; i < 4; ++i) storeLE32(out + 4 * i, ctx->state[i]);
    secureWipe(ctx, sizeof *ctx);
}

// The context lives on the stack and is wiped by md5Final before returning.
void md5(const void* data, size_t length, unsigned char out[16]) {
    MD5Context ctx;
    md5Init(&ctx);
    md5Update(&ctx, data, length);
    md5Final(&ctx, out);
}

}  // namespace engine
