/*
 * Typed reads from parsed JSON that fall back to a default instead of failing. The keyed reads all
 * go through getValue_json, directly or by way of the array element lookup, and then test the type
 * of what it found. That lookup scans the members in order unless an ObjectIndex is open for the
 * same object on this thread, in which case it probes a hash table kept in thread-local state.
 * Both routes give the first member when a name is repeated, so opening an index changes the cost
 * and not the answer.
 */
#include "engine/guireader/DictionaryHelper.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include <rapidjson/document.h>

namespace engine {

namespace {
DictionaryHelper* g_dictionaryHelper = nullptr;

// A cheap hash of a name from its length and three of its bytes (the
// layout keys differ there; equal hashes are told apart by a full compare).
uint32_t dictionaryNameHash(const char* name, size_t length) {
    // An empty name has no bytes to sample, and name[length - 1] would read before its start.
    if (length == 0) return 0;
    uint32_t h = static_cast<uint32_t>(length) ^ (static_cast<unsigned char>(name[0]) << 8) ^
                 (static_cast<unsigned char>(name[length - 1]) << 16) ^
                 (static_cast<unsigned char>(name[length / 2]) << 24);
    // The low bits of the product depend only on the low bits of h, which hold the length. The xor
    // brings the last and middle bytes down into them; without it, names of equal length would all
    // start at the same slot in a small table.
    return (h * 2654435761u) ^ (h >> 15);
}

// The open index of one object: open addressing over the members, a slot
// holding a member (null: empty).
struct DictionaryIndexState {
    // Null while no index is open. Lookups compare this address with the object they are asked
    // about, so an equal copy elsewhere in memory does not use the index.
    const rapidjson::Value* object = nullptr;
    std::vector<const rapidjson::Value::Member*> slots;
    // Parallel to slots; an entry means something only where the slot is not null, since 0 is also
    // a possible hash.
    std::vector<uint32_t> hashes;
    // Slot count minus one. The count is a power of two, so "& mask" wraps a probe around the
    // table.
    size_t mask = 0;
};

// The vectors outlive each index, so a later one can reuse their storage. Their old member
// pointers stay behind after closing and must not be read while object is null.
thread_local DictionaryIndexState t_dictionaryIndex;

// The first member of that name in the open index, or null.
const rapidjson::Value* dictionaryIndexFind(const DictionaryIndexState& index, const char* key) {
    const size_t length = std::strlen(key);
    const uint32_t h = dictionaryNameHash(key, length);
    // Linear probing from the home slot. It needs at least one null slot to stop on a missing key,
    // which the table size chosen in ObjectIndex guarantees.
    for (size_t i = h & index.mask;; i = (i + 1) & index.mask) {
        const rapidjson::Value::Member* m = index.slots[i];
        if (!m) return nullptr;
        if (index.hashes[i] == h && m->name.GetStringLength() == length &&
            std::memcmp(m->name.GetString(), key, length) == 0)
            return &m->value;
    }
}

}  // namespace

DictionaryHelper::ObjectIndex::ObjectIndex(const rapidjson::Value& object) {
    DictionaryIndexState& index = t_dictionaryIndex;
    // m_opened stays false here, so the destructor of an inner index leaves the outer one open.
    if (index.object || !object.IsObject()) return;
    // Keeps the table less than half full: 3 members need 7 slots and get 8, while 4 members need
    // 9 and get 16.
    size_t size = 8;
    while (size < 2 * static_cast<size_t>(object.MemberCount()) + 1) size *= 2;
    index.slots.assign(size, nullptr);
    index.hashes.assign(size, 0);
    index.mask = size - 1;
    for (rapidjson::Value::ConstMemberIterator it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        const rapidjson::Value::Member* m = &*it;
        uint32_t h = dictionaryNameHash(m->name.GetString(), m->name.GetStringLength());
        size_t i = h & index.mask;
        bool taken = false;  // an earlier member of the same name keeps the slot
        for (; index.slots[i]; i = (i + 1) & index.mask) {
            const rapidjson::Value::Member* o = index.slots[i];
            if (index.hashes[i] == h && o->name.GetStringLength() == m->name.GetStringLength() &&
                std::memcmp(o->name.GetString(), m->name.GetString(), m->name.GetStringLength()) == 0) {
                taken = true;
                break;
            }
        }
        if (taken) continue;
        index.slots[i] = m;
        index.hashes[i] = h;
    }
    // Set only once the table is complete, because a matching address is what makes getValue_json
    // trust the slots.
    index.object = &object;
    m_opened = true;
}

// Must run on the thread that opened the index, since the state it closes is thread-local.
DictionaryHelper::ObjectIndex::~ObjectIndex() {
    if (m_opened) t_dictionaryIndex.object = nullptr;
}

DictionaryHelper* DictionaryHelper::shareHelper() {
    if (!g_dictionaryHelper) g_dictionaryHelper = new DictionaryHelper();
    return g_dictionaryHelper;
}

void DictionaryHelper::purgeDictionaryHelper() {
    // Pointers obtained earlier from shareHelper dangle after this; the next shareHelper call
    // creates a new helper.
    delete g_dictionaryHelper;
    g_dictionaryHelper = nullptr;
}

// One immutable object shared by every caller and tied to no document. Keyed reads on it find
// nothing and give their defaults, so nested reads can be chained without checking each level.
const rapidjson::Value& DictionaryHelper::emptyObject() {
    static const rapidjson::Value kEmpty(rapidjson::kObjectType);
    return kEmpty;
}

int DictionaryHelper::intOfValue(const rapidjson::Value& v, int def) {
    if (v.IsInt()) return v.GetInt();
    if (!v.IsNumber()) return def;
    double d = v.GetDouble();
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. For example 3e9 gives INT_MAX, while 3.9 gives 3 and -3.9 gives -3.
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);
}

float DictionaryHelper::floatOfValue(const rapidjson::Value& v, float def) {
    if (!v.IsNumber()) return def;
    return static_cast<float>(v.GetDouble());
}

const rapidjson::Value* DictionaryHelper::getValue_json(const rapidjson::Value& root, const char* key) const {
    if (!key || !root.IsObject()) return nullptr;
    const DictionaryIndexState& index = t_dictionaryIndex;
    // Only the indexed object itself takes this route; its sub-objects have other addresses and
    // are still scanned below.
    if (index.object == &root) return dictionaryIndexFind(index, key);
    // The first member of that name, as FindMember finds it, without its
    // per-member call: length and first byte first, then the rest.
    const size_t length = std::strlen(key);
    for (rapidjson::Value::ConstMemberIterator it = root.MemberBegin(), end = root.MemberEnd(); it != end; ++it) {
        const rapidjson::Value& name = it->name;
        if (name.GetStringLength() != length) continue;
        const char* text = name.GetString();
        if (length == 0 || (text[0] == key[0] && std::memcmp(text + 1, key + 1, length - 1) == 0)) return &it->value;
    }
    return nullptr;
}

// A key holding JSON null counts as present, although every typed read of it returns the default.
bool DictionaryHelper::checkObjectExist_json(const rapidjson::Value& root, const char* key) const {
    return getValue_json(root, key) != nullptr;
}

const char* DictionaryHelper::getStringValue_json(const rapidjson::Value& root, const char* key,
                                                  const char* def) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsString() ? v->GetString() : def;
}

int DictionaryHelper::getIntValue_json(const rapidjson::Value& root, const char* key, int def) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v ? intOfValue(*v, def) : def;
}

float DictionaryHelper::getFloatValue_json(const rapidjson::Value& root, const char* key, float def) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v ? floatOfValue(*v, def) : def;
}

bool DictionaryHelper::getBooleanValue_json(const rapidjson::Value& root, const char* key, bool def) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsBool() ? v->GetBool() : def;
}

bool DictionaryHelper::isString_json(const rapidjson::Value& root, const char* key) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsString();
}

bool DictionaryHelper::isNumber_json(const rapidjson::Value& root, const char* key) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsNumber();
}

bool DictionaryHelper::isBoolean_json(const rapidjson::Value& root, const char* key) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsBool();
}

const rapidjson::Value& DictionaryHelper::getSubDictionary_json(const rapidjson::Value& root, const char* key) const {
    const rapidjson::Value* v = getValue_json(root, key);
    return v && v->IsObject() ? *v : emptyObject();
}

int DictionaryHelper::getArrayCount_json(const rapidjson::Value& root, const char* key) const {
    const rapidjson::Value* v = getValue_json(root, key);
    if (!v || !v->IsArray()) return 0;
    rapidjson::SizeType n = v->Size();
    return n > static_cast<rapidjson::SizeType>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

const rapidjson::Value* DictionaryHelper::getArrayElement_json(const rapidjson::Value& root, const char* key,
                                                               int index) const {
    const rapidjson::Value* v = getValue_json(root, key);
    // The sign is tested before the cast, which would turn -1 into a huge unsigned index. Each
    // call looks the key up again, so a loop over the elements repeats that search.
    if (!v || !v->IsArray() || index < 0 || static_cast<rapidjson::SizeType>(index) >= v->Size()) return nullptr;
    return &(*v)[static_cast<rapidjson::SizeType>(index)];
}

// A missing element and one that is not an object look the same here; getArrayElement_json tells
// them apart.
const rapidjson::Value& DictionaryHelper::getDictionaryFromArray_json(const rapidjson::Value& root, const char* key,
                                                                      int index) const {
    const rapidjson::Value* e = getArrayElement_json(root, key, index);
    return e && e->IsObject() ? *e : emptyObject();
}

const char* DictionaryHelper::getStringValueFromArray_json(const rapidjson::Value& root, const char* key, int index,
                                                           const char* def) const {
    const rapidjson::Value* e = getArrayElement_json(root, key, index);
    return e && e->IsString() ? e->GetString() : def;
}

}  // namespace engine
