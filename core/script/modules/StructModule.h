#pragma once
// The scripts' binary packing library `struct` (pack, unpack, size); the
// format language is described at the top of StructModule.cpp.
struct lua_State;

// Registers the global table `struct` (also package.loaded["struct"]) and
// leaves it on the stack; returns 1. Call it like any lua_CFunction (through
// lua_pcall or lua_cpcall: registering can raise a memory error).
extern "C" int luaopen_struct(lua_State* L);
