#include "core/work/WaitDeadline.h"

#include <cstdint>

namespace work {

timespec addMilliseconds(const timespec& base, int ms) {
    if (ms < 0) ms = 0;
    int64_t sec = static_cast<int64_t>(base.tv_sec) + ms / 1000;
    int64_t nsec = static_cast<int64_t>(base.tv_nsec) + static_cast<int64_t>(ms % 1000) * 1000000;
    // The base itself may come in with a field a little out of range; one
    // normalising pass each way covers every input a clock can produce.
    while (nsec >= 1000000000) {
        nsec -= 1000000000;
        ++sec;
    }
    while (nsec < 0) {
        nsec += 1000000000;
        --sec;
    }
    timespec out;
    out.tv_sec = static_cast<time_t>(sec);
    out.tv_nsec = static_cast<long>(nsec);
    return out;
}

timespec deadlineAfter(clockid_t clock, int ms) {
    timespec now;
    clock_gettime(clock, &now);
    return addMilliseconds(now, ms);
}

}  // namespace work
