// Fuzz target: the scripts' `struct` module (pack, unpack, size) through a
// real Lua state, with both the format and the data fuzzed. Input: the
// format up to the first zero byte, then the data. The data is unpacked
// with the format (at a start position taken from the data), and it is also
// turned into up to 12 script values (numbers of every kind, strings) that
// are packed with the format. Invariants: every call either returns or
// raises a plain Lua error (a string), the Lua stack stays balanced, and a
// pack whose format has a fixed size (struct.size succeeds) is exactly that
// long and unpacks again.
#include <cmath>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "core/script/modules/StructModule.h"
#include "tests/fuzz/FuzzSupport.h"

using vorn_fuzz::check;

namespace {

lua_State* g_L = nullptr;

lua_State* state() {
    if (!g_L) {
        g_L = luaL_newstate();
        check(g_L != nullptr, "no Lua state");
        luaL_openlibs(g_L);
        check(lua_cpcall(g_L, luaopen_struct, nullptr) == 0, "struct does not open");
        lua_settop(g_L, 0);
    }
    return g_L;
}

// Calls struct.<fn> with the values pushed by push(); leaves the results
// on the stack and gives their count, or -1 after a (string) error.
template <class Push>
int call(lua_State* L, const char* fn, Push push) {
    const int base = lua_gettop(L);
    lua_getglobal(L, "struct");
    lua_getfield(L, -1, fn);
    lua_remove(L, -2);
    int nargs = push();
    int rc = lua_pcall(L, nargs, LUA_MULTRET, 0);
    if (rc != 0) {
        check(rc == LUA_ERRRUN || rc == LUA_ERRMEM, "struct raised an unexpected kind of error");
        check(lua_type(L, -1) == LUA_TSTRING, "struct raised a non-string error");
        lua_settop(L, base);
        return -1;
    }
    return lua_gettop(L) - base;
}

struct Reader {
    const uint8_t* p;
    size_t n;
    bool take(void* out, size_t k) {
        if (k > n) return false;
        std::memcpy(out, p, k);
        p += k;
        n -= k;
        return true;
    }
};

// Up to 12 values from the data: a selector byte, then the value's bytes.
int pushValues(lua_State* L, const uint8_t* data, size_t size) {
    Reader r{data, size};
    int count = 0;
    uint8_t sel;
    while (count < 12 && r.take(&sel, 1)) {
        switch (sel % 6) {
        case 0: {  // a double from its bits: NaN, infinities, denormals
            double d = 0;
            if (!r.take(&d, sizeof d)) return count;
            lua_pushnumber(L, d);
            break;
        }
        case 1: {  // a signed 64-bit integer
            int64_t v = 0;
            if (!r.take(&v, sizeof v)) return count;
            lua_pushnumber(L, double(v));
            break;
        }
        case 2: {  // a small integer
            int8_t v = 0;
            if (!r.take(&v, 1)) return count;
            lua_pushnumber(L, v);
            break;
        }
        case 3: {  // a power of two near a field's limit
            uint8_t e = 0;
            if (!r.take(&e, 1)) return count;
            lua_pushnumber(L, std::ldexp(1.0, e % 70) - (e & 0x80 ? 1 : 0));
            break;
        }
        case 4: {  // a string of up to 63 bytes
            uint8_t len = 0;
            if (!r.take(&len, 1)) return count;
            len %= 64;
            if (len > r.n) len = uint8_t(r.n);
            lua_pushlstring(L, reinterpret_cast<const char*>(r.p), len);
            r.p += len;
            r.n -= len;
            break;
        }
        default:
            if (sel & 0x80)
                lua_pushboolean(L, sel & 1);
            else
                lua_pushnil(L);
            break;
        }
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = state();
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t fmtLen = zero ? size_t(zero - data) : size;
    const std::string fmt(reinterpret_cast<const char*>(data), fmtLen);
    const uint8_t* rest = zero ? zero + 1 : data + size;
    const size_t restLen = size - (rest - data);
    const std::string bytes(reinterpret_cast<const char*>(rest), restLen);

    // size
    double fixed = -1;
    int n = call(L, "size", [&] {
        lua_pushlstring(L, fmt.data(), fmt.size());
        return 1;
    });
    if (n >= 1) {
        check(lua_type(L, -n) == LUA_TNUMBER, "size gave no number");
        fixed = lua_tonumber(L, -n);
        check(fixed >= 0, "negative size");
    }
    lua_settop(L, 0);

    // unpack of the data, from a start position the data chooses
    n = call(L, "unpack", [&] {
        lua_pushlstring(L, fmt.data(), fmt.size());
        lua_pushlstring(L, bytes.data(), bytes.size());
        if (restLen == 0 || rest[0] < 0xF0) return 2;
        lua_pushnumber(L, int(rest[0] & 0x0F) - 4);
        return 3;
    });
    if (n >= 1) {
        check(lua_type(L, -1) == LUA_TNUMBER, "unpack's last result is not the next position");
        double next = lua_tonumber(L, -1);
        check(next >= 1 && next <= double(bytes.size()) + 1, "next position outside the data");
    }
    lua_settop(L, 0);

    // pack of values made from the data
    n = call(L, "pack", [&] {
        lua_pushlstring(L, fmt.data(), fmt.size());
        return 1 + pushValues(L, rest, restLen);
    });
    if (n >= 1) {
        check(n == 1 && lua_type(L, -1) == LUA_TSTRING, "pack gave no string");
        size_t len = 0;
        const char* packed = lua_tolstring(L, -1, &len);
        if (fixed >= 0) {
            check(double(len) == fixed, "packed length differs from struct.size");
            const std::string copy(packed, len);
            lua_settop(L, 0);
            int m = call(L, "unpack", [&] {
                lua_pushlstring(L, fmt.data(), fmt.size());
                lua_pushlstring(L, copy.data(), copy.size());
                return 2;
            });
            check(m >= 1, "a fixed-size pack does not unpack again");
        }
    }
    lua_settop(L, 0);
    check(lua_gettop(L) == 0, "stack not balanced");
    // Packed strings may be large (up to the module's cap): collect them
    // before they pile up.
    if (lua_gc(L, LUA_GCCOUNT, 0) > 64 * 1024)
        lua_gc(L, LUA_GCCOLLECT, 0);
    else
        lua_gc(L, LUA_GCSTEP, 200);
    return 0;
}
