#pragma once
// The core's MD5 routines, over the engine's digest helper (one
// implementation, engine/platform/CCMD5.h; the context is its RFC 1321
// layout: four chaining words, the bit count as two words, a 64-byte block).
//
// Threads: the context routines, MD5_sign_r and Func_bin2hex may run on any
// thread. MD5_sign's result buffer is per thread (each thread's next call
// overwrites its own), so two threads never share it.
#include <cstddef>

#include "engine/platform/CCMD5.h"

void MD5_init(engine::MD5Context* ctx);
void MD5_update(engine::MD5Context* ctx, const void* data, size_t length);
// The 16-byte digest; wipes the context.
void MD5_fini(unsigned char out[16], engine::MD5Context* ctx);

// Lowercase hexadecimal MD5 of the data (32 digits) in this thread's result
// buffer, which the thread's next call overwrites. Also prints each digest
// byte to standard output as "%d:%s\n" (its value and its two digits).
const char* MD5_sign(const void* data, size_t length);
// The same digest into the caller's 33 bytes (32 digits and a zero), without
// printing; returns out. For callers that keep digests side by side (the
// downloaders).
char* MD5_sign_r(const void* data, size_t length, char out[33]);

// A new buffer of 2n + 1 bytes: the n bytes as lowercase hexadecimal digits,
// high nibble first, zero-terminated. The caller delete[]s it.
char* Func_bin2hex(const unsigned char* bytes, size_t n);
