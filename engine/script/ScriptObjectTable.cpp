#include "engine/script/ScriptObjectTable.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/director/CCNotificationCenter.h"
#include "engine/script/LuaGlue.h"
#include "engine/base/CCObject.h"
#include "tolua++.h"

namespace engine {

std::atomic<int> ScriptObjectTable::s_pendingCount{0};  // fast path: nothing queued anywhere

namespace {
char kObjectsKey;  // registry key of the identity table

struct AttachedState {
    lua_State* L;
    std::thread::id owner;
    std::vector<CCObject*> pending;  // addresses of objects that died elsewhere (never dereferenced)
};

// One lock guards the attached states and their pending lists.
std::mutex g_mutex;
std::vector<AttachedState> g_states;

void pushObjects(lua_State* L) {
    lua_pushlightuserdata(L, &kObjectsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &kObjectsKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void** boxAt(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(void*)) return nullptr;
    return static_cast<void**>(lua_touserdata(L, index));
}

// Removes ubox[key] of the metatable at mtIndex when it is the user value at uIndex
// (or any user value when uIndex is 0).
void removeFromUbox(lua_State* L, int mtIndex, void* key, int uIndex) {
    if (!lua_istable(L, mtIndex)) return;
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, mtIndex);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, key);
        lua_rawget(L, -2);
        bool match = uIndex ? lua_rawequal(L, -1, uIndex) != 0 : !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (match) {
            lua_pushlightuserdata(L, key);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
    }
    lua_pop(L, 1);
}

void storeInUbox(lua_State* L, int mtIndex, void* key, int uIndex) {
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, mtIndex);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, key);
        lua_pushvalue(L, uIndex);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// The user value at uIndex is (now) also of script type `typeName`: keep its
// metatable when that type is already the same or a base of it, else take
// the new one (a more derived type, as tolua++ itself does).
void updateType(lua_State* L, int uIndex, const char* typeName, void* key) {
    if (!lua_getmetatable(L, uIndex)) return;
    int mt = lua_gettop(L);
    luaL_getmetatable(L, typeName);
    int newMt = lua_gettop(L);
    bool keep = lua_rawequal(L, mt, newMt) || !lua_istable(L, newMt);
    if (!keep) {
        lua_pushstring(L, "tolua_super");
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, mt);
            lua_rawget(L, -2);
            if (lua_istable(L, -1)) {
                lua_pushstring(L, typeName);
                lua_rawget(L, -2);
                keep = lua_toboolean(L, -1) != 0;
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    if (!keep) {
        lua_pushvalue(L, newMt);
        lua_setmetatable(L, uIndex);
        storeInUbox(L, newMt, key, uIndex);  // a type of another root has its own ubox
    }
    lua_settop(L, mt - 1);
}

// Nulls and drops the user value stored under `key` in the ubox of a root
// type (covers values tolua++ pushed on its own, e.g. by a plain cast).
void forgetInRootUbox(lua_State* L, const char* rootType, void* key) {
    luaL_getmetatable(L, rootType);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, key);
            lua_rawget(L, -2);
            if (void** box = boxAt(L, -1)) {
                if (*box == key) *box = nullptr;
                lua_pushlightuserdata(L, key);
                lua_pushnil(L);
                lua_rawset(L, -4);
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void onObjectDestroyed(CCObject* object) {
    lua_State* here[8];
    size_t n = 0;
    std::vector<lua_State*> more;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        std::thread::id self = std::this_thread::get_id();
        for (AttachedState& s : g_states) {
            if (s.owner == self) {
                if (n < 8) here[n++] = s.L;
                else more.push_back(s.L);
            } else {
                s.pending.push_back(object);
                ScriptObjectTable::s_pendingCount.fetch_add(1, std::memory_order_release);
            }
        }
    }
    // Outside the lock: Lua work may run finalizers that destroy more objects.
    for (size_t i = 0; i < n; ++i) ScriptObjectTable::forgetObject(here[i], object);
    for (lua_State* L : more) ScriptObjectTable::forgetObject(L, object);
    // Script observers of a dead target go with it (main thread only: a
    // death elsewhere is handed on when a state drains it).
    if (n + more.size() > 0) CCNotificationCenter::targetDestroyed(object);
}
}  // namespace

void ScriptObjectTable::attach(lua_State* L) {
    if (!L) return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const AttachedState& s : g_states)
            if (s.L == L) return;
        g_states.push_back(AttachedState{L, std::this_thread::get_id(), {}});
    }
    CCObject::setDestroyHook(&onObjectDestroyed);
}

void ScriptObjectTable::detach(lua_State* L) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = std::find_if(g_states.begin(), g_states.end(), [L](const AttachedState& s) { return s.L == L; });
    if (it == g_states.end()) return;
    ScriptObjectTable::s_pendingCount.fetch_sub(static_cast<int>(it->pending.size()), std::memory_order_relaxed);
    g_states.erase(it);
}

void ScriptObjectTable::drainPending(lua_State* L) {
    if (!L || !hasPending()) return;
    std::vector<CCObject*> dead;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (AttachedState& s : g_states) {
            if (s.L != L) continue;
            dead.swap(s.pending);
            ScriptObjectTable::s_pendingCount.fetch_sub(static_cast<int>(dead.size()), std::memory_order_relaxed);
            break;
        }
    }
    for (CCObject* object : dead) {
        forgetObject(L, object);
        CCNotificationCenter::targetDestroyed(object);
    }
}

void ScriptObjectTable::pushObject(lua_State* L, CCObject* object, const char* typeName) {
    if (!L) return;
    if (!object) {
        lua_pushnil(L);
        return;
    }
    drainPending(L);
    int top = lua_gettop(L);

    if (!typeName || !*typeName) typeName = "CCObject";
    luaL_getmetatable(L, typeName);
    bool known = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!known) {
        log("[LUA ERROR] pushObject: unknown script type '%s', pushed as CCObject", typeName);
        typeName = "CCObject";
        luaL_getmetatable(L, typeName);
        known = lua_istable(L, -1);
        lua_pop(L, 1);
        if (!known) {  // tolua++ would crash on an unregistered type
            lua_pushnil(L);
            return;
        }
    }

    pushObjects(L);
    int objects = lua_gettop(L);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, objects);
    void** box = boxAt(L, -1);
    if (box && *box == object) {
        updateType(L, lua_gettop(L), typeName, object);
        lua_replace(L, objects);
        lua_settop(L, top + 1);
        return;
    }
    lua_pop(L, 1);

    tolua_pushusertype(L, object, typeName);
    box = boxAt(L, -1);
    if (box && *box != object) {
        // A dead object's value left in tolua++'s (weak) ubox under a reused
        // address: drop it and make a fresh one.
        lua_getmetatable(L, -1);
        removeFromUbox(L, lua_gettop(L), object, lua_gettop(L) - 1);
        lua_pop(L, 2);
        luaL_getmetatable(L, typeName);
        removeFromUbox(L, lua_gettop(L), object, 0);
        lua_pop(L, 1);
        tolua_pushusertype(L, object, typeName);
        box = boxAt(L, -1);
    }
    if (!box || *box != object) {
        lua_settop(L, top);
        lua_pushnil(L);
        return;
    }
    lua_pushlightuserdata(L, object);
    lua_pushvalue(L, -2);
    lua_rawset(L, objects);
    lua_replace(L, objects);
    lua_settop(L, top + 1);
    object->markScriptVisible();
}

void ScriptObjectTable::forgetObject(lua_State* L, CCObject* object) {
    if (!L || !object) return;
    int top = lua_gettop(L);
    pushObjects(L);
    int objects = lua_gettop(L);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, objects);
    if (void** box = boxAt(L, -1)) {
        if (*box == object) *box = nullptr;
        int u = lua_gettop(L);
        if (lua_getmetatable(L, u)) {
            removeFromUbox(L, lua_gettop(L), object, u);
            lua_pop(L, 1);
        }
        lua_pushlightuserdata(L, object);
        lua_pushnil(L);
        lua_rawset(L, objects);
    }
    lua_settop(L, top);
    forgetInRootUbox(L, "CCObject", object);
    lua_settop(L, top);
}

bool ScriptObjectTable::contains(lua_State* L, const void* object) {
    if (!L || !object) return false;
    pushObjects(L);
    lua_pushlightuserdata(L, const_cast<void*>(object));
    lua_rawget(L, -2);
    void** box = boxAt(L, -1);
    bool found = box && *box == object;
    lua_pop(L, 2);
    return found;
}

int ScriptObjectTable::count(lua_State* L) {
    if (!L) return 0;
    pushObjects(L);
    int n = countTableEntries(L, -1);
    lua_pop(L, 1);
    return n;
}

}  // namespace engine
