/*
 * Maps the key names of an options object to small numbers and class names to widget kinds, so
 * that property readers index an array instead of comparing strings. A hash table is built once
 * from the key list and only read afterwards. Filling an option table walks the object's members
 * once and keeps a pointer to each known value. Those pointers lead into the JSON document, so a
 * filled table is good only while that document lives unchanged.
 */
#include "engine/guireader/LayoutOptions.h"

#include <cstdint>
#include <cstring>

#include <rapidjson/document.h>

namespace engine {

namespace {

// Expands the same key list as the LayoutOption enum, so a name's index here equals its number
// there.
const char* const kLayoutOptionNames[kLayoutOptionCount] = {
#define VORN_LAYOUT_OPTION_NAME(k) #k,
    VORN_LAYOUT_OPTION_KEYS(VORN_LAYOUT_OPTION_NAME)
#undef VORN_LAYOUT_OPTION_NAME
};

// A key's slot in the lookup table: its length and three of its bytes
// (equal slots are told apart by the full compare).
inline uint32_t layoutOptionHash(const char* name, size_t length) {
    // Needs a length of at least 1, as name[length - 1] is read; find turns empty names away
    // first. "width" gives 'w', 'h' and, at 5 >> 1 = 2, 'd'.
    uint32_t h = static_cast<uint32_t>(length) * 0x9E3779B1u;
    h ^= static_cast<unsigned char>(name[0]) * 0x85EBCA77u;
    h ^= static_cast<unsigned char>(name[length - 1]) * 0xC2B2AE3Du;
    h ^= static_cast<unsigned char>(name[length >> 1]) * 0x27D4EB2Fu;
    return h ^ (h >> 16);
}

// Keys are short: a plain loop beats a call.
inline bool layoutOptionNameIs(const char* known, const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (known[i] != name[i]) return false;
    return true;
}

const size_t kLayoutOptionSlots = 512;  // a power of two, well above the key count

struct LayoutOptionLookup {
    struct Slot {
        const char* name = nullptr;
        uint32_t length = 0;
        int option = -1;
    };
    Slot slots[kLayoutOptionSlots];
    LayoutOptionLookup() {
        for (int k = 0; k < kLayoutOptionCount; ++k) {
            const char* name = kLayoutOptionNames[k];
            size_t length = std::strlen(name);
            size_t i = layoutOptionHash(name, length) & (kLayoutOptionSlots - 1);
            while (slots[i].name) i = (i + 1) & (kLayoutOptionSlots - 1);
            slots[i].name = name;
            slots[i].length = static_cast<uint32_t>(length);
            slots[i].option = k;
        }
    }
    int find(const char* name, size_t length) const {
        if (length == 0) return -1;
        // Probing wraps at the end of the array, and an empty slot proves the key absent. The loop
        // has no other bound, so the table must never become full.
        for (size_t i = layoutOptionHash(name, length) & (kLayoutOptionSlots - 1);;
             i = (i + 1) & (kLayoutOptionSlots - 1)) {
            const Slot& s = slots[i];
            if (!s.name) return -1;
            // The lengths are compared first, so the byte loop cannot run past the known name.
            if (s.length == length && layoutOptionNameIs(s.name, name, length)) return s.option;
        }
    }
};

const LayoutOptionLookup& layoutOptionLookup() {
    static const LayoutOptionLookup lookup;
    return lookup;
}

}  // namespace

int layoutOptionOf(const char* name, size_t length) {
    return name ? layoutOptionLookup().find(name, length) : -1;
}

const char* layoutOptionName(LayoutOption option) {
    return option < kLayoutOptionCount ? kLayoutOptionNames[option] : "";
}

LayoutOptionTable::LayoutOptionTable() { std::memset(value, 0, sizeof value); }

void LayoutOptionTable::fill(const rapidjson::Value& object) {
    // Clears just what the last fill set. This comes before the object test, so that a value that
    // is no object leaves the table empty.
    for (unsigned i = 0; i < m_setCount; ++i) value[m_set[i]] = nullptr;
    m_setCount = 0;
    if (!object.IsObject()) return;
    const LayoutOptionLookup& lookup = layoutOptionLookup();
    for (rapidjson::Value::ConstMemberIterator it = object.MemberBegin(), end = object.MemberEnd(); it != end; ++it) {
        int k = lookup.find(it->name.GetString(), it->name.GetStringLength());
        // The first of repeated members wins, even when its value is a JSON null. Each number is
        // recorded once, so m_set cannot overflow.
        if (k >= 0 && !value[k]) {
            value[k] = &it->value;
            m_set[m_setCount++] = static_cast<unsigned char>(k);
        }
    }
}

// The first byte picks a list and the rest must match exactly, case included: "TextArea" goes to
// kT, matches "extArea" and gives kLabel. An empty name takes the default branch, so nothing is
// read past its terminator.
LayoutWidgetKind layoutWidgetKindOf(const char* classname) {
    if (!classname) return LayoutWidgetKind::kUnknown;
    struct Entry {
        const char* rest;  // the name after its first byte
        LayoutWidgetKind kind;
    };
    static const Entry kB[] = {{"utton", LayoutWidgetKind::kButton}};
    static const Entry kC[] = {{"heckBox", LayoutWidgetKind::kCheckBox}};
    static const Entry kD[] = {{"ragPanel", LayoutWidgetKind::kScrollView}};
    static const Entry kI[] = {{"mageView", LayoutWidgetKind::kImageView}};
    static const Entry kL[] = {{"abel", LayoutWidgetKind::kLabel},
                               {"abelAtlas", LayoutWidgetKind::kLabelAtlas},
                               {"abelBMFont", LayoutWidgetKind::kLabelBMFont},
                               {"oadingBar", LayoutWidgetKind::kLoadingBar},
                               {"istView", LayoutWidgetKind::kListView}};
    static const Entry kP[] = {{"anel", LayoutWidgetKind::kPanel}, {"ageView", LayoutWidgetKind::kPageView}};
    static const Entry kS[] = {{"lider", LayoutWidgetKind::kSlider}, {"crollView", LayoutWidgetKind::kScrollView}};
    static const Entry kT[] = {{"extButton", LayoutWidgetKind::kButton},
                               {"extArea", LayoutWidgetKind::kLabel},
                               {"extField", LayoutWidgetKind::kTextField}};
    const Entry* first = nullptr;
    size_t count = 0;
    switch (classname[0]) {
#define VORN_LAYOUT_KINDS_OF(c, table) \
    case c:                            \
        first = table;                 \
        count = sizeof table / sizeof table[0]; \
        break;
        VORN_LAYOUT_KINDS_OF('B', kB)
        VORN_LAYOUT_KINDS_OF('C', kC)
        VORN_LAYOUT_KINDS_OF('D', kD)
        VORN_LAYOUT_KINDS_OF('I', kI)
        VORN_LAYOUT_KINDS_OF('L', kL)
        VORN_LAYOUT_KINDS_OF('P', kP)
        VORN_LAYOUT_KINDS_OF('S', kS)
        VORN_LAYOUT_KINDS_OF('T', kT)
#undef VORN_LAYOUT_KINDS_OF
        default:
            return LayoutWidgetKind::kUnknown;
    }
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(first[i].rest, classname + 1) == 0) return first[i].kind;
    return LayoutWidgetKind::kUnknown;
}

}  // namespace engine
