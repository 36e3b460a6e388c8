/*
 * Keeps object pointers in a vector, with one reference for each slot. Adding retains the object
 * before it is stored; removing takes the pointer out first and releases it last, so a destructor
 * that comes back to the array finds it consistent. Removal by object or from the end goes through
 * removeObjectAtIndex, while removeAllObjects detaches the whole vector at once.
 */
#include "engine/base/CCArray.h"

#include <algorithm>

#include "engine/base/CCLog.h"

namespace engine {

CCArray::~CCArray() { removeAllObjects(); }

CCArray* CCArray::create() {
    CCArray* a = new CCArray();
    a->autorelease();
    return a;
}

CCArray* CCArray::createWithCapacity(unsigned capacity) {
    CCArray* a = create();
    // Only storage is set aside; count() is still 0.
    a->m_items.reserve(capacity);
    return a;
}

CCObject* CCArray::objectAtIndex(unsigned index) const {
    return index < m_items.size() ? m_items[index] : nullptr;
}

CCObject* CCArray::lastObject() const { return m_items.empty() ? nullptr : m_items.back(); }

void CCArray::addObject(CCObject* object) {
    if (!object) {
        log("CCArray: refusing to add a null object");
        return;
    }
    object->retain();
    m_items.push_back(object);
}

void CCArray::addObjectsFromArray(const CCArray* other) {
    if (!other) return;
    // A copy of the list: `other` may be this array, which grows as we go.
    std::vector<CCObject*> items = other->m_items;
    // Adding a, b, c to itself reserves 6 places and ends as a, b, c, a, b, c.
    m_items.reserve(m_items.size() + items.size());
    for (CCObject* o : items) addObject(o);
}

void CCArray::insertObject(CCObject* object, unsigned index) {
    // The index may equal the size: with 3 elements, 0 to 3 are accepted and 4 is refused.
    if (!object || index > m_items.size()) {
        log("CCArray: refusing to insert %s at index %u (count %u)", object ? "an object" : "a null object", index,
            count());
        return;
    }
    object->retain();
    m_items.insert(m_items.begin() + index, object);
}

void CCArray::replaceObjectAtIndex(unsigned index, CCObject* object) {
    if (!object || index >= m_items.size()) {
        log("CCArray: refusing to replace index %u (count %u)", index, count());
        return;
    }
    CCObject* old = m_items[index];
    if (old == object) return;
    object->retain();
    m_items[index] = object;
    // Released once the slot holds the new object, so the old one's destructor cannot find itself
    // there.
    old->release();
}

bool CCArray::removeObject(CCObject* object) {
    unsigned i = indexOfObject(object);
    if (i == UINT_MAX) return false;
    removeObjectAtIndex(i);
    return true;
}

void CCArray::removeObjectAtIndex(unsigned index) {
    if (index >= m_items.size()) return;
    CCObject* o = m_items[index];
    m_items.erase(m_items.begin() + index);
    o->release();  // after the erase: its destructor may look at this array
}

void CCArray::removeLastObject() {
    // On an empty array count() - 1 would wrap round to UINT_MAX.
    if (!m_items.empty()) removeObjectAtIndex(count() - 1);
}

void CCArray::removeAllObjects() {
    // Releasing can run destructors that touch this array; they see it empty.
    std::vector<CCObject*> items;
    items.swap(m_items);
    for (CCObject* o : items) o->release();
}

unsigned CCArray::indexOfObject(const CCObject* object) const {
    // Compares pointers, not contents, and finds the first of several duplicates.
    auto it = std::find(m_items.begin(), m_items.end(), object);
    return it == m_items.end() ? UINT_MAX : static_cast<unsigned>(it - m_items.begin());
}

void CCArray::exchangeObjectAtIndex(unsigned i, unsigned j) {
    if (i >= m_items.size() || j >= m_items.size()) return;
    // The references travel with the pointers, so no retain or release is needed.
    std::swap(m_items[i], m_items[j]);
}

void CCArray::reverseObjects() { std::reverse(m_items.begin(), m_items.end()); }

CCObject* CCArray::copy() const {
    CCArray* a = new CCArray();
    a->m_items.reserve(m_items.size());
    // addObject takes the copy's own reference on each element, so emptying one array leaves the
    // other intact.
    for (CCObject* o : m_items) a->addObject(o);
    return a;
}

}  // namespace engine
