/*
 * Stores one custom-property value and converts it to the type a caller asks for. The factories
 * keep integers, floats and booleans alike in one double and texts in a string, and the stored
 * type decides which of the two a getter reads.
 */
#include "engine/builder/CCBValue.h"

#include <cmath>
#include <cstdio>

#include "engine/base/CCString.h"
#include "engine/builder/CCBRoles.h"

namespace engine {

bool CCBMemberVariableAssigner::onAssignCCBMemberVariable(CCObject* target, CCString* name, CCNode* node) {
    return onAssignCCBMemberVariable(target, name ? name->getCString() : "", node);
}

CCBValue* CCBValue::create(int value) {
    CCBValue* v = new CCBValue();
    v->m_type = kIntValue;
    v->m_number = value;
    return autoreleasedIf(v, true);
}

CCBValue* CCBValue::create(float value) {
    CCBValue* v = new CCBValue();
    v->m_type = kFloatValue;
    v->m_number = value;
    return autoreleasedIf(v, true);
}

CCBValue* CCBValue::create(bool value) {
    CCBValue* v = new CCBValue();
    v->m_type = kBoolValue;
    v->m_number = value ? 1 : 0;
    return autoreleasedIf(v, true);
}

CCBValue* CCBValue::create(const char* value) {
    CCBValue* v = new CCBValue();
    v->m_type = kStringValue;
    v->m_text = value ? value : "";
    return autoreleasedIf(v, true);
}

int CCBValue::getIntValue() const {
    if (m_type == kStringValue || !std::isfinite(m_number)) return 0;
    // Clamped before the cast, because casting a double outside the int range is undefined: 3e9
    // gives 2147483647, while 2.9 passes both tests and truncates to 2.
    if (m_number >= 2147483647.0) return 2147483647;
    if (m_number <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(m_number);
}

float CCBValue::getFloatValue() const { return m_type == kStringValue ? 0.0f : static_cast<float>(m_number); }
// A text counts as true when it is not empty, whatever it says.
bool CCBValue::getBoolValue() const { return m_type == kStringValue ? !m_text.empty() : m_number != 0; }

std::string CCBValue::getStringValue() const {
    if (m_type == kStringValue) return m_text;
    char buf[64];
    // Booleans take the integer branch below, so true reads as "1".
    if (m_type == kFloatValue) std::snprintf(buf, sizeof buf, "%g", m_number);
    else std::snprintf(buf, sizeof buf, "%d", getIntValue());
    return buf;
}

}  // namespace engine
