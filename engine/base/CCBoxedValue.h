#pragma once
// A boxed plain value (number or flag) for containers and script events.
#include "engine/base/CCObject.h"

namespace engine {

template <class T, class Self>
class CCBoxedValue : public CCObject {
public:
    explicit CCBoxedValue(T value) : m_value(value) {}
    // Autoreleased.
    static Self* create(T value) {
        Self* o = new Self(value);
        o->autorelease();
        return o;
    }
    T getValue() const { return m_value; }
    void setValue(T value) { m_value = value; }
    CCObject* copy() const override { return new Self(m_value); }

private:
    T m_value;
};

}  // namespace engine
