#pragma once
// A dynamic_cast that remembers its answers per dynamic type.
//
// Tree code asks the same questions over and over ("is this child a widget?",
// "does this node have a colour?"), and a cross- or down-cast through the
// runtime is slow (it walks the class graph and compares type names). For a
// given dynamic type and a given source type the answer never changes: either
// the cast fails, or the target sits at a fixed offset from the source
// pointer. cachedCast keeps a small per-thread table from the dynamic type to
// that answer and asks dynamic_cast only on a miss.
//
// The fixed offset holds for the engine's class graph, which has no virtual
// base classes (with virtual bases an object under construction could report
// its partial type at a different offset). A class that adds a virtual base
// to a node hierarchy must not be cast through this.
#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace engine {

template <class To, class From>
To* cachedCast(From* from) {
    if (!from) return nullptr;
    struct Entry {
        const std::type_info* type;
        std::ptrdiff_t offset;
        bool hit;
    };
    static constexpr unsigned kSlotBits = 7;  // 128 slots
    thread_local Entry table[1u << kSlotBits] = {};
    const std::type_info* type = &typeid(*from);
    const std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(type));
    Entry& e = table[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
    if (e.type == type)
        return e.hit ? reinterpret_cast<To*>(reinterpret_cast<char*>(from) + e.offset) : nullptr;
    To* to = dynamic_cast<To*>(from);
    e.type = type;
    e.hit = to != nullptr;
    e.offset = to ? reinterpret_cast<char*>(to) - reinterpret_cast<char*>(from) : 0;
    return to;
}

}  // namespace engine
