#pragma once
// A set of engine objects: each object at most once, kept in the order
// added, each retained while in the set. Touch sets are CCSets of CCTouch.
#include <vector>

#include "engine/base/CCObject.h"

namespace engine {

class CCSet : public CCObject {
public:
    CCSet() = default;
    ~CCSet() override;
    static CCSet* create();

    // Null and objects already in the set are ignored.
    void addObject(CCObject* object);
    void removeObject(CCObject* object);
    void removeAllObjects();
    bool containsObject(const CCObject* object) const;
    unsigned int count() const { return static_cast<unsigned int>(m_objects.size()); }
    // The first object added, or null.
    CCObject* anyObject() const { return m_objects.empty() ? nullptr : m_objects.front(); }
    const std::vector<CCObject*>& objects() const { return m_objects; }
    // A new set (count 1) holding the same objects.
    CCObject* copy() const override;

private:
    std::vector<CCObject*> m_objects;  // retained
};

}  // namespace engine
