#pragma once
// The object-identity table: one native engine object is always the same
// script object in a Lua state.
//
// A pushed object gets one tolua++ user value (a box holding the native
// pointer, with the metatable of its script type), kept in a strong registry
// table keyed by the native address for as long as the native object lives,
// and also stored in tolua++'s own per-root-type "ubox" so that tolua.cast and
// plain tolua++ pushes find it too. Pushing it again under a more derived
// type name upgrades its metatable; under a base name it keeps the derived
// one. Pushing does not retain the object.
//
// The object is marked script-visible; its destruction (CCObject destroy
// hook) sets the box's pointer to NULL and drops it from both tables, so a
// script holding it sees tolua.isnull(obj) == true and methods fail with
// "invalid 'self' in function '...'" instead of touching freed memory.
// Destruction on the thread that owns the state is handled at once; an object
// destroyed on another thread is queued and handled on the owner's next push
// or script call (workers must not touch Lua). A destroyed object's
// notification observers go with it then (CCNotificationCenter::targetDestroyed).
//
// States take part once attached (LuaStack does so); detach before closing.
#include <atomic>

struct lua_State;

namespace engine {

class CCObject;

class ScriptObjectTable {
public:
    // Makes the state take part; the calling thread owns it.
    static void attach(lua_State* L);
    static void detach(lua_State* L);

    // Pushes the script object of `object` as `typeName` ("CCObject" when
    // null or unknown); null pushes nil.
    static void pushObject(lua_State* L, CCObject* object, const char* typeName);
    // Drops the script object of an object that is going away: its pointer
    // becomes NULL. Unknown objects are ignored.
    static void forgetObject(lua_State* L, CCObject* object);
    // Handles deaths queued by other threads (see above).
    static void drainPending(lua_State* L);
    // True when some thread queued a death for some state (the cheap check
    // hot paths make before drainPending).
    static bool hasPending() { return s_pendingCount.load(std::memory_order_acquire) != 0; }

    // True when the state holds a live script object for this address.
    static bool contains(lua_State* L, const void* object);
    // Objects the state currently holds a script object for (tests).
    static int count(lua_State* L);

    // Deaths queued anywhere: changed under the table's lock, read without it.
    static std::atomic<int> s_pendingCount;
};

}  // namespace engine
