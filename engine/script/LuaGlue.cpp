#include "engine/script/LuaGlue.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/CCLog.h"
#include "engine/base/CCObject.h"
#include "engine/script/ScriptHandlerRef.h"
#include "engine/script/ScriptObjectTable.h"

using engine::ScriptHandlerRef;
using engine::ScriptObjectTable;

// --- the binding boundary ---

namespace vorn_glue {
void pushNativeException(lua_State* L, const char* what) {
    // The name the script called the function by, when Lua knows it.
    lua_Debug ar;
    const char* name = nullptr;
    if (lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar)) name = ar.name;
    lua_pushfstring(L, "error in function '%s': %s", name ? name : "?",
                    what && *what ? what : "unknown C++ exception");
}
}  // namespace vorn_glue

// --- handlers ---

int tolua_isfunction(lua_State* L, int lo, int def, tolua_Error* err) {
    if (def && lua_gettop(L) < std::abs(lo)) return 1;  // optional and absent
    if (lua_isfunction(L, lo)) return 1;
    err->index = lo;
    err->array = 0;
    err->type = "function";
    return 0;
}

LUA_FUNCTION tolua_tofunction(lua_State* L, int lo, int def) {
    if (lua_gettop(L) < std::abs(lo)) return def;
    // A method on a dead object: tolua++'s self check is about to fail, so
    // a reference made now would never be released.
    if (lo != 1 && engine::isToluaUserValue(L, 1) && !engine::toluaNativePointer(L, 1)) return 0;
    if (!lua_isfunction(L, lo)) return def;
    return ScriptHandlerRef::refFunction(L, lo);
}

void tolua_pushfunction(lua_State* L, int handler) {
    if (!ScriptHandlerRef::pushFunction(L, handler)) lua_pushnil(L);
}

// --- integers ---

int tolua_isintegerarray(lua_State* L, int lo, int dim, int def, tolua_Error* err) {
    return tolua_isnumberarray(L, lo, dim, def, err);
}

long long tolua_tofieldinteger(lua_State* L, int lo, int index, lua_Number def) {
    return engine::luaNumberToInt64(tolua_tofieldnumber(L, lo, index, def));
}

void tolua_pushfieldinteger(lua_State* L, int lo, int index, lua_Number value) {
    tolua_pushfieldnumber(L, lo, index, value);
}

// --- methods ---

void vorn_tolua_method(lua_State* L, const char* name, lua_CFunction func, const char* selfType) {
    lua_pushstring(L, name);
    luaL_getmetatable(L, selfType);  // nil when unknown: the fast check then never matches
    lua_pushcclosure(L, func, 1);
    lua_rawset(L, -3);
}

// --- engine objects ---

void vorn_tolua_pushobject(lua_State* L, void* value, const char* type) {
    // Constness means nothing for identity: "const CCNode" is pushed as CCNode.
    if (type && std::strncmp(type, "const ", 6) == 0) type += 6;
    engine::ScriptObjectTable::pushObject(L, static_cast<engine::CCObject*>(value), type);
}

// --- packages ---

int luaopen_vorn_engine_extensions(lua_State* L) {
    static const char* const kTypes[][2] = {
        {"CCScrollView", "CCLayer"},  {"CCTableView", "CCScrollView"},   {"CCTableViewCell", "CCNode"},
        {"CCControl", "CCLayer"},     {"CCControlButton", "CCControl"},  {"CCScale9Sprite", "CCNode"},
        {"CCBFile", "CCNode"},        {"CCBAnimationManager", "CCObject"},
    };
    int top = lua_gettop(L);
    for (const auto& t : kTypes) engine::registerScriptClass(L, t[0], t[1]);
    lua_settop(L, top);
    return 0;
}

namespace engine {

bool isToluaUserValue(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(void*)) return false;
    if (!lua_getmetatable(L, index)) return false;
    lua_rawget(L, LUA_REGISTRYINDEX);  // tolua++ maps each type's metatable to its name
    bool typed = lua_isstring(L, -1) != 0;
    lua_pop(L, 1);
    return typed;
}

void* toluaNativePointer(lua_State* L, int index) {
    if (!isToluaUserValue(L, index)) return nullptr;
    return *static_cast<void**>(lua_touserdata(L, index));
}

bool toluaIsNull(lua_State* L, int index) {
    switch (lua_type(L, index)) {
    case LUA_TLIGHTUSERDATA:
        return lua_touserdata(L, index) == nullptr;
    case LUA_TUSERDATA:
        return isToluaUserValue(L, index) && toluaNativePointer(L, index) == nullptr;
    default:
        return true;  // nil, or not a native object at all
    }
}

namespace {
int luaIsNull(lua_State* L) {
    lua_pushboolean(L, toluaIsNull(L, 1));
    return 1;
}

// tolua.cast for engine objects goes through the identity table, so a cast
// to a type of another root (another tolua++ ubox) is still the same script
// object and is nulled when the object dies. A type name no binding
// registered gives nil and a log line (tolua++ itself would push a value
// without a metatable and crash on it). Anything else: tolua++'s cast
// (upvalue 1).
int luaCast(lua_State* L) {
    void* native = toluaNativePointer(L, 1);
    const char* type = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (type) {
        luaL_getmetatable(L, type);
        bool known = lua_istable(L, -1);
        lua_pop(L, 1);
        if (!known) {
            log("[LUA ERROR] tolua.cast: unknown type '%s', nil returned", type);
            lua_pushnil(L);
            return 1;
        }
        if (native && ScriptObjectTable::contains(L, native)) {
            ScriptObjectTable::pushObject(L, static_cast<CCObject*>(native), type);
            return 1;
        }
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

bool isRegisteredClass(lua_State* L, const char* name) {
    luaL_getmetatable(L, name);
    bool has = false;
    if (lua_istable(L, -1)) {
        // A class (not just a user type) is reachable under its name.
        lua_getglobal(L, name);
        has = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return has;
}
}  // namespace

void installToluaExtras(lua_State* L) {
    int top = lua_gettop(L);
    lua_getglobal(L, "tolua");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        tolua_open(L);
        lua_getglobal(L, "tolua");
    }
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, luaIsNull);
        lua_setfield(L, -2, "isnull");
        lua_getfield(L, -1, "cast");
        if (lua_iscfunction(L, -1) && !lua_getupvalue(L, -1, 1)) {  // not ours yet
            lua_pushcclosure(L, luaCast, 1);
            lua_setfield(L, -2, "cast");
        }
    }
    lua_settop(L, top);
}

bool registerScriptClass(lua_State* L, const char* name, const char* base) {
    if (!name || !*name) return false;
    if (!base) base = "";
    if (isRegisteredClass(L, name)) return false;
    int top = lua_gettop(L);
    if (*base) {
        luaL_getmetatable(L, base);
        bool known = lua_istable(L, -1);
        lua_pop(L, 1);
        if (!known) {
            log("[LUA ERROR] registering '%s': base '%s' is not registered", name, base);
            tolua_usertype(L, base);
        }
    }
    tolua_usertype(L, name);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_cclass(L, name, name, base, nullptr);
    tolua_endmodule(L);
    lua_settop(L, top);
    return true;
}

void registerEnginePlaceholderTypes(lua_State* L) {
    // Base first. Each is skipped when the engine bindings declare it.
    static const char* const kTypes[][2] = {
        {"CCObject", ""},
        {"CCNode", "CCObject"},
        {"CCLayer", "CCNode"},
        {"CCScene", "CCNode"},
        {"CCLayerColor", "CCLayer"},
        {"CCLayerGradient", "CCLayerColor"},
        {"CCSprite", "CCNode"},
        {"CCSpriteBatchNode", "CCNode"},
        {"CCLabelTTF", "CCSprite"},
        {"CCLabelBMFont", "CCNode"},
        {"CCMenu", "CCLayer"},
        {"CCMenuItem", "CCNode"},
        {"CCClippingNode", "CCNode"},
        {"CCDrawNode", "CCNode"},
        {"CCProgressTimer", "CCNode"},
        {"CCTouch", "CCObject"},
        {"CCEvent", "CCObject"},
        {"CCTouchDelegate", ""},
        {"CCString", "CCObject"},
        {"CCArray", "CCObject"},
        {"CCDictionary", "CCObject"},
        {"CCInteger", "CCObject"},
        {"CCFloat", "CCObject"},
        {"CCDouble", "CCObject"},
        {"CCBool", "CCObject"},
        {"CCTexture2D", "CCObject"},
        {"CCSpriteFrame", "CCObject"},
        {"CCAction", "CCObject"},
        {"CCFiniteTimeAction", "CCAction"},
        {"CCActionInterval", "CCFiniteTimeAction"},
        {"CCActionInstant", "CCFiniteTimeAction"},
        {"CCTableViewCell", "CCNode"},
        {"CCScrollView", "CCLayer"},
        {"CCTableView", "CCScrollView"},
        {"CCControl", "CCLayer"},
        {"CCControlButton", "CCControl"},
        {"CCBAnimationManager", "CCObject"},
        {"CCBFile", "CCNode"},
        {"CCScale9Sprite", "CCNode"},
        {"CCEditBox", "CCControlButton"},
        {"CCArmature", "CCNode"},
        {"CCBone", "CCNode"},
        {"CCComponent", "CCObject"},
    };
    for (const auto& t : kTypes) registerScriptClass(L, t[0], t[1]);
}

int countTableEntries(lua_State* L, int index) {
    if (index < 0) index = lua_gettop(L) + 1 + index;  // lua_next pushes: make it absolute
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        ++n;
        lua_pop(L, 1);
    }
    return n;
}

}  // namespace engine
