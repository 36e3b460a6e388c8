#pragma once
// A typed value of a builder file's custom property: an integer, a float, a
// boolean or a text. Numbers read as each other (an integer asked as a
// float and back, truncated toward zero); a text reads as 0 and a number as
// its decimal text.
#include <string>

#include "engine/base/CCObject.h"

namespace engine {

class CCBValue : public CCObject {
public:
    enum Type { kIntValue, kFloatValue, kBoolValue, kStringValue };
    static CCBValue* create(int value);
    static CCBValue* create(float value);
    static CCBValue* create(bool value);
    static CCBValue* create(const char* value);

    Type getType() const { return m_type; }
    int getIntValue() const;
    float getFloatValue() const;
    bool getBoolValue() const;
    std::string getStringValue() const;

private:
    Type m_type = kIntValue;
    double m_number = 0;
    std::string m_text;
};

}  // namespace engine
