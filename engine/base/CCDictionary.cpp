/*
 * Stores entries in a linked list, which fixes their order, and finds them through one hash map
 * for each key kind. The maps hold list iterators, which stay valid while other entries are added
 * or erased. setObject checks the key kind, finds or appends a slot and leaves the value to
 * store(), which exchanges the references. Removal drops the map entry, then the list entry, and
 * releases the value last.
 */
#include "engine/base/CCDictionary.h"

#include <cinttypes>

#include "engine/base/CCLog.h"
#include "engine/base/CCString.h"

namespace engine {

namespace {
const char* kindName(CCDictionary::KeyKind k) {
    return k == CCDictionary::KeyKind::String ? "text" : k == CCDictionary::KeyKind::Int ? "integer" : "none";
}

const CCString* asString(const CCObject* o) {
    // The cast gives null both for a missing value and for one of another type, so both cases end
    // in the empty string.
    const CCString* s = dynamic_cast<const CCString*>(o);
    return s ? s : CCString::create(std::string());
}
}  // namespace

CCDictionary::~CCDictionary() { removeAllObjects(); }

CCDictionary* CCDictionary::create() {
    CCDictionary* d = new CCDictionary();
    d->autorelease();
    return d;
}

bool CCDictionary::acceptKind(KeyKind kind) {
    // Callers test for a null object before this, so a refused null does not fix the key kind.
    if (m_kind == KeyKind::None) m_kind = kind;
    if (m_kind == kind) return true;
    log("CCDictionary: refusing a %s key in a dictionary with %s keys", kindName(kind), kindName(m_kind));
    return false;
}

void CCDictionary::store(std::list<Entry>::iterator slot, CCObject* object) {
    CCObject* old = slot->object;
    // Setting the same object again leaves its reference count unchanged.
    if (old == object) return;
    object->retain();
    slot->object = object;
    // A slot that was just appended has no old value to release.
    if (old) old->release();  // last: its destructor may look at this dictionary
}

void CCDictionary::erase(std::list<Entry>::iterator slot) {
    // Read before the erase, which destroys the entry holding the pointer.
    CCObject* old = slot->object;
    m_entries.erase(slot);
    old->release();
}

void CCDictionary::setObject(CCObject* object, const std::string& key) {
    if (!object) {
        log("CCDictionary: refusing a null object for key '%s'", key.c_str());
        return;
    }
    if (!acceptKind(KeyKind::String)) return;
    auto it = m_byString.find(key);
    if (it != m_byString.end()) {
        store(it->second, object);
        return;
    }
    Entry e;
    e.strKey = key;
    // The slot goes in with a null object and is indexed at once; store() then retains and fills
    // it.
    auto slot = m_entries.insert(m_entries.end(), e);
    m_byString.emplace(key, slot);
    store(slot, object);
}

void CCDictionary::setObject(CCObject* object, intptr_t key) {
    if (!object) {
        log("CCDictionary: refusing a null object for key %" PRIdPTR, key);
        return;
    }
    if (!acceptKind(KeyKind::Int)) return;
    auto it = m_byInt.find(key);
    if (it != m_byInt.end()) {
        store(it->second, object);
        return;
    }
    Entry e;
    e.intKey = key;
    auto slot = m_entries.insert(m_entries.end(), e);
    m_byInt.emplace(key, slot);
    store(slot, object);
}

CCObject* CCDictionary::objectForKey(const std::string& key) const {
    auto it = m_byString.find(key);
    return it == m_byString.end() ? nullptr : it->second->object;
}

CCObject* CCDictionary::objectForKey(intptr_t key) const {
    // A dictionary with text keys has nothing in this map, so an integer lookup returns null
    // without a check of the kind.
    auto it = m_byInt.find(key);
    return it == m_byInt.end() ? nullptr : it->second->object;
}

const CCString* CCDictionary::valueForKey(const std::string& key) const { return asString(objectForKey(key)); }

const CCString* CCDictionary::valueForKey(intptr_t key) const { return asString(objectForKey(key)); }

void CCDictionary::removeObjectForKey(const std::string& key) {
    auto it = m_byString.find(key);
    if (it == m_byString.end()) return;
    // Copied out first, because erasing the map entry invalidates it.
    auto slot = it->second;
    // The map entry goes before the value is released, so a lookup from the value's destructor
    // cannot reach an erased list entry.
    m_byString.erase(it);
    erase(slot);
}

void CCDictionary::removeObjectForKey(intptr_t key) {
    auto it = m_byInt.find(key);
    if (it == m_byInt.end()) return;
    auto slot = it->second;
    m_byInt.erase(it);
    erase(slot);
}

void CCDictionary::removeAllObjects() {
    // Detach everything first: releasing runs destructors that may look at
    // (or even refill) this dictionary.
    std::list<Entry> entries;
    // From here the entries belong to the local list, so anything a destructor inserts goes into
    // the emptied dictionary and is not released by the loop below.
    entries.swap(m_entries);
    m_byString.clear();
    m_byInt.clear();
    for (Entry& e : entries) e.object->release();
}

std::vector<std::string> CCDictionary::allKeys() const {
    std::vector<std::string> keys;
    if (m_kind != KeyKind::String) return keys;
    keys.reserve(m_entries.size());
    for (const Entry& e : m_entries) keys.push_back(e.strKey);
    return keys;
}

std::vector<intptr_t> CCDictionary::allIntKeys() const {
    std::vector<intptr_t> keys;
    if (m_kind != KeyKind::Int) return keys;
    keys.reserve(m_entries.size());
    for (const Entry& e : m_entries) keys.push_back(e.intKey);
    return keys;
}

void CCDictionary::forEach(const std::function<void(const Entry&)>& fn) const {
    std::vector<Entry> snapshot(m_entries.begin(), m_entries.end());
    // All values are retained before the first call, since fn may remove an entry whose turn has
    // not come yet.
    for (const Entry& e : snapshot) e.object->retain();
    for (const Entry& e : snapshot) fn(e);
    // For a value that fn removed, this may be the last reference, so it can be destroyed here.
    for (const Entry& e : snapshot) e.object->release();
}

void CCDictionary::forEachUnretained(const std::function<void(const Entry&)>& fn) const {
    if (m_kind == KeyKind::String) {
        // Walks keys instead of iterators, which fn could invalidate. With keys a, b, c, if fn
        // removes b during a, the lookup of b fails and the walk goes on to c.
        std::vector<std::string> keys = allKeys();
        for (const std::string& k : keys) {
            auto it = m_byString.find(k);
            if (it == m_byString.end()) continue;
            Entry e = *it->second;  // a copy: fn may erase the stored entry
            fn(e);
        }
    } else if (m_kind == KeyKind::Int) {
        std::vector<intptr_t> keys = allIntKeys();
        for (intptr_t k : keys) {
            auto it = m_byInt.find(k);
            if (it == m_byInt.end()) continue;
            // Copied for the same reason as with text keys; the object pointer in it is not
            // retained.
            Entry e = *it->second;
            fn(e);
        }
    }
}

CCObject* CCDictionary::copy() const {
    CCDictionary* d = new CCDictionary();
    // Set directly, so that a copy of an emptied dictionary keeps the key kind even though no
    // insertion follows.
    d->m_kind = m_kind;
    for (const Entry& e : m_entries) {
        if (m_kind == KeyKind::String)
            d->setObject(e.object, e.strKey);
        else
            d->setObject(e.object, e.intKey);
    }
    return d;
}

}  // namespace engine
