// struct: packs script values into binary strings and reads them back.
//
//   struct.pack(fmt, v1, v2, ...)      -> string
//   struct.unpack(fmt, data [, init])  -> v1, v2, ..., next
//       init (default 1) and next are 1-based positions in data.
//   struct.size(fmt)                   -> bytes a pack of fmt produces
//       (an error for the variable-size options `s` and `c0`)
//
// Format letters (white space is ignored; digits after a letter are its size
// or count; any other digit is an error):
//   >  big-endian     <  little-endian     =  native byte order (the default)
//   !n  align integers and floats to min(their size, n); n is a power of two
//       up to 16, `!` alone means the native alignment (8), the default is 1
//       (no padding). Offsets count from the start of the packed string, and
//       in unpack from the start of the data string whatever init is. A size
//       that is not a power of two aligns to the largest power of two below it.
//   b B  signed / unsigned 1-byte integer
//   h H  signed / unsigned 2-byte integer
//   l L  signed / unsigned 4-byte integer: the phone's C `long` (32-bit ARM),
//        fixed on every build (Python's standard sizes), so data packed by
//        the scripts and the servers written for the phone reads the same here.
//   in In  signed / unsigned n-byte integer, n = 1..8 (default 4)
//   f d  float (4 bytes) / double (8 bytes), in the current byte order
//   s    zero-terminated string (pack refuses strings containing zeros)
//   cn   field of n bytes (default 1). pack pads a shorter string with zeros
//        and refuses a longer one; c0 packs the whole string. In unpack, c0
//        takes its length from the integer unpacked just before it and
//        consumes that integer: unpack("I2c0", data) returns the string only.
//   xn   n zero bytes (default 1); unpack skips them.
//
// Numbers are doubles in Lua. pack truncates an integer field's value toward
// zero and then requires it to fit: for sizes below 8, signed and unsigned
// letters both accept -2^(8n-1) .. 2^(8n)-1 and store the two's-complement
// bit pattern (LuaJIT's bit library returns signed 32-bit results, so
// pack(">I4", bit.bxor(a, b)) must work); the letter given to unpack decides
// how the bits read back. Size 8 accepts -2^63 .. 2^64-1, and unpack rounds
// 8-byte values beyond 2^53 to the nearest double. NaN, infinities, values
// out of range and, for `f`, finite values beyond the float range are errors.
//
// Every error is a Lua error with a plain message ("data string too short"
// when unpack runs out of data). Packed strings are capped at 256 MiB.
#include "core/script/modules/StructModule.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "core/script/modules/LuaByteBuffer.h"

namespace {

constexpr uint64_t kMaxPacked = uint64_t(256) << 20;

struct NativeAlignProbe {
    char c;
    union {
        double d;
        int64_t i;
        void* p;
    } u;
};
constexpr uint64_t kNativeAlign = offsetof(NativeAlignProbe, u);

bool nativeLittle() {
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

enum class Kind { Int, Float, Double, String, Chars, Pad };

struct Item {
    char letter = 0;
    Kind kind = Kind::Pad;
    bool isSigned = false;
    uint64_t size = 0;  // bytes for numbers, count for `c` and `x`
};

struct Format {
    const char* p;
    bool little;
    uint64_t maxAlign;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at the cursor; false when there are none.
bool readNumber(lua_State* L, Format& f, uint64_t& out) {
    if (!isDigit(*f.p)) return false;
    uint64_t v = 0;
    while (isDigit(*f.p)) {
        v = v * 10 + uint64_t(*f.p - '0');
        if (v > kMaxPacked) luaL_error(L, "size too large in format");
        ++f.p;
    }
    out = v;
    return true;
}

// Advances to the next item, applying the modifiers on the way; false at the
// end of the format.
bool nextItem(lua_State* L, Format& f, Item& it) {
    for (;;) {
        const char c = *f.p;
        if (c == '\0') return false;
        ++f.p;
        uint64_t n = 0;
        switch (c) {
        case ' ': case '\t': case '\n': case '\r':
            continue;
        case '>': f.little = false; continue;
        case '<': f.little = true; continue;
        case '=': f.little = nativeLittle(); continue;
        case '!':
            if (!readNumber(L, f, n)) n = kNativeAlign;
            if (n == 0 || n > 16 || (n & (n - 1)) != 0)
                luaL_error(L, "alignment %d is not a power of 2 up to 16", int(n));
            f.maxAlign = n;
            continue;
        case 'b': case 'B': it = {c, Kind::Int, c == 'b', 1}; break;
        case 'h': case 'H': it = {c, Kind::Int, c == 'h', 2}; break;
        case 'l': case 'L': it = {c, Kind::Int, c == 'l', 4}; break;
        case 'f': it = {c, Kind::Float, true, 4}; break;
        case 'd': it = {c, Kind::Double, true, 8}; break;
        case 's': it = {c, Kind::String, false, 0}; break;
        case 'i': case 'I':
            if (!readNumber(L, f, n)) n = 4;
            if (n < 1 || n > 8) luaL_error(L, "integer size %d out of range 1..8 in format", int(n));
            it = {c, Kind::Int, c == 'i', n};
            return true;
        case 'c':
            if (!readNumber(L, f, n)) n = 1;
            it = {c, Kind::Chars, false, n};
            return true;
        case 'x':
            if (!readNumber(L, f, n)) n = 1;
            it = {c, Kind::Pad, false, n};
            return true;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f)
                luaL_error(L, "invalid format option '%c'", c);
            luaL_error(L, "invalid format option (byte %d)", int(static_cast<unsigned char>(c)));
            return false;
        }
        if (isDigit(*f.p)) luaL_error(L, "format option '%c' takes no size", c);
        return true;
    }
}

uint64_t paddingFor(const Item& it, const Format& f, uint64_t offset) {
    if (it.kind != Kind::Int && it.kind != Kind::Float && it.kind != Kind::Double) return 0;
    uint64_t a = it.size < f.maxAlign ? it.size : f.maxAlign;
    while (a & (a - 1)) a &= a - 1;  // keep the highest bit: largest power of two <= a
    return (a - offset % a) % a;
}

// "i4" for sized integers, the letter alone otherwise.
const char* itemName(const Item& it, char (&buf)[8]) {
    buf[0] = it.letter;
    buf[1] = '\0';
    if (it.letter == 'i' || it.letter == 'I') {
        buf[1] = char('0' + it.size);
        buf[2] = '\0';
    }
    return buf;
}

int argErrorFor(lua_State* L, int arg, const char* what, const Item& it) {
    char name[8];
    lua_pushfstring(L, "%s for '%s'", what, itemName(it, name));
    return luaL_argerror(L, arg, lua_tostring(L, -1));
}

// pack keeps its buffer in a stack slot above the arguments, so a missing
// argument must be caught here: luaL_check* would read that slot instead.
void needArg(lua_State* L, int arg, int argCount, const char* type) {
    if (arg <= argCount) return;
    lua_pushfstring(L, "%s expected, got no value", type);
    luaL_argerror(L, arg, lua_tostring(L, -1));
}

// The two's-complement bits of argument `arg` for an integer item.
uint64_t checkIntegerArg(lua_State* L, int arg, int argCount, const Item& it) {
    needArg(L, arg, argCount, "number");
    double x = luaL_checknumber(L, arg);
    if (!std::isfinite(x)) argErrorFor(L, arg, "not a finite number", it);
    x = std::trunc(x);
    const int bits = int(it.size * 8);
    const double low = -std::ldexp(1.0, bits - 1);
    const double highExclusive = std::ldexp(1.0, bits);
    if (x < low || x >= highExclusive) argErrorFor(L, arg, "integer overflow", it);
    // In range, so both casts are exact and defined.
    if (x < 0) return static_cast<uint64_t>(static_cast<int64_t>(x));
    return static_cast<uint64_t>(x);
}

void writeBits(engine::LuaByteBuffer& out, uint64_t bits, uint64_t size, bool little) {
    unsigned char tmp[8];
    for (uint64_t i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bits >> (8 * i));
        tmp[little ? i : size - 1 - i] = byte;
    }
    out.append(tmp, size_t(size));
}

uint64_t readBits(const unsigned char* p, uint64_t size, bool little) {
    uint64_t bits = 0;
    for (uint64_t i = 0; i < size; ++i) {
        const uint64_t byte = p[little ? i : size - 1 - i];
        bits |= byte << (8 * i);
    }
    return bits;
}

double integerValue(uint64_t bits, uint64_t size, bool isSigned) {
    if (!isSigned) return double(bits);
    if (size < 8 && ((bits >> (size * 8 - 1)) & 1u)) bits |= ~uint64_t(0) << (size * 8);
    int64_t v;
    std::memcpy(&v, &bits, sizeof v);  // reinterpret, defined for any bits
    return double(v);
}

int structPack(lua_State* L) {
    Format f{luaL_checkstring(L, 1), nativeLittle(), 1};
    const int argCount = lua_gettop(L);
    engine::LuaByteBuffer out(L, size_t(kMaxPacked));
    int arg = 2;
    Item it;
    while (nextItem(L, f, it)) {
        out.appendZeros(size_t(paddingFor(it, f, out.size())));
        switch (it.kind) {
        case Kind::Int:
            writeBits(out, checkIntegerArg(L, arg++, argCount, it), it.size, f.little);
            break;
        case Kind::Float: {
            needArg(L, arg, argCount, "number");
            const double x = luaL_checknumber(L, arg);
            if (std::isfinite(x) && std::fabs(x) > FLT_MAX) argErrorFor(L, arg, "number beyond the float range", it);
            ++arg;
            const float v = static_cast<float>(x);
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            writeBits(out, bits, 4, f.little);
            break;
        }
        case Kind::Double: {
            needArg(L, arg, argCount, "number");
            const double x = luaL_checknumber(L, arg++);
            uint64_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            writeBits(out, bits, 8, f.little);
            break;
        }
        case Kind::String: {
            needArg(L, arg, argCount, "string");
            size_t len;
            const char* s = luaL_checklstring(L, arg, &len);
            if (std::memchr(s, 0, len)) luaL_argerror(L, arg, "string contains zeros for 's'");
            ++arg;
            out.append(s, len);
            out.appendByte(0);
            break;
        }
        case Kind::Chars: {
            needArg(L, arg, argCount, "string");
            size_t len;
            const char* s = luaL_checklstring(L, arg, &len);
            if (it.size != 0 && len > it.size) {
                lua_pushfstring(L, "string longer than %d bytes for 'c%d'", int(it.size), int(it.size));
                luaL_argerror(L, arg, lua_tostring(L, -1));
            }
            ++arg;
            out.append(s, len);
            if (it.size != 0) out.appendZeros(size_t(it.size - len));
            break;
        }
        case Kind::Pad:
            out.appendZeros(size_t(it.size));
            break;
        }
    }
    out.pushString();
    return 1;
}

void needData(lua_State* L, uint64_t pos, uint64_t n, size_t length) {
    if (n > length - pos) luaL_error(L, "data string too short");
}

int structUnpack(lua_State* L) {
    Format f{luaL_checkstring(L, 1), nativeLittle(), 1};
    size_t length;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 2, &length));
    const double init = luaL_optnumber(L, 3, 1);
    if (!(init >= 1 && init <= double(length) + 1) || init != std::floor(init))
        luaL_argerror(L, 3, "initial position out of the data string");
    uint64_t pos = uint64_t(init) - 1;
    int results = 0;
    bool lastWasInteger = false;
    Item it;
    while (nextItem(L, f, it)) {
        const uint64_t pad = paddingFor(it, f, pos);
        needData(L, pos, pad, length);
        pos += pad;
        luaL_checkstack(L, 2, "too many results to unpack");
        const bool wasInteger = lastWasInteger;
        lastWasInteger = false;
        switch (it.kind) {
        case Kind::Int:
            needData(L, pos, it.size, length);
            lua_pushnumber(L, integerValue(readBits(data + pos, it.size, f.little), it.size, it.isSigned));
            pos += it.size;
            ++results;
            lastWasInteger = true;
            break;
        case Kind::Float: {
            needData(L, pos, 4, length);
            const uint32_t bits = uint32_t(readBits(data + pos, 4, f.little));
            float v;
            std::memcpy(&v, &bits, sizeof v);
            lua_pushnumber(L, double(v));
            pos += 4;
            ++results;
            break;
        }
        case Kind::Double: {
            needData(L, pos, 8, length);
            const uint64_t bits = readBits(data + pos, 8, f.little);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            lua_pushnumber(L, v);
            pos += 8;
            ++results;
            break;
        }
        case Kind::String: {
            const void* zero = std::memchr(data + pos, 0, size_t(length - pos));
            if (!zero) luaL_error(L, "unfinished string in data");
            const size_t len = size_t(static_cast<const unsigned char*>(zero) - (data + pos));
            lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), len);
            pos += len + 1;
            ++results;
            break;
        }
        case Kind::Chars: {
            uint64_t n = it.size;
            if (n == 0) {
                if (!wasInteger) luaL_error(L, "option 'c0' needs an integer just before it for its length");
                const double len = lua_tonumber(L, -1);
                lua_pop(L, 1);
                --results;
                if (len < 0) luaL_error(L, "negative length for 'c0'");
                if (len > double(length - pos)) luaL_error(L, "data string too short");
                n = uint64_t(len);
            }
            needData(L, pos, n, length);
            lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), size_t(n));
            pos += n;
            ++results;
            break;
        }
        case Kind::Pad:
            needData(L, pos, it.size, length);
            pos += it.size;
            break;
        }
    }
    lua_pushnumber(L, double(pos + 1));
    return results + 1;
}

int structSize(lua_State* L) {
    Format f{luaL_checkstring(L, 1), nativeLittle(), 1};
    uint64_t total = 0;
    Item it;
    while (nextItem(L, f, it)) {
        total += paddingFor(it, f, total);
        if (it.kind == Kind::String) luaL_error(L, "variable-size option 's' in format");
        if (it.kind == Kind::Chars && it.size == 0) luaL_error(L, "variable-size option 'c0' in format");
        total += it.size;
        if (total > kMaxPacked) luaL_error(L, "format size too large");
    }
    lua_pushnumber(L, double(total));
    return 1;
}

const luaL_Reg kStructFunctions[] = {
    {"pack", structPack},
    {"unpack", structUnpack},
    {"size", structSize},
    {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_struct(lua_State* L) {
    // Creates or reuses package.loaded["struct"] and the global `struct`.
    luaL_register(L, "struct", kStructFunctions);
    return 1;
}
