/*
 * Looks up a Lua global by name, passes it to refFunction, then pops it again.
 */
#include "tests/support/ScriptRefs.h"

#include <lua.hpp>

#include "engine/script/ScriptHandlerRef.h"

namespace vorn_test {

int refGlobalFunction(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    int handler = engine::ScriptHandlerRef::refFunction(L, -1);
    lua_pop(L, 1);
    return handler;
}

}  // namespace vorn_test
