/*
 * Keeps Lua functions alive for native code under integer ids. The function table and the next id
 * both live in the state's own registry, so each state numbers its handlers separately.
 * Referencing a function advances the id and fills a slot; removing one only clears the slot, and
 * the id is not given back.
 */
#include "engine/script/ScriptHandlerRef.h"

#include <climits>

#include <lua.hpp>

#include "engine/base/CCLog.h"
#include "engine/script/LuaGlue.h"

namespace engine {

namespace {
// Registry keys: addresses unique to this library.
char kHandlersKey;
char kNextHandlerKey;

// Pushes the state's handler table, creating it on first use.
void pushHandlers(lua_State* L) {
    lua_pushlightuserdata(L, &kHandlersKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &kHandlersKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int readNext(lua_State* L) {
    lua_pushlightuserdata(L, &kNextHandlerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    // A state without a stored counter starts at 1, which leaves 0 free for "no handler".
    int next = lua_isnumber(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) : 1;
    lua_pop(L, 1);
    return next;
}
}  // namespace

int ScriptHandlerRef::refFunction(lua_State* L, int index) {
    if (!L || !lua_isfunction(L, index)) return 0;
    // Made absolute because pushHandlers adds a value below which -1 would no longer be the
    // function: at height 4, -1 becomes 4. Pseudo-indices do not shift and stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    int handler = readNext(L);
    if (handler == INT_MAX) {  // ids are never reused, so they can run out
        log("[LUA ERROR] script handler ids exhausted");
        return 0;
    }
    lua_pushlightuserdata(L, &kNextHandlerKey);
    lua_pushinteger(L, handler + 1);
    lua_rawset(L, LUA_REGISTRYINDEX);

    pushHandlers(L);
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, handler);
    lua_pop(L, 1);
    return handler;
}

bool ScriptHandlerRef::pushFunction(lua_State* L, int handler) {
    if (!L || handler <= 0) return false;
    pushHandlers(L);
    lua_rawgeti(L, -1, handler);
    lua_remove(L, -2);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

void ScriptHandlerRef::removeFunction(lua_State* L, int handler) {
    if (!L || handler <= 0) return;
    pushHandlers(L);
    lua_pushnil(L);
    // Storing nil lets the function be collected once nothing else refers to it.
    lua_rawseti(L, -2, handler);
    lua_pop(L, 1);
}

void ScriptHandlerRef::pushTable(lua_State* L) {
    if (L) pushHandlers(L);
}

int ScriptHandlerRef::count(lua_State* L) {
    if (!L) return 0;
    pushHandlers(L);
    int n = countTableEntries(L, -1);
    lua_pop(L, 1);
    return n;
}

int ScriptHandlerRef::nextHandler(lua_State* L) { return L ? readNext(L) : 0; }

}  // namespace engine
