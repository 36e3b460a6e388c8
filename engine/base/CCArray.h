#pragma once
// Ordered array of engine objects. The array holds one reference on each
// element (an object added twice is held twice).
//
// Removal releases the element after it has left the array, so a destructor
// that looks at the array sees it already without the element. A caller that
// still needs an element after removing it must retain it first:
//     obj->retain(); array->removeObject(obj); ... obj->release();
//
// Iteration (begin()/end()) walks the live storage: do not add or remove
// while iterating; take copy() first when the loop body may change the array.
#include <climits>
#include <vector>

#include "engine/base/CCObject.h"

namespace engine {

class CCArray : public CCObject {
public:
    typedef std::vector<CCObject*>::const_iterator const_iterator;

    CCArray() = default;
    ~CCArray() override;

    // Autoreleased.
    static CCArray* create();
    static CCArray* createWithCapacity(unsigned capacity);

    unsigned count() const { return static_cast<unsigned>(m_items.size()); }
    unsigned capacity() const { return static_cast<unsigned>(m_items.capacity()); }
    // Null when the index is out of range.
    CCObject* objectAtIndex(unsigned index) const;
    // Null when empty.
    CCObject* lastObject() const;

    // Null objects are refused (logged).
    void addObject(CCObject* object);
    void addObjectsFromArray(const CCArray* other);
    // index == count() appends; a null object or an index past the end is
    // refused (logged).
    void insertObject(CCObject* object, unsigned index);
    // Replaces the element at index (retaining the new one before releasing
    // the old); out of range or null is refused.
    void replaceObjectAtIndex(unsigned index, CCObject* object);

    // Removes the first occurrence; false when absent.
    bool removeObject(CCObject* object);
    // Out of range does nothing.
    void removeObjectAtIndex(unsigned index);
    void removeLastObject();
    void removeAllObjects();

    bool containsObject(const CCObject* object) const { return indexOfObject(object) != UINT_MAX; }
    // UINT_MAX when absent.
    unsigned indexOfObject(const CCObject* object) const;
    // Out of range does nothing.
    void exchangeObjectAtIndex(unsigned i, unsigned j);
    void reverseObjects();

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // Shallow: a new array (count 1) holding the same elements.
    CCObject* copy() const override;

private:
    std::vector<CCObject*> m_items;
};

}  // namespace engine
