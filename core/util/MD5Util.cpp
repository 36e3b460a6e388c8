/*
 * Wraps the engine's digest helper in plain functions and adds hexadecimal output. A streamed
 * digest needs MD5_init, then MD5_update for the pieces in order, then MD5_fini on the same
 * context; the signing functions hash one whole buffer and pass the digest through toHex.
 */
#include "core/util/MD5Util.h"

#include <cstdio>

namespace {
const char kHexDigits[] = "0123456789abcdef";

// Writes 2n + 1 bytes, so out must have room for the closing zero; the byte 0x4F becomes "4" then
// "f".
void toHex(const unsigned char* bytes, size_t n, char* out) {
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    out[2 * n] = '\0';
}
}  // namespace

void MD5_init(engine::MD5Context* ctx) { engine::md5Init(ctx); }

void MD5_update(engine::MD5Context* ctx, const void* data, size_t length) { engine::md5Update(ctx, data, length); }

void MD5_fini(unsigned char out[16], engine::MD5Context* ctx) { engine::md5Final(ctx, out); }

const char* MD5_sign(const void* data, size_t length) {
    // Per thread: the downloaders digest on their own threads.
    static thread_local char result[33];
    unsigned char digest[16];
    engine::md5(data, length, digest);
    toHex(digest, 16, result);
    for (int i = 0; i < 16; ++i) {
        char two[3] = {result[2 * i], result[2 * i + 1], '\0'};
        std::printf("%d:%s\n", digest[i], two);
    }
    return result;
}

char* MD5_sign_r(const void* data, size_t length, char out[33]) {
    unsigned char digest[16];
    engine::md5(data, length, digest);
    toHex(digest, 16, out);
    return out;
}

char* Func_bin2hex(const unsigned char* bytes, size_t n) {
    char* out = new char[2 * n + 1];
    toHex(bytes, n, out);
    return out;
}
