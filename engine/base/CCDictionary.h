#pragma once
// Dictionary of engine objects keyed by text or by integer.
//
// The key kind is fixed by the first insertion and stays for the life of the
// dictionary (also after removeAllObjects()); inserting with the other kind
// is refused with a log line, and lookups with the other kind find nothing.
//
// Entries keep insertion order, so iteration is deterministic; replacing a
// value keeps its key's position. Lookups go through a hash index over the
// ordered storage (O(1) average).
//
// The dictionary holds one reference on each value. Replacing retains the
// new value before releasing the old one; setting the object already stored
// under the key changes nothing. Removed values are released after they have
// left the dictionary, so their destructors see it without them; a caller
// that needs a value after removing it retains it first.
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/CCObject.h"

namespace engine {

class CCString;

class CCDictionary : public CCObject {
public:
    enum class KeyKind { None, String, Int };

    // One entry: strKey is set for text keys, intKey for integer keys.
    struct Entry {
        std::string strKey;
        intptr_t intKey = 0;
        CCObject* object = nullptr;
    };
    typedef std::list<Entry>::const_iterator const_iterator;

    CCDictionary() = default;
    ~CCDictionary() override;

    // Autoreleased.
    static CCDictionary* create();

    unsigned count() const { return static_cast<unsigned>(m_entries.size()); }
    KeyKind keyKind() const { return m_kind; }

    // Null objects and keys of the other kind are refused (logged).
    void setObject(CCObject* object, const std::string& key);
    void setObject(CCObject* object, intptr_t key);

    // Null when absent (or when the key is of the other kind).
    CCObject* objectForKey(const std::string& key) const;
    CCObject* objectForKey(intptr_t key) const;

    // The value as a CCString; an autoreleased empty string when absent or
    // not a string (never null).
    const CCString* valueForKey(const std::string& key) const;
    const CCString* valueForKey(intptr_t key) const;

    void removeObjectForKey(const std::string& key);
    void removeObjectForKey(intptr_t key);
    void removeAllObjects();

    // Keys in insertion order; empty when the dictionary has the other kind.
    std::vector<std::string> allKeys() const;
    std::vector<intptr_t> allIntKeys() const;

    // Calls fn for each entry in order. The walk goes over a snapshot whose
    // values are retained for the duration of the walk, so fn may add, remove
    // or replace entries (the snapshot is unaffected).
    // Trap: inside fn every value's retainCount() is one higher than outside
    // the walk. Code that reads exact reference counts walks with
    // forEachUnretained instead.
    void forEach(const std::function<void(const Entry&)>& fn) const;
    // Calls fn for each entry in order without taking any reference, so
    // retainCount() inside fn is the value's exact count. The walk goes over
    // a snapshot of the keys and looks each value up when its turn comes: fn
    // may remove or replace entries (a removed entry is skipped, a replaced
    // one is visited with its new value, an added one is not visited), but a
    // value that fn lets go may be destroyed at once, so fn must not use the
    // entry's object after removing it.
    void forEachUnretained(const std::function<void(const Entry&)>& fn) const;
    // Direct iteration over the live storage: no changes while iterating.
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    // Shallow: a new dictionary (count 1) with the same keys, order and
    // values (retained again), and the same key kind.
    CCObject* copy() const override;

private:
    bool acceptKind(KeyKind kind);
    void store(std::list<Entry>::iterator slot, CCObject* object);
    void erase(std::list<Entry>::iterator slot);

    KeyKind m_kind = KeyKind::None;
    std::list<Entry> m_entries;
    std::unordered_map<std::string, std::list<Entry>::iterator> m_byString;
    std::unordered_map<intptr_t, std::list<Entry>::iterator> m_byInt;
};

}  // namespace engine
