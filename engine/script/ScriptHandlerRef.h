#pragma once
// The function-reference table of a Lua state: script handlers.
//
// A handler is an integer (1, 2, 3, ... in creation order, never reused in
// the life of the state) naming a Lua function kept alive in a registry
// table until it is removed. 0 means "no handler". Main thread only.
struct lua_State;

namespace engine {

class ScriptHandlerRef {
public:
    // References the function at `index`; returns the new handler, or 0 when
    // the value there is not a function (nothing is referenced then).
    static int refFunction(lua_State* L, int index);
    // Pushes the handler's function; false (nothing pushed) when the handler
    // is unknown, removed or 0.
    static bool pushFunction(lua_State* L, int handler);
    // Releases the handler; 0 and unknown handlers are ignored.
    static void removeFunction(lua_State* L, int handler);

    // Pushes the state's handler table (created on first use). It is never
    // replaced, so a caller on a hot path may keep a registry reference to it
    // and index it directly: t[handler] is the function or nil.
    static void pushTable(lua_State* L);

    // Live references (diagnostics and tests).
    static int count(lua_State* L);
    // The handler the next refFunction will return.
    static int nextHandler(lua_State* L);
};

}  // namespace engine
