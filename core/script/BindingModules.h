#pragma once
// Opens every binding module into a Lua state, in the start-up order: the
// engine's builder-file extension bindings, LuaProxy, struct, LPeg,
// UIInterface, the protocol-buffer module, qvtr, TableViewVertical.
struct lua_State;

void vorn_open_binding_modules(lua_State* L);

// Entry points of the generated modules.
int luaopen_LuaProxy(lua_State* L);
int luaopen_UIInterface_luabinding(lua_State* L);
int luaopen_qvtr_tolua(lua_State* L);
int luaopen_TableViewVertical_tolua(lua_State* L);
