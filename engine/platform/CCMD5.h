#pragma once
// The engine's MD5 digest helper (RFC 1321).
//
// The context is the RFC's own layout, which the core's MD5_init /
// MD5_update / MD5_fini routines hand out unchanged: four 32-bit chaining
// words, the message length in bits as two 32-bit words (low word first) and
// a 64-byte block buffer holding the bytes of a block not complete yet.
//
// Any thread may use its own context; the functions keep no shared state.
#include <cstddef>
#include <cstdint>

namespace engine {

struct MD5Context {
    uint32_t state[4];
    uint32_t count[2];  // bit count: [0] low 32 bits, [1] high 32 bits
    unsigned char buffer[64];
};

void md5Init(MD5Context* ctx);
void md5Update(MD5Context* ctx, const void* data, size_t length);
// Writes the 16-byte digest and wipes the context (init it again to reuse).
void md5Final(MD5Context* ctx, unsigned char out[16]);

// One-shot digest of a buffer.
void md5(const void* data, size_t length, unsigned char out[16]);

}  // namespace engine
