#pragma once
// Makes a script handler from a global function, as a binding would.
struct lua_State;

namespace vorn_test {
int refGlobalFunction(lua_State* L, const char* name);
}
