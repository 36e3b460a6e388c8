// protobuf.c -- the protocol-buffer wire format for scripts. There is no
// schema compiler: a script layer maps its messages onto these calls.
//
//   local pb = require "protobuf.c"
//   pb.VARINT = 0  pb.FIXED64 = 1  pb.LENGTH = 2  pb.FIXED32 = 5   wire types
//   pb.encode_varint(n)          base-128 varint of an integer in -2^63..2^64-1;
//                                negative values take 10 bytes (64-bit two's
//                                complement, as int32/int64 fields are sent)
//   pb.decode_varint(s [, pos [, signed]])  -> value, next pos
//   pb.zigzag_encode(n)  pb.zigzag_decode(n)   the sint32/sint64 mapping
//   pb.encode_key(field, wiretype)           field 1..2^29-1, type 0/1/2/5
//   pb.encode_fixed32(n)  pb.encode_fixed64(n)   little-endian; n may be
//                                negative (sfixed32/sfixed64)
//   pb.encode_float(x)  pb.encode_double(x)
//   pb.encode_bytes(s)           length varint followed by s
//   pb.encode(list)              list = { {field, wiretype, value}, ... }
//        VARINT takes an integer or a boolean; FIXED32/FIXED64 an integer or
//        the 4/8 raw bytes (e.g. encode_float(x)); LENGTH a string (a nested
//        message is the string encode made of it)
//   pb.decode(s [, signed])      -> { {field=, wiretype=, value= [, raw=]}, ... }
//        LENGTH values are strings; VARINT, FIXED32 and FIXED64 values are
//        unsigned integers, and FIXED32/FIXED64 records also carry raw, the
//        4/8 bytes as received (floats, doubles, exact 64-bit values)
//   pb.to_float(v)               v = a FIXED32 value or its 4 raw bytes
//   pb.to_double(raw)            raw = the 8 raw bytes of a FIXED64
//
// Numbers are doubles, so integers are exact up to 2^53 and larger 64-bit
// values read back rounded to the nearest double (raw keeps the exact bits).
// With signed = true, VARINT and FIXED64 values whose top bit is set read as
// negative two's-complement numbers, which is how negative int32, int64 and
// sfixed64 values travel; other values are unaffected.
//
// Malformed input to the decoders (a truncated varint, a varint longer than
// 10 bytes or above 64 bits, a length past the end, wire types 3, 4, 6 and 7,
// field 0 or a field above 2^29-1) returns nil and a message naming the
// 1-based byte where it was found. Bad arguments from a script (a fraction
// or an out-of-range number to encode, a wrong record) are Lua errors.
#include "core/script/modules/ProtobufModule.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "core/script/modules/LuaByteBuffer.h"

namespace {

constexpr size_t kMaxMessage = size_t(256) << 20;
constexpr uint64_t kMaxField = (uint64_t(1) << 29) - 1;
constexpr int kVarint = 0, kFixed64 = 1, kLength = 2, kFixed32 = 5;

const double kTwo63 = std::ldexp(1.0, 63);
const double kTwo64 = std::ldexp(1.0, 64);
const double kTwo31 = std::ldexp(1.0, 31);
const double kTwo32 = std::ldexp(1.0, 32);

// The two's-complement bits of x when it is an integer in [low, highExclusive).
bool integerBits(double x, double low, double highExclusive, uint64_t& bits) {
    if (!std::isfinite(x) || x != std::floor(x) || x < low || x >= highExclusive) return false;
    bits = x < 0 ? static_cast<uint64_t>(static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
    return true;
}

uint64_t checkIntegerArg(lua_State* L, int arg, double low, double highExclusive) {
    const double x = luaL_checknumber(L, arg);
    uint64_t bits = 0;
    if (!std::isfinite(x) || x != std::floor(x)) luaL_argerror(L, arg, "integer expected");
    if (!integerBits(x, low, highExclusive, bits)) luaL_argerror(L, arg, "integer out of range");
    return bits;
}

double numberFrom(uint64_t bits, bool asSigned) {
    if (asSigned && (bits >> 63)) {
        int64_t v;
        std::memcpy(&v, &bits, sizeof v);
        return double(v);
    }
    return double(bits);
}

bool validWireType(double w) { return w == kVarint || w == kFixed64 || w == kLength || w == kFixed32; }

size_t putVarint(unsigned char (&buf)[10], uint64_t v) {
    size_t n = 0;
    while (v >= 0x80) {
        buf[n++] = static_cast<unsigned char>(v | 0x80);
        v >>= 7;
    }
    buf[n++] = static_cast<unsigned char>(v);
    return n;
}

void appendVarint(engine::LuaByteBuffer& out, uint64_t v) {
    unsigned char buf[10];
    out.append(buf, putVarint(buf, v));
}

void appendLittle(engine::LuaByteBuffer& out, uint64_t bits, size_t size) {
    unsigned char buf[8];
    for (size_t i = 0; i < size; ++i) buf[i] = static_cast<unsigned char>(bits >> (8 * i));
    out.append(buf, size);
}

uint64_t readLittle(const unsigned char* p, size_t size) {
    uint64_t bits = 0;
    for (size_t i = 0; i < size; ++i) bits |= uint64_t(p[i]) << (8 * i);
    return bits;
}

enum class VarintStatus { Ok, Truncated, TooLong, Overflow };

// Reads a varint at pos (0-based), advancing pos past it on success.
VarintStatus readVarint(const unsigned char* p, size_t length, size_t& pos, uint64_t& out) {
    uint64_t v = 0;
    for (size_t i = 0; i < 10; ++i) {
        if (pos + i >= length) return VarintStatus::Truncated;
        const unsigned char b = p[pos + i];
        if (i == 9) {
            if (b & 0x80) return VarintStatus::TooLong;
            if (b > 1) return VarintStatus::Overflow;  // only bit 63 is left
        }
        v |= uint64_t(b & 0x7f) << (7 * i);
        if (!(b & 0x80)) {
            pos += i + 1;
            out = v;
            return VarintStatus::Ok;
        }
    }
    return VarintStatus::TooLong;  // not reached: the tenth byte decides
}

// Pushes nil and the message; returns 2 for the caller to return.
int fail(lua_State* L, const char* message, size_t at) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s at byte %" PRIu64, message, uint64_t(at) + 1);
    lua_pushnil(L);
    lua_pushstring(L, buf);
    return 2;
}

const char* varintError(VarintStatus s) {
    switch (s) {
    case VarintStatus::Truncated: return "truncated varint";
    case VarintStatus::TooLong: return "varint longer than 10 bytes";
    case VarintStatus::Overflow: return "varint above 64 bits";
    case VarintStatus::Ok: break;
    }
    return "bad varint";
}

void pushBytes(lua_State* L, const unsigned char (&buf)[10], size_t n) {
    lua_pushlstring(L, reinterpret_cast<const char*>(buf), n);
}

int pbEncodeVarint(lua_State* L) {
    unsigned char buf[10];
    pushBytes(L, buf, putVarint(buf, checkIntegerArg(L, 1, -kTwo63, kTwo64)));
    return 1;
}

int pbDecodeVarint(lua_State* L) {
    size_t length;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 1, &length));
    const double start = luaL_optnumber(L, 2, 1);
    if (!(start >= 1 && start <= double(length) + 1) || start != std::floor(start))
        luaL_argerror(L, 2, "position out of the string");
    const bool asSigned = lua_toboolean(L, 3) != 0;
    size_t pos = size_t(start) - 1;
    const size_t at = pos;
    uint64_t v = 0;
    const VarintStatus s = readVarint(p, length, pos, v);
    if (s != VarintStatus::Ok) return fail(L, varintError(s), at);
    lua_pushnumber(L, numberFrom(v, asSigned));
    lua_pushnumber(L, double(pos) + 1);
    return 2;
}

int pbZigzagEncode(lua_State* L) {
    const uint64_t u = checkIntegerArg(L, 1, -kTwo63, kTwo63);
    const uint64_t sign = (u >> 63) ? ~uint64_t(0) : 0;
    lua_pushnumber(L, double((u << 1) ^ sign));
    return 1;
}

int pbZigzagDecode(lua_State* L) {
    const uint64_t u = checkIntegerArg(L, 1, 0, kTwo64);
    const uint64_t bits = (u >> 1) ^ (~(u & 1) + 1);
    lua_pushnumber(L, numberFrom(bits, true));
    return 1;
}

int pbEncodeKey(lua_State* L) {
    const uint64_t field = checkIntegerArg(L, 1, 1, double(kMaxField) + 1);
    const double wire = luaL_checknumber(L, 2);
    if (!validWireType(wire)) luaL_argerror(L, 2, "wire type must be 0, 1, 2 or 5");
    unsigned char buf[10];
    pushBytes(L, buf, putVarint(buf, (field << 3) | uint64_t(wire)));
    return 1;
}

int pushLittle(lua_State* L, uint64_t bits, size_t size) {
    unsigned char buf[8];
    for (size_t i = 0; i < size; ++i) buf[i] = static_cast<unsigned char>(bits >> (8 * i));
    lua_pushlstring(L, reinterpret_cast<const char*>(buf), size);
    return 1;
}

int pbEncodeFixed32(lua_State* L) { return pushLittle(L, checkIntegerArg(L, 1, -kTwo31, kTwo32), 4); }
int pbEncodeFixed64(lua_State* L) { return pushLittle(L, checkIntegerArg(L, 1, -kTwo63, kTwo64), 8); }

uint32_t checkFloatArg(lua_State* L, int arg) {
    const double x = luaL_checknumber(L, arg);
    // A finite double beyond the float range has no defined conversion.
    if (std::isfinite(x) && std::fabs(x) > FLT_MAX) luaL_argerror(L, arg, "number beyond the float range");
    const float f = static_cast<float>(x);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

int pbEncodeFloat(lua_State* L) { return pushLittle(L, checkFloatArg(L, 1), 4); }

int pbEncodeDouble(lua_State* L) {
    const double x = luaL_checknumber(L, 1);
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return pushLittle(L, bits, 8);
}

int pbEncodeBytes(lua_State* L) {
    size_t len;
    const char* s = luaL_checklstring(L, 1, &len);
    engine::LuaByteBuffer out(L, kMaxMessage);
    appendVarint(out, len);
    out.append(s, len);
    out.pushString();
    return 1;
}

// Stack: list ... record field wiretype value (the last four on top).
void encodeRecord(lua_State* L, engine::LuaByteBuffer& out, int index) {
    const int field = -3, wire = -2, value = -1;
    uint64_t fieldBits = 0, bits = 0;
    if (lua_type(L, field) != LUA_TNUMBER || !integerBits(lua_tonumber(L, field), 1, double(kMaxField) + 1, fieldBits))
        luaL_error(L, "record #%d: field number must be an integer in 1..536870911", index);
    const double w = lua_type(L, wire) == LUA_TNUMBER ? lua_tonumber(L, wire) : -1;
    if (!validWireType(w)) luaL_error(L, "record #%d: wire type must be 0, 1, 2 or 5", index);
    const int wireType = int(w);
    appendVarint(out, (fieldBits << 3) | uint64_t(wireType));
    const int type = lua_type(L, value);
    switch (wireType) {
    case kVarint:
        if (type == LUA_TBOOLEAN) {
            bits = lua_toboolean(L, value) ? 1 : 0;
        } else if (type != LUA_TNUMBER || !integerBits(lua_tonumber(L, value), -kTwo63, kTwo64, bits)) {
            luaL_error(L, "record #%d: VARINT value must be an integer in -2^63..2^64-1 or a boolean", index);
        }
        appendVarint(out, bits);
        break;
    case kFixed64:
    case kFixed32: {
        const size_t size = wireType == kFixed64 ? 8 : 4;
        if (type == LUA_TSTRING && lua_objlen(L, value) == size) {
            out.append(lua_tostring(L, value), size);
            break;
        }
        const double low = wireType == kFixed64 ? -kTwo63 : -kTwo31;
        const double high = wireType == kFixed64 ? kTwo64 : kTwo32;
        if (type != LUA_TNUMBER || !integerBits(lua_tonumber(L, value), low, high, bits))
            luaL_error(L, "record #%d: %s value must be an integer in range or %d raw bytes", index,
                       wireType == kFixed64 ? "FIXED64" : "FIXED32", int(size));
        appendLittle(out, bits, size);
        break;
    }
    case kLength: {
        if (type != LUA_TSTRING) luaL_error(L, "record #%d: LENGTH value must be a string", index);
        size_t len;
        const char* s = lua_tolstring(L, value, &len);
        appendVarint(out, len);
        out.append(s, len);
        break;
    }
    }
}

int pbEncode(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const size_t count = lua_objlen(L, 1);
    engine::LuaByteBuffer out(L, kMaxMessage);
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, 1, int(i));
        if (!lua_istable(L, -1)) luaL_error(L, "record #%d is not a table", int(i));
        lua_rawgeti(L, -1, 1);
        lua_rawgeti(L, -2, 2);
        lua_rawgeti(L, -3, 3);
        encodeRecord(L, out, int(i));
        lua_pop(L, 4);
    }
    out.pushString();
    return 1;
}

void setNumberField(lua_State* L, const char* name, double v) {
    lua_pushnumber(L, v);
    lua_setfield(L, -2, name);
}

int pbDecode(lua_State* L) {
    size_t length;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 1, &length));
    const bool asSigned = lua_toboolean(L, 2) != 0;
    lua_newtable(L);
    int count = 0;
    size_t pos = 0;
    while (pos < length) {
        const size_t keyAt = pos;
        uint64_t key = 0;
        VarintStatus s = readVarint(p, length, pos, key);
        if (s != VarintStatus::Ok) return fail(L, varintError(s), keyAt);
        const uint64_t field = key >> 3;
        const int wire = int(key & 7);
        if (field == 0) return fail(L, "field number 0", keyAt);
        if (field > kMaxField) return fail(L, "field number above 536870911", keyAt);
        if (!validWireType(wire)) {
            char what[48];
            std::snprintf(what, sizeof what, "unsupported wire type %d", wire);
            return fail(L, what, keyAt);
        }
        const size_t valueAt = pos;
        lua_createtable(L, 0, 4);
        setNumberField(L, "field", double(field));
        setNumberField(L, "wiretype", wire);
        switch (wire) {
        case kVarint: {
            uint64_t v = 0;
            s = readVarint(p, length, pos, v);
            if (s != VarintStatus::Ok) return fail(L, varintError(s), valueAt);
            setNumberField(L, "value", numberFrom(v, asSigned));
            break;
        }
        case kFixed64:
        case kFixed32: {
            const size_t size = wire == kFixed64 ? 8 : 4;
            if (length - pos < size)
                return fail(L, wire == kFixed64 ? "truncated fixed64" : "truncated fixed32", valueAt);
            const uint64_t bits = readLittle(p + pos, size);
            setNumberField(L, "value", numberFrom(bits, asSigned && wire == kFixed64));
            lua_pushlstring(L, reinterpret_cast<const char*>(p + pos), size);
            lua_setfield(L, -2, "raw");
            pos += size;
            break;
        }
        case kLength: {
            uint64_t len = 0;
            s = readVarint(p, length, pos, len);
            if (s != VarintStatus::Ok) return fail(L, varintError(s), valueAt);
            if (len > length - pos) {
                char what[64];
                std::snprintf(what, sizeof what, "length %" PRIu64 " beyond the end", len);
                return fail(L, what, valueAt);
            }
            lua_pushlstring(L, reinterpret_cast<const char*>(p + pos), size_t(len));
            lua_setfield(L, -2, "value");
            pos += size_t(len);
            break;
        }
        }
        lua_rawseti(L, -2, ++count);
    }
    return 1;
}

int pbToFloat(lua_State* L) {
    uint64_t bits = 0;
    size_t len = 0;
    if (lua_type(L, 1) == LUA_TSTRING && (lua_tolstring(L, 1, &len), len == 4)) {
        bits = readLittle(reinterpret_cast<const unsigned char*>(lua_tostring(L, 1)), 4);
    } else if (lua_type(L, 1) != LUA_TNUMBER || !integerBits(lua_tonumber(L, 1), -kTwo31, kTwo32, bits)) {
        return luaL_argerror(L, 1, "FIXED32 value or its 4 raw bytes expected");
    }
    const uint32_t b32 = uint32_t(bits);
    float f;
    std::memcpy(&f, &b32, sizeof f);
    lua_pushnumber(L, double(f));
    return 1;
}

int pbToDouble(lua_State* L) {
    size_t len = 0;
    if (lua_type(L, 1) != LUA_TSTRING || (lua_tolstring(L, 1, &len), len != 8))
        return luaL_argerror(L, 1, "the 8 raw bytes of a FIXED64 expected");
    const uint64_t bits = readLittle(reinterpret_cast<const unsigned char*>(lua_tostring(L, 1)), 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    lua_pushnumber(L, d);
    return 1;
}

const luaL_Reg kProtobufFunctions[] = {
    {"encode_varint", pbEncodeVarint},
    {"decode_varint", pbDecodeVarint},
    {"zigzag_encode", pbZigzagEncode},
    {"zigzag_decode", pbZigzagDecode},
    {"encode_key", pbEncodeKey},
    {"encode_fixed32", pbEncodeFixed32},
    {"encode_fixed64", pbEncodeFixed64},
    {"encode_float", pbEncodeFloat},
    {"encode_double", pbEncodeDouble},
    {"encode_bytes", pbEncodeBytes},
    {"encode", pbEncode},
    {"decode", pbDecode},
    {"to_float", pbToFloat},
    {"to_double", pbToDouble},
    {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_protobuf_c(lua_State* L) {
    lua_createtable(L, 0, 20);
    luaL_register(L, nullptr, kProtobufFunctions);
    setNumberField(L, "VARINT", kVarint);
    setNumberField(L, "FIXED64", kFixed64);
    setNumberField(L, "LENGTH", kLength);
    setNumberField(L, "FIXED32", kFixed32);
    return 1;
}

extern "C" void vorn_preload_protobuf(lua_State* L) {
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "preload");
        if (lua_istable(L, -1)) {
            lua_pushcfunction(L, luaopen_protobuf_c);
            lua_setfield(L, -2, "protobuf.c");
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}
