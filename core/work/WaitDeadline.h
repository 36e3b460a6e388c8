#pragma once
// Absolute deadlines for the timed waits of Event and Semaphore.
//
// A deadline is "now plus ms": the milliseconds are split into whole seconds
// and a sub-second rest before they meet the clock's nanosecond field, and
// the sum is carried at once. Nothing is multiplied in `long`, so a 32-bit
// target (where tv_nsec and long are 32 bits) gets the same deadline as a
// 64-bit one: 1500 ms from 0.999999999 s is 2.499999999 s, never a negative
// or oversized nanosecond field.
#include <time.h>

namespace work {

// `base` plus `ms` (ms >= 0) with the nanosecond field kept in [0, 1e9).
timespec addMilliseconds(const timespec& base, int ms);

// Now on `clock` plus `ms` (ms >= 0).
timespec deadlineAfter(clockid_t clock, int ms);

}  // namespace work
