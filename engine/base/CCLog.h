#pragma once
// The engine's log. Every line goes to one sink: standard error by default,
// and to an in-memory capture that tests can switch on, read and clear.
// Lines are recorded without their trailing newline.
#include <string>
#include <vector>

namespace engine {

enum class LogKind { Engine, Android };

// Android log priorities (the values of the platform's log header).
enum AndroidLogPriority { ANDROID_LOG_VERBOSE = 2, ANDROID_LOG_DEBUG = 3, ANDROID_LOG_INFO = 4,
                          ANDROID_LOG_WARN = 5, ANDROID_LOG_ERROR = 6, ANDROID_LOG_FATAL = 7 };

struct LogLine {
    LogKind kind;
    int priority;     // Android priority; 0 for engine lines
    std::string tag;  // Android tag; empty for engine lines
    std::string text;
};

// printf-style engine log line.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Android log stand-in: (priority, tag, text).
void androidLog(int priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The engine's assertion tag and its "%s function:%s line:%d" line.
extern const char* const kAssertTag;
#define VORN_ASSERT_LOG(cond, msg)                                                              \
    do {                                                                                        \
        if (!(cond))                                                                            \
            engine::androidLog(engine::ANDROID_LOG_ERROR, engine::kAssertTag,                   \
                               "%s function:%s line:%d", (msg), __FUNCTION__, __LINE__);        \
    } while (0)

class LogCapture {
public:
    // Starts capturing (and clears what was captured before).
    static void start();
    static void stop();
    static std::vector<LogLine> lines();
    static void clear();
    // True when some captured line contains the text.
    static bool contains(const std::string& text);
    // Mutes standard error while capturing (tests that expect noisy output).
    static void setEcho(bool echo);
};

}  // namespace engine
