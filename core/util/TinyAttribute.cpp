/*
 * Keeps an attribute's value as text and converts it through tinyxml2 at each read. Text that does
 * not convert reads as zero or false, so callers cannot tell it from a real zero.
 */
#include "core/util/TinyAttribute.h"

#include <tinyxml2.h>

using tinyxml2::XMLUtil;

TinyAttribute* TinyAttribute::create(const char* name, const char* value) {
    // An attribute with an empty value is refused as well, so callers must expect null.
    if (!name || !*name || !value || !*value) return nullptr;
    TinyAttribute* attribute = new TinyAttribute(name, value);
    attribute->autorelease();
    return attribute;
}

int TinyAttribute::intAttribute() const {
    int v = 0;
    return XMLUtil::ToInt(m_value.c_str(), &v) ? v : 0;
}

unsigned int TinyAttribute::unsignedAttribute() const {
    unsigned v = 0;
    return XMLUtil::ToUnsigned(m_value.c_str(), &v) ? v : 0u;
}

float TinyAttribute::floatAttribute() const {
    float v = 0;
    return XMLUtil::ToFloat(m_value.c_str(), &v) ? v : 0.0f;
}

double TinyAttribute::doubleAttribute() const {
    double v = 0;
    return XMLUtil::ToDouble(m_value.c_str(), &v) ? v : 0.0;
}

bool TinyAttribute::boolAttribute() const {
    bool v = false;
    return XMLUtil::ToBool(m_value.c_str(), &v) ? v : false;
}
