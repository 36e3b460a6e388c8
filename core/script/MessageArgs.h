#pragma once
// Argument checks of the message handlers' hand-written send bindings:
// sendMessage(..., data, length) takes data as a string of any bytes (zero
// bytes included) with its real length, so a length beyond the string is
// refused instead of reading past it.
#include <climits>
#include <cstddef>
#include <cstdint>

#include <lua.hpp>
#include <tolua++.h>

#include "engine/script/LuaGlue.h"

namespace vorn_bind {

// self of `type`, `numbers` numbers, a string and a number, nothing more.
// Raises the binding's argument or self error; returns self.
inline void* checkSendArgs(lua_State* L, const char* type, int numbers, const char* errorText,
                           const char* selfText) {
    tolua_Error err;
    bool ok = tolua_isusertype(L, 1, type, 0, &err) != 0;
    for (int i = 0; ok && i < numbers; ++i) ok = tolua_isnumber(L, 2 + i, 0, &err) != 0;
    ok = ok && tolua_isstring(L, 2 + numbers, 0, &err) && tolua_isnumber(L, 3 + numbers, 0, &err) &&
         tolua_isnoobj(L, 4 + numbers, &err);
    if (!ok) {
        tolua_error(L, errorText, &err);
        return nullptr;
    }
    void* self = tolua_tousertype(L, 1, 0);
    if (!self) tolua_error(L, selfText, nullptr);
    return self;
}

inline uint32_t toU32(lua_State* L, int index) {
    return static_cast<uint32_t>(engine::luaNumberToInt32(lua_tonumber(L, index)));
}

// The length argument as the handler checks it: negative stays negative,
// anything beyond the data becomes "one more than the data" (refused).
inline int messageLength(lua_State* L, int index, size_t available) {
    lua_Number n = lua_tonumber(L, index);
    if (!(n >= 0)) return -1;
    if (n > static_cast<lua_Number>(available)) return available < INT_MAX ? static_cast<int>(available) + 1 : -1;
    return static_cast<int>(n);
}

}  // namespace vorn_bind
