#pragma once
// The scripts' protocol-buffer wire-format module "protobuf.c"; its
// functions are described at the top of ProtobufModule.cpp.
struct lua_State;

// Builds the module table and leaves it on the stack; returns 1. This is the
// loader `require "protobuf.c"` runs.
extern "C" int luaopen_protobuf_c(lua_State* L);

// Installs luaopen_protobuf_c as package.preload["protobuf.c"]. Does nothing
// when the package library is not open. Leaves the stack as it was.
extern "C" void vorn_preload_protobuf(lua_State* L);
