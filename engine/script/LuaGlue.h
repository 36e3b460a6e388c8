#pragma once
// C side of the binding customization (cmake/tolua_custom.lua). Every
// generated binding file includes this header first: the customization adds
// the include to each package, so a .pkg needs no include of its own for it
// (writing `$#include "engine/script/LuaGlue.h"` anyway is harmless).
//
// What the generated code calls here:
//
// * LUA_FUNCTION arguments: tolua_isfunction checks, tolua_tofunction turns
//   the function into a script handler (ScriptHandlerRef). The receiver owns
//   the handler and releases it through the script engine.
//   tolua++ converts the arguments of a method before it checks that `self`
//   is alive, so a call on a dead object would leak a reference just before
//   "invalid 'self' in function '...'" is raised. tolua_tofunction therefore
//   creates no reference, and returns 0, when argument 1 is a tolua++ user
//   value whose native pointer is NULL. (For a plain function whose first
//   argument is a dead object the receiver simply gets handler 0.)
//   Only the overload whose checks passed converts, so a failed overload
//   never creates a reference.
//
// * Methods: registered as closures holding their self type's metatable, so
//   the generated self check compares metatables first (vorn_tolua_isself);
//   tolua++'s own check still decides every other case, with its texts.
//
// * Integer parameters: tolua_tointeger converts the script's double to a
//   64-bit integer (NaN -> 0, clamped to the int64 range); the generated cast
//   then narrows it modulo 2^N (so -1 -> 0xFFFFFFFF for unsigned int,
//   2^32 + 5 -> 5). Checks and pushes behave as tolua++'s number forms.
//
// * Engine objects: results of every CCObject-derived type are pushed with
//   vorn_tolua_pushobject (the identity table: one native object, one script
//   object; not retained). Like all of tolua++, this assumes the CCObject
//   part of an engine object sits at its address (single inheritance from
//   CCObject first), which every engine class keeps.
//
// Raw Lua access from a .pkg, three forms:
//
// 1. A `lua_State*` parameter is passed the calling state and takes no
//    script argument:      void pushInfo(lua_State* L, int what);
// 2. A `lua_Object` result returns the value at the given stack index (the
//    function pushes it and returns lua_gettop(L)); a `lua_Object` parameter
//    receives the stack index of that argument, unchecked:
//                          lua_Object readBytes(lua_State* L, const char* path);
// 3. A hand-written lua_CFunction, for full control (binary strings, several
//    results): define it in a preamble block ${ ... $} (or in a header the
//    .pkg includes with $#include), and register it inside the class or
//    module body with a register block:
//        class CCFileUtils {
//            ...
//            $<
//            tolua_function(tolua_S, "getFileData", vorn_lua_CCFileUtils_getFileData);
//            $>
//        };
//    The engine bindings (engine/script/engine.pkg) do exactly this for
//    CCFileUtils:getFileData(path), which returns the file's bytes.
//
// Generated code is C++ with the engine types unqualified, so a .pkg that
// names engine types starts with `$using namespace engine;` after its
// includes.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "tolua++.h"

typedef int LUA_FUNCTION;

// --- the binding boundary ---
// No C++ exception crosses a Lua frame: every function registered with
// tolua_function (generated or hand-written, in every .pkg) and every
// generated method runs inside vorn_tolua_guarded, which turns an exception
// into a Lua error "error in function 'NAME': <what()>" (the one error path
// reports it like any script error). Lua's own errors pass through: LuaJIT
// raises them as foreign exceptions, which std::current_exception() does
// not capture, and they are rethrown untouched.
namespace vorn_glue {
// Pushes the message for the exception being handled (what() when there is one).
void pushNativeException(lua_State* L, const char* what);
}  // namespace vorn_glue
template <lua_CFunction F>
int vorn_tolua_guarded(lua_State* L) {
    try {
        return F(L);
    } catch (const std::exception& e) {
        vorn_glue::pushNativeException(L, e.what());
    } catch (...) {
        if (!std::current_exception()) throw;  // a Lua error on its way out
        vorn_glue::pushNativeException(L, nullptr);
    }
    return lua_error(L);
}
#define tolua_function(L, name, func) tolua_function(L, name, vorn_tolua_guarded<func>)

// --- strings ---
// `const char*` parameters (the customization maps char* to these): a string
// or a number, as tolua++ has it; nil is refused with the usual argument
// error ("argument #2 is 'nil'; 'string' expected."), except for an optional
// parameter, where nil, like an absent argument, gives the default. tolua++'s
// own string check accepts nil and passes NULL on, which native code would
// turn into a std::string and throw.
inline int tolua_iscstring(lua_State* L, int lo, int def, tolua_Error* err) {
    if (def && (lua_gettop(L) < std::abs(lo) || lua_isnil(L, lo))) return 1;
    if (lua_type(L, lo) == LUA_TSTRING || lua_type(L, lo) == LUA_TNUMBER) return 1;
    err->index = lo;
    err->array = 0;
    err->type = "string";
    return 0;
}
inline const char* tolua_tocstring(lua_State* L, int narg, const char* def) {
    if (lua_gettop(L) < std::abs(narg)) return def;
    const char* s = lua_tostring(L, narg);
    return s ? s : def;
}
inline void tolua_pushcstring(lua_State* L, const char* value) { tolua_pushstring(L, value); }
inline int tolua_iscstringarray(lua_State* L, int lo, int dim, int def, tolua_Error* err) {
    return tolua_isstringarray(L, lo, dim, def, err);
}
inline const char* tolua_tofieldcstring(lua_State* L, int lo, int index, const char* def) {
    return tolua_tofieldstring(L, lo, index, def);
}
inline void tolua_pushfieldcstring(lua_State* L, int lo, int index, const char* value) {
    tolua_pushfieldstring(L, lo, index, value);
}

// --- handlers ---
int tolua_isfunction(lua_State* L, int lo, int def, tolua_Error* err);
LUA_FUNCTION tolua_tofunction(lua_State* L, int lo, int def);
// Pushes the handler's function, or nil.
void tolua_pushfunction(lua_State* L, int handler);

// --- integers --- (inline: they sit on every bound call's path)
namespace engine {
// double -> int64: NaN -> 0, clamped to the int64 range, else truncated.
inline int64_t luaNumberToInt64(double value) {
    if (value != value) return 0;                          // NaN
    if (value >= 9223372036854775807.0) return INT64_MAX;  // 2^63 and above
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);  // in range: truncation is defined
}
}  // namespace engine
inline int tolua_isinteger(lua_State* L, int lo, int def, tolua_Error* err) { return tolua_isnumber(L, lo, def, err); }
inline long long tolua_tointeger(lua_State* L, int narg, lua_Number def) {
    return engine::luaNumberToInt64(tolua_tonumber(L, narg, def));
}
inline void tolua_pushinteger(lua_State* L, lua_Number value) { lua_pushnumber(L, value); }
int tolua_isintegerarray(lua_State* L, int lo, int dim, int def, tolua_Error* err);
long long tolua_tofieldinteger(lua_State* L, int lo, int index, lua_Number def);
void tolua_pushfieldinteger(lua_State* L, int lo, int index, lua_Number value);

// --- methods ---
// Registers a generated method as a closure whose upvalue is the metatable
// of `selfType` (the type its self check names), for vorn_tolua_isself.
void vorn_tolua_method(lua_State* L, const char* name, lua_CFunction func, const char* selfType);
// The self check of a method registered with vorn_tolua_method: a user value
// whose metatable is the registered one is exactly of that type (tolua++
// maps that metatable to that name); anything else gets tolua++'s full check
// (nil, derived types, table instances, the error record).
inline int vorn_tolua_isself(lua_State* L, const char* type, tolua_Error* err) {
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        int same = lua_rawequal(L, -1, lua_upvalueindex(1));
        lua_pop(L, 1);
        if (same) return 1;
    }
    return tolua_isusertype(L, 1, type, 0, err);
}
// tolua_tousertype with the user-value case first: the box's pointer. Any
// other value (absent, nil, table instance) takes tolua++'s own path.
inline void* vorn_tolua_tousertype(lua_State* L, int narg, void* def) {
    if (void* box = lua_touserdata(L, narg)) return *static_cast<void**>(box);
    return tolua_tousertype(L, narg, def);
}

// --- engine objects ---
// `value` is the CCObject-derived object (null pushes nil).
void vorn_tolua_pushobject(lua_State* L, void* value, const char* type);

// --- packages ---
// The engine's own bindings (generated from engine/script/engine.pkg).
int tolua_engine_bindings_open(lua_State* L);
int tolua_engine_nodes_bindings_open(lua_State* L);
int tolua_engine_actions_bindings_open(lua_State* L);
int tolua_engine_textures_bindings_open(lua_State* L);
int tolua_engine_armature_bindings_open(lua_State* L);
int tolua_engine_extension_bindings_open(lua_State* L);
int tolua_engine_particles_bindings_open(lua_State* L);
int tolua_engine_gui_bindings_open(lua_State* L);
int tolua_engine_widgets_bindings_open(lua_State* L);
int tolua_engine_scrollwidgets_bindings_open(lua_State* L);
int tolua_engine_editbox_bindings_open(lua_State* L);
int tolua_engine_timeline_bindings_open(lua_State* L);
int tolua_engine_guireader_bindings_open(lua_State* L);
int tolua_engine_scenereader_bindings_open(lua_State* L);
int tolua_engine_menu_bindings_open(lua_State* L);
int luaopen_engine_bindings(lua_State* L);
// The engine's builder-file extension bindings, opened first by the start-up
// sequence: registers the builder-related engine type names (CCBAnimationManager,
// CCBFile, CCControl, CCControlButton, CCScrollView, CCTableView,
// CCTableViewCell, CCScale9Sprite) with their bases, each only when it is not
// registered as a class yet. Returns 0 (nothing left on the stack).
int luaopen_vorn_engine_extensions(lua_State* L);

namespace engine {

// The defined double -> int64 conversion above (declared with the integers).
// ... and on to 32 bits modulo 2^32.
inline int32_t luaNumberToInt32(double value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(luaNumberToInt64(value))));
}

// True when the value at `index` is a tolua++ user value (full userdata whose
// metatable is a registered type) — those hold a native pointer.
bool isToluaUserValue(lua_State* L, int index);
// The native pointer of a tolua++ user value, else null.
void* toluaNativePointer(lua_State* L, int index);
// tolua.isnull: nil, a non-userdata, or a user value whose pointer is NULL.
bool toluaIsNull(lua_State* L, int index);

// Number of entries of the table at `index` (any keys).
int countTableEntries(lua_State* L, int index);

// Installs the tolua extras (tolua.isnull) into the state's `tolua` table.
void installToluaExtras(lua_State* L);

// Registers a class name with its base (the base must be known already; ""
// for none) unless a class of that name is registered. Returns true when it
// registered it now.
bool registerScriptClass(lua_State* L, const char* name, const char* base);

// Registers the engine type names that scripts and the core's modules use
// as bases or push types but that have no bindings of their own yet.
void registerEnginePlaceholderTypes(lua_State* L);

}  // namespace engine
