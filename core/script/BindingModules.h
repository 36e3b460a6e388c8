#pragma once
// Opens every binding module into a Lua state, in the start-up order: the
// engine's builder-file extension bindings, LuaProxy, struct, LPeg,
// UIInterface, the protocol-buffer module, qvtr, TableViewVertical.
struct lua_State;

void vorn_open_binding_modules(lua_State* L);

// Observes the opening (tests, diagnostics): called with each module's name
// ("engine-extensions", "LuaProxy", "struct", "lpeg", "UIInterface",
// "protobuf.c", "qvtr", "TableViewVertical") right before it is opened.
typedef void (*VornModuleOpenHook)(const char* name, lua_State* L);
void vorn_set_module_open_hook(VornModuleOpenHook hook);

// Entry points of the generated modules.
int luaopen_LuaProxy(lua_State* L);
int luaopen_UIInterface_luabinding(lua_State* L);
int luaopen_qvtr_tolua(lua_State* L);
int luaopen_TableViewVertical_tolua(lua_State* L);
