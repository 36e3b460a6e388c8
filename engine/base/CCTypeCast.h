#pragma once
// A dynamic_cast that remembers its answers per dynamic type.
//
// Tree code asks the same questions over and over ("is this child a widget?",
// "does this node have a colour?"), and a cross- or down-cast through the
// runtime is slow (it walks the class graph and compares type names). For a
// given dynamic type and a given source type the answer never changes: either
// the cast fails, or the target sits at a fixed offset from the source
// pointer. cachedCast keeps a small table from the dynamic type to that
// answer, one table per pair of source and target type, and asks
// dynamic_cast only on a miss.
//
// The answers hold for every thread, so the table is shared: each slot is a
// single atomic word that carries the dynamic type's address together with
// the answer, so a reader sees a whole answer or none, and threads that race
// on a slot only overwrite each other's equally true answers. (A per-thread
// table would pay for the thread-local access on every lookup.) A type whose
// address or offset does not fit the word is simply not cached.
//
// The fixed offset holds for the engine's class graph, which has no virtual
// base classes (with virtual bases an object under construction could report
// its partial type at a different offset). A class that adds a virtual base
// to a node hierarchy must not be cast through this.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace engine {

namespace typecast_detail {

// The low part of a slot word: the offset shifted left by one, the lowest
// bit set for a successful cast. The high part is the dynamic type's address
// (below 2^48 where pointers are wider than 32 bits).
using SlotLow = std::conditional_t<sizeof(void*) <= 4, std::int32_t, std::int16_t>;
constexpr unsigned kLowBits = 8 * sizeof(SlotLow);
constexpr std::ptrdiff_t kMaxOffset = (std::ptrdiff_t(1) << (kLowBits - 2)) - 1;
constexpr unsigned kSlotBits = 7;  // 128 slots per pair of types

inline unsigned slotIndex(std::uint64_t typeKey) {
    return static_cast<unsigned>((typeKey * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

}  // namespace typecast_detail

template <class To, class From>
To* cachedCast(From* from) {
    namespace d = typecast_detail;
    if (!from) return nullptr;
    // Zero (no type) from the start: constant-initialised, so no guard.
    static std::atomic<std::uint64_t> table[1u << d::kSlotBits] = {};
    const std::uint64_t typeKey = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&typeid(*from)));
    std::atomic<std::uint64_t>& slot = table[d::slotIndex(typeKey)];
    const std::uint64_t word = slot.load(std::memory_order_relaxed);
    if ((word >> d::kLowBits) == typeKey) {
        const auto low = static_cast<d::SlotLow>(static_cast<std::make_unsigned_t<d::SlotLow>>(word));
        if (!(low & 1)) return nullptr;
        const std::ptrdiff_t offset = low >> 1;
        return reinterpret_cast<To*>(reinterpret_cast<char*>(from) + offset);
    }
    To* to = dynamic_cast<To*>(from);
    const std::ptrdiff_t offset = to ? reinterpret_cast<char*>(to) - reinterpret_cast<char*>(from) : 0;
    if ((typeKey >> (64 - d::kLowBits)) == 0 && offset <= d::kMaxOffset && offset >= -d::kMaxOffset - 1) {
        const auto low = static_cast<std::make_unsigned_t<d::SlotLow>>(
            static_cast<d::SlotLow>(offset * 2) | static_cast<d::SlotLow>(to != nullptr));
        slot.store((typeKey << d::kLowBits) | low, std::memory_order_relaxed);
    }
    return to;
}

}  // namespace engine
