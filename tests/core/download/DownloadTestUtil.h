#pragma once
// Small helpers of the download suites: file checks and bounded waits.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace vorn_test {

// Whether anything (also a dangling link) is at the path.
inline bool pathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline int64_t fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Polls a condition (running `step` between polls, e.g. a director frame)
// until it holds or the bound passes; true when it held.
inline bool waitFor(const std::function<bool()>& done, const std::function<void()>& step = nullptr,
                    double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (step)
            step();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vorn_test
