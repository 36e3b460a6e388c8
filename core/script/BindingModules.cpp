#include "core/script/BindingModules.h"

#include <lua.hpp>

#include "core/script/modules/LuaModules.h"
#include "engine/script/LuaGlue.h"

extern "C" int luaopen_lpeg(lua_State* L);

namespace {
VornModuleOpenHook g_openHook = nullptr;  // main thread only

// Runs one module opener and drops whatever it leaves on the stack.
void openModule(lua_State* L, const char* name, int (*opener)(lua_State*)) {
    if (g_openHook) g_openHook(name, L);
    int top = lua_gettop(L);
    opener(L);
    lua_settop(L, top);
}

int preloadProtobuf(lua_State* L) {
    vorn_preload_protobuf(L);
    return 0;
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

void vorn_set_module_open_hook(VornModuleOpenHook hook) { g_openHook = hook; }

void vorn_open_binding_modules(lua_State* L) {
    openModule(L, "engine-extensions", luaopen_vorn_engine_extensions);
    openModule(L, "LuaProxy", luaopen_LuaProxy);
    openModule(L, "struct", luaopen_struct);
    openModule(L, "lpeg", openLpeg);
    openModule(L, "UIInterface", luaopen_UIInterface_luabinding);
    openModule(L, "protobuf.c", preloadProtobuf);
    openModule(L, "qvtr", luaopen_qvtr_tolua);
    openModule(L, "TableViewVertical", luaopen_TableViewVertical_tolua);
}
