#pragma once
// The Lua C modules of this folder, for the start-up code that opens them:
// luaopen_struct (the `struct` packing library) and luaopen_protobuf_c /
// vorn_preload_protobuf (the "protobuf.c" wire-format module).
#include "core/script/modules/ProtobufModule.h"
#include "core/script/modules/StructModule.h"
