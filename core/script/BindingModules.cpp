#include "core/script/BindingModules.h"

#include <lua.hpp>

#include "core/script/modules/LuaModules.h"
#include "engine/script/LuaGlue.h"

extern "C" int luaopen_lpeg(lua_State* L);

namespace {
// Runs one module opener and drops whatever it leaves on the stack.
void openModule(lua_State* L, int (*opener)(lua_State*)) {
    int top = lua_gettop(L);
    opener(L);
    lua_settop(L, top);
}

int openLpeg(lua_State* L) {
    // LPeg registers its global; make `require "lpeg"` find it too.
    luaopen_lpeg(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "lpeg");
    return 0;
}
}  // namespace

void vorn_open_binding_modules(lua_State* L) {
    openModule(L, luaopen_vorn_engine_extensions);
    openModule(L, luaopen_LuaProxy);
    openModule(L, luaopen_struct);
    openModule(L, openLpeg);
    openModule(L, luaopen_UIInterface_luabinding);
    vorn_preload_protobuf(L);
    openModule(L, luaopen_qvtr_tolua);
    openModule(L, luaopen_TableViewVertical_tolua);
}
