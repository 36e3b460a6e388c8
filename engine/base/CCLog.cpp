/*
 * Formats printf-style messages into strings and hands them to one emit step, which writes to
 * standard error and, while capture is on, appends to a list. Formatting happens before the mutex
 * is taken, so the lock covers only output and shared state. The capture functions take the same
 * mutex, so they can run alongside logging threads.
 */
#include "engine/base/CCLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace engine {

const char* const kAssertTag = "vorn assert";

namespace {
std::mutex g_mutex;  // guards the capture and keeps lines whole on stderr
bool g_capturing = false;
bool g_echo = true;
std::vector<LogLine> g_lines;

std::string vformat(const char* format, va_list ap) {
    char buf[1024];
    // The first pass consumes its argument list, so it runs on a copy and leaves ap for a second
    // pass over long text.
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // vsnprintf reports the length without the terminator: 1023 characters fit in buf, 1024 need
    // the heap string.
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&big[0], big.size(), format, ap);
    big.resize(static_cast<size_t>(n));
    return big;
}

void emit(LogKind kind, int priority, const char* tag, std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_echo) {
        if (kind == LogKind::Android)
            fprintf(stderr, "[%d/%s] %s\n", priority, tag ? tag : "", text.c_str());
        else
            fprintf(stderr, "%s\n", text.c_str());
    }
    if (g_capturing) g_lines.push_back(LogLine{kind, priority, tag ? tag : "", std::move(text)});
}
}  // namespace

void log(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    emit(LogKind::Engine, 0, nullptr, std::move(text));
}

void androidLog(int priority, const char* tag, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    emit(LogKind::Android, priority, tag, std::move(text));
}

void LogCapture::start() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_capturing = true;
    g_lines.clear();
}

void LogCapture::stop() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_capturing = false;
    // Echo is restored so that muting does not outlast the capture; captured lines stay readable
    // until clear or the next start.
    g_echo = true;
}

std::vector<LogLine> LogCapture::lines() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The copy is made under the lock, so later logging cannot change what the caller holds.
    return g_lines;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.clear();
}

bool LogCapture::contains(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const LogLine& l : g_lines)
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

void LogCapture::setEcho(bool echo) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_echo = echo;
}

}  // namespace engine
