#pragma once
// Explicit byte order for wire formats, digests and file formats. Words are
// read and written byte by byte: the layout is fixed whatever the processor,
// and the product's ARM targets must not see unaligned loads. Compilers turn
// these into single loads/stores where that is allowed.
#include <cstddef>
#include <cstdint>

namespace engine {

inline uint32_t loadLE32(const void* at) {
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void storeLE32(void* at, uint32_t v) {
    unsigned char* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t loadBE32(const void* at) {
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void storeBE32(void* at, uint32_t v) {
    unsigned char* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Zeroes key material and digest state in a way the compiler may not drop
// as a dead store.
inline void secureWipe(void* p, size_t n) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--) *v++ = 0;
}

}  // namespace engine
