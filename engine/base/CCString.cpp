/*
 * Builds autoreleased text objects from strings, raw bytes or a format, and reads numbers and
 * booleans out of the text. The factories hand their one reference to the pool, so a caller that
 * keeps the result must retain it.
 */
#include "engine/base/CCString.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

CCString* CCString::create(const std::string& text) {
    CCString* s = new CCString(text);
    s->autorelease();
    return s;
}

CCString* CCString::createWithData(const unsigned char* data, unsigned long size) {
    // Null data gives empty text whatever the size.
    CCString* s = new CCString(data ? std::string(reinterpret_cast<const char*>(data), size) : std::string());
    s->autorelease();
    return s;
}

CCString* CCString::createWithFormat(const char* format, ...) {
    std::string text;
    if (format) {
        char buf[512];
        va_list ap;
        va_start(ap, format);
        va_list again;
        // The first vsnprintf uses up ap, so a copy is kept for the retry.
        va_copy(again, ap);
        int n = vsnprintf(buf, sizeof buf, format, ap);
        // A length of 511 still fits beside the terminator; 512 takes the second pass. A zero or
        // negative result leaves the text empty.
        if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
            text.assign(buf, static_cast<size_t>(n));
        } else if (n > 0) {
            text.resize(static_cast<size_t>(n) + 1);
            vsnprintf(&text[0], text.size(), format, again);
            text.resize(static_cast<size_t>(n));
        }
        va_end(again);
        va_end(ap);
    }
    return create(text);
}

int CCString::intValue() const {
    // strtoll (not atoi) so overflow is defined; long long is 64 bits on
    // every target, unlike long.
    long long v = strtoll(m_text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

unsigned CCString::uintValue() const {
    long long v = strtoll(m_text.c_str(), nullptr, 10);
    // Keeps the low 32 bits, so "4294967297" becomes 1.
    return static_cast<unsigned>(static_cast<unsigned long long>(v) & 0xFFFFFFFFull);
}

float CCString::floatValue() const { return static_cast<float>(doubleValue()); }

double CCString::doubleValue() const { return m_text.empty() ? 0.0 : strtod(m_text.c_str(), nullptr); }

// The match is exact and case-sensitive, so "False" and "00" are true.
bool CCString::boolValue() const { return !(m_text.empty() || m_text == "0" || m_text == "false"); }

bool CCString::isEqual(const CCObject* other) const {
    // The cast yields null for a null pointer or another class, so both compare unequal.
    const CCString* s = dynamic_cast<const CCString*>(other);
    return s && s->m_text == m_text;
}

int CCString::compare(const char* text) const { return strcmp(m_text.c_str(), text ? text : ""); }

}  // namespace engine
