#pragma once
// The attribute component: named values (integers, floats, flags, texts)
// for scripts and game code to attach to a node. serialize reads the keys
// of engine/components/FORMAT.md; the class name alone is enough.
//
// Main thread only.
#include <map>
#include <string>

#include "engine/scene/CCComponent.h"

namespace engine {

class CCComAttribute : public CCComponent {
public:
    CCComAttribute() { setName("CCComAttribute"); }

    static CCComAttribute* create();

    void setInt(const char* key, int value);
    void setFloat(const char* key, float value);
    void setBool(const char* key, bool value);
    void setString(const char* key, const char* value);
    // The stored value converted, or the default when the key is absent
    // (a text converts to a number as far as it reads as one).
    int getInt(const char* key, int def = 0) const;
    float getFloat(const char* key, float def = 0.0f) const;
    bool getBool(const char* key, bool def = false) const;
    std::string getString(const char* key, const char* def = "") const;
    bool hasKey(const char* key) const;
    unsigned int count() const { return static_cast<unsigned int>(m_values.size()); }
    void removeAll() { m_values.clear(); }

    bool serialize(void* data) override;

private:
    struct Value {
        enum Kind { kNumber, kBool, kText } kind = kNumber;
        double number = 0;
        bool flag = false;
        std::string text;
    };
    const Value* find(const char* key) const;
    void setNumber(const char* key, double value);
    std::map<std::string, Value> m_values;
};

}  // namespace engine
