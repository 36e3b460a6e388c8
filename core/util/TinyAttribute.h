#pragma once
// One attribute of an XML element as scripts see it: a name and a value,
// both non-empty texts, with typed readers that use TinyXML-2's text
// conversions (0 / false when the value does not convert).
#include <string>

#include "engine/base/CCObject.h"

class TinyAttribute : public engine::CCObject {
public:
    // Autoreleased; null when either text is missing or empty.
    static TinyAttribute* create(const char* name, const char* value);

    const char* attributeName() const { return m_name.c_str(); }
    const char* stringAttribute() const { return m_value.c_str(); }
    const std::string& name() const { return m_name; }
    const std::string& value() const { return m_value; }

    int intAttribute() const;
    unsigned int unsignedAttribute() const;
    float floatAttribute() const;
    double doubleAttribute() const;
    bool boolAttribute() const;

private:
    TinyAttribute(const char* name, const char* value) : m_name(name), m_value(value) {}

    std::string m_name;
    std::string m_value;
};
