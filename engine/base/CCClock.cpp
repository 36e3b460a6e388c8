/*
 * Supplies wall-clock time, monotonic time and random numbers. Each clock read looks at its own
 * override first and asks the system only when none is set. All random draws advance one shared
 * state in next(), and the float forms are scaled from its result.
 */
#include "engine/base/CCClock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>

namespace engine {

namespace {
// Marks a clock as not pinned, so this is the one value a clock cannot be pinned to.
constexpr uint64_t kNoOverride = UINT64_MAX;
std::atomic<uint64_t> g_wallOverride{kNoOverride};
std::atomic<uint64_t> g_monoOverride{kNoOverride};

std::mutex g_randomMutex;  // guards g_state and g_seeded
uint32_t g_state = 0;
bool g_seeded = false;

// Spreads nearby seeds apart (a murmur3-style finalizer) and keeps the
// state nonzero, which xorshift needs.
uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    // Each step above is reversible, so only an input of 0 ends as 0; it is replaced by a fixed
    // nonzero constant.
    return x ? x : 0x9E3779B9u;
}
}  // namespace

uint64_t Clock::nowMillis() {
    uint64_t o = g_wallOverride.load(std::memory_order_acquire);
    if (o != kNoOverride) return o;
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

uint64_t Clock::monotonicMillis() {
    uint64_t o = g_monoOverride.load(std::memory_order_acquire);
    if (o != kNoOverride) return o;
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Clock::setOverride(uint64_t ms) { g_wallOverride.store(ms, std::memory_order_release); }
void Clock::clearOverride() { g_wallOverride.store(kNoOverride, std::memory_order_release); }
void Clock::setMonotonicOverride(uint64_t ms) { g_monoOverride.store(ms, std::memory_order_release); }
void Clock::clearMonotonicOverride() { g_monoOverride.store(kNoOverride, std::memory_order_release); }

void Random::seed(uint32_t seed) {
    std::lock_guard<std::mutex> lock(g_randomMutex);
    g_state = mix(seed);
    g_seeded = true;
}

uint32_t Random::next() {
    std::lock_guard<std::mutex> lock(g_randomMutex);
    // Checked under the lock, so two threads drawing first cannot both seed, and an earlier seed()
    // is kept.
    if (!g_seeded) {
        std::random_device rd;
        g_state = mix(rd());
        g_seeded = true;
    }
    // Marsaglia's xorshift32 (13, 17, 5): period 2^32 - 1.
    uint32_t x = g_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    g_state = x;
    return x;
}

// A draw of 0xFFFFFFFF gives 16777215 / 16777216, just under 1; a draw below 256 gives 0.
float Random::zeroTo1() {
    // The top 24 bits fill a float's mantissa exactly, so 1.0 is never reached.
    return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f);
}

// Maps 0 to -1 and 0.5 to 0; the largest result is 1 - 2^-23.
float Random::minus1to1() { return zeroTo1() * 2.0f - 1.0f; }

}  // namespace engine
