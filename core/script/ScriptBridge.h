#pragma once
// How native code calls script functions that scripts handed over.
//
// A script handler is a signed 32-bit integer naming a function in the Lua
// engine's function-reference table (0 = none). The native object that stores
// a handler owns it: a setter releases the handler it held (unless it is the
// same integer) and stores the new one; a destructor releases what it holds.
//
// Pattern A (no result): push the arguments on the current Lua stack, execute
// by handler, restore the stack height (LuaStackGuard does the last step).
// Pattern B (with a result): push the arguments, runLuaFunction(), and when it
// returned 1 with wantResult false, read the top and finishRunLuaFunction().
//
// Main thread only.
#include <map>
#include <string>
#include <vector>

struct lua_State;

namespace engine {
class ScriptEngine;
class LuaEngine;
class LuaStack;
}  // namespace engine

// The installed script engine, or null.
engine::ScriptEngine* sharedEngine();
// The Lua state of the given engine (the installed one when null), or null
// when that engine is not the Lua engine.
lua_State* luaStateForEngine(engine::ScriptEngine* scriptEngine = nullptr);
// The installed Lua engine's stack, or null.
engine::LuaStack* currentLuaStack();

// Pushes the handler's function; false (nothing pushed) when it is not a function.
bool pushLuaFunction(int handler);
// Calls the handler with the numArgs arguments the caller pushed.
//  - no function: pops the arguments, returns 0;
//  - script error: reported through the Lua stack's one error path (handed to
//    __G__TRACKBACK__ when defined, counted), returns 0;
//  - wantResult false: leaves the one result on top and returns 1;
//  - wantResult true: returns the result converted (number → integer,
//    boolean → 0/1, anything else → 1) and pops it.
// The stack ends at the height it had before the arguments were pushed, apart
// from the result of the wantResult-false case.
int runLuaFunction(int handler, int numArgs, bool wantResult);
// Pops the result runLuaFunction left (wantResult false, returned 1).
void finishRunLuaFunction(lua_State* L);

// The same three, used by the list, page and rich-text widgets.
bool _pushLuaFunction(int handler);
int _runLuaFunction(int handler, int numArgs, bool wantResult);
void _finishRunLuaFunction(lua_State* L);

// Releases a handler (0 does nothing); the integer must not be invoked again.
void removeScriptHandler(int handler);
// Releases every handler of a collection; the entries stay, their owner
// clears the container.
void removeScriptHandler(const std::vector<int>& handlers);
void removeScriptHandlerMap(const std::map<std::string, int>& handlers);
void removeScriptHandlerMap(const std::map<unsigned int, int>& handlers);

// Stores a handler in an owner's slot: releases the old one unless it is the
// same integer (re-setting your own handler must not kill it).
void replaceScriptHandler(int& slot, int handler);

// Restores the Lua stack height on scope exit (pattern A's clean step: the
// height saved before pushing, which is 0 for calls from the frame loop and
// keeps a calling binding's own values intact for synchronous callbacks).
class LuaStackGuard {
public:
    LuaStackGuard();
    ~LuaStackGuard();
    engine::LuaStack* stack() const { return m_stack; }
    explicit operator bool() const { return m_stack != nullptr; }
    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;

private:
    engine::LuaStack* m_stack;
    int m_top;
};
