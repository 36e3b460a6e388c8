#pragma once
// Time and random numbers for the engine and the core.
//
// Clock: wall-clock time (ms since 1970) and a monotonic millisecond count
// (meaningful only as differences). Tests may pin either one; the two
// overrides are separate so pinning the wall clock never makes the monotonic
// count jump. Overrides are atomics: any thread may read while a test sets.
//
// Random: one process-wide xorshift32 generator behind a mutex, so seed()
// makes the whole sequence reproducible whichever thread draws. Until the
// first seed() it starts from a nondeterministic seed.
#include <cstdint>

namespace engine {

class Clock {
public:
    static uint64_t nowMillis();
    static uint64_t monotonicMillis();

    // Pins nowMillis() to ms until clearOverride().
    static void setOverride(uint64_t ms);
    static void clearOverride();
    // Pins monotonicMillis() to ms until clearMonotonicOverride().
    static void setMonotonicOverride(uint64_t ms);
    static void clearMonotonicOverride();
};

class Random {
public:
    // Any seed is valid (0 included): it is mixed before use.
    static void seed(uint32_t seed);
    // Next raw 32-bit value (never 0: xorshift's state is never 0).
    static uint32_t next();
    // Uniform in [0, 1).
    static float zeroTo1();
    // Uniform in [-1, 1).
    static float minus1to1();
};

}  // namespace engine
