#pragma once
// A Lua state with the script modules opened, for the module suites. Its
// memory comes from malloc, so AddressSanitizer sees the exact extent of every
// string the modules read (LuaJIT's own allocator would hide overreads).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/script/modules/ProtobufModule.h"
#include "core/script/modules/StructModule.h"

namespace vorn_test {

class ModuleState {
public:
    struct Outcome {
        bool ok = false;
        std::string error;
        std::vector<std::string> values;  // strings raw, numbers "%.17g", others by tostring
        std::vector<int> types;           // lua_type of each value
    };

    ModuleState() {
        L = lua_newstate(&ModuleState::allocate, nullptr);
        luaL_openlibs(L);
        lua_pushcfunction(L, luaopen_struct);
        if (lua_pcall(L, 0, 0, 0) != 0) std::abort();
        vorn_preload_protobuf(L);
    }
    ~ModuleState() { lua_close(L); }
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;

    // Runs a chunk and collects what it returned (or the error it raised).
    Outcome run(const std::string& chunk) {
        Outcome out;
        const int base = lua_gettop(L);
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            out.error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
            lua_settop(L, base);
            return out;
        }
        out.ok = true;
        for (int i = base + 1; i <= lua_gettop(L); ++i) {
            const int t = lua_type(L, i);
            out.types.push_back(t);
            if (t == LUA_TSTRING) {
                size_t len;
                const char* s = lua_tolstring(L, i, &len);
                out.values.emplace_back(s, len);
            } else if (t == LUA_TNUMBER) {
                char buf[40];
                std::snprintf(buf, sizeof buf, "%.17g", lua_tonumber(L, i));
                out.values.emplace_back(buf);
            } else {
                lua_getglobal(L, "tostring");
                lua_pushvalue(L, i);
                lua_call(L, 1, 1);
                out.values.emplace_back(lua_tostring(L, -1));
                lua_pop(L, 1);
            }
        }
        lua_settop(L, base);
        return out;
    }

    lua_State* L = nullptr;

private:
    static void* allocate(void*, void* p, size_t, size_t n) {
        if (n == 0) {
            std::free(p);
            return nullptr;
        }
        return std::realloc(p, n);
    }
};

// A Lua string literal holding exactly these bytes.
inline std::string luaQuote(const std::string& bytes) {
    std::string q = "\"";
    for (unsigned char c : bytes) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\%u", unsigned(c));
        q += buf;
    }
    return q + "\"";
}

}  // namespace vorn_test
