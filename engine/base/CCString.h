#pragma once
// Text object: a reference-counted std::string with the numeric readers
// scripts rely on. The text may hold any bytes (embedded NULs included);
// getCString() stops at the first NUL like any C string.
#include <string>

#include "engine/base/CCObject.h"

namespace engine {

class CCString : public CCObject {
public:
    CCString() = default;
    explicit CCString(const std::string& text) : m_text(text) {}

    // Autoreleased.
    static CCString* create(const std::string& text);
    static CCString* createWithData(const unsigned char* data, unsigned long size);
    static CCString* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

    const char* getCString() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }
    void setString(const std::string& text) { m_text = text; }
    unsigned length() const { return static_cast<unsigned>(m_text.size()); }

    // Leading integer after optional blanks and sign, as atoi reads it; 0
    // when there is none. Out-of-range values saturate at INT_MIN/INT_MAX.
    int intValue() const;
    // The leading integer reduced modulo 2^32 (so "-1" reads as UINT_MAX,
    // as an unsigned cast of atoi would); saturates beyond 64 bits.
    unsigned uintValue() const;
    // Leading decimal number as atof reads it; 0 when there is none.
    float floatValue() const;
    double doubleValue() const;
    // False for "", "0" and "false"; true for any other text.
    bool boolValue() const;

    // True when `other` is a CCString holding the same bytes.
    bool isEqual(const CCObject* other) const;
    // strcmp-style ordering against a C string (null compares as "").
    int compare(const char* text) const;

    CCObject* copy() const override { return new CCString(m_text); }

private:
    std::string m_text;
};

}  // namespace engine
