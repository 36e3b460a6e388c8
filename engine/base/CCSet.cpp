/*
 * Keeps unique objects in a vector searched linearly, pairing a retain on each insertion with a
 * release on removal or destruction.
 */
#include "engine/base/CCSet.h"

#include <algorithm>

namespace engine {

CCSet::~CCSet() { removeAllObjects(); }

CCSet* CCSet::create() { return static_cast<CCSet*>((new CCSet())->autorelease()); }

void CCSet::addObject(CCObject* object) {
    if (!object || containsObject(object)) return;
    object->retain();
    m_objects.push_back(object);
}

void CCSet::removeObject(CCObject* object) {
    auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it == m_objects.end()) return;
    // Erased before the release, which may destroy the object and run code that looks at this set.
    m_objects.erase(it);
    object->release();
}

void CCSet::removeAllObjects() {
    std::vector<CCObject*> objects;
    // Emptied first, so a destructor run by a release sees an empty set, not a half-released one.
    objects.swap(m_objects);
    for (CCObject* o : objects) o->release();
}

bool CCSet::containsObject(const CCObject* object) const {
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

CCObject* CCSet::copy() const {
    CCSet* set = new CCSet();
    for (CCObject* o : m_objects) set->addObject(o);
    return set;
}

}  // namespace engine
