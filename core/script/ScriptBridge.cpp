/*
 * Gives native code one way to reach the current script engine: finding its Lua stack, calling
 * handlers by id and releasing them. The engine is looked up anew on each call, and without a Lua
 * engine the calls give null, false or 0. A handler id has one owner, which releases it once; 0
 * stands for no handler.
 */
#include "core/script/ScriptBridge.h"

#include <lua.hpp>

#include "engine/base/ScriptEngine.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaGlue.h"
#include "engine/script/LuaStack.h"

engine::ScriptEngine* sharedEngine() { return engine::currentScriptEngine(); }

namespace {
// The installed engine as the Lua engine, or null (this sits on every
// native-to-script call, so no dynamic_cast).
engine::LuaEngine* asLuaEngine(engine::ScriptEngine* scriptEngine) {
    return scriptEngine ? scriptEngine->toLuaEngine() : nullptr;
}
}  // namespace

lua_State* luaStateForEngine(engine::ScriptEngine* scriptEngine) {
    // A null argument means the current engine.
    engine::LuaEngine* lua = asLuaEngine(scriptEngine ? scriptEngine : sharedEngine());
    return lua && lua->getLuaStack() ? lua->getLuaStack()->getLuaState() : nullptr;
}

engine::LuaStack* currentLuaStack() {
    engine::LuaEngine* lua = asLuaEngine(sharedEngine());
    return lua ? lua->getLuaStack() : nullptr;
}

bool pushLuaFunction(int handler) {
    engine::LuaStack* stack = currentLuaStack();
    // On success the function stays on top of the stack, and the caller must pop or consume it.
    return stack && stack->pushFunctionByHandler(handler);
}

int runLuaFunction(int handler, int numArgs, bool wantResult) {
    engine::LuaStack* stack = currentLuaStack();
    if (!stack) return 0;
    // The stack's one error path: the script's __G__TRACKBACK__ reports the
    // error (in the error's context) and the error is counted like any other.
    int result = stack->callHandlerForResult(handler, numArgs, !wantResult);
    // A negative result such as -1 becomes 0, so a caller that tests for 1 sees a failed call as
    // one that left nothing to read.
    return result < 0 ? 0 : result;
}

void finishRunLuaFunction(lua_State* L) {
    // Call this only after a run that left its result; otherwise it pops a value belonging to the
    // caller.
    if (L && lua_gettop(L) > 0) lua_pop(L, 1);
}

bool _pushLuaFunction(int handler) { return pushLuaFunction(handler); }
int _runLuaFunction(int handler, int numArgs, bool wantResult) { return runLuaFunction(handler, numArgs, wantResult); }
void _finishRunLuaFunction(lua_State* L) { finishRunLuaFunction(L); }

void removeScriptHandler(int handler) {
    if (handler == 0) return;
    if (engine::ScriptEngine* e = sharedEngine()) e->removeScriptHandler(handler);
}

void removeScriptHandler(const std::vector<int>& handlers) {
    for (int h : handlers) removeScriptHandler(h);
}

void removeScriptHandlerMap(const std::map<std::string, int>& handlers) {
    for (const auto& entry : handlers) removeScriptHandler(entry.second);
}

void removeScriptHandlerMap(const std::map<unsigned int, int>& handlers) {
    for (const auto& entry : handlers) removeScriptHandler(entry.second);
}

void replaceScriptHandler(int& slot, int handler) {
    // Without this test, storing 5 over 5 would release the handler that the slot goes on using.
    if (slot == handler) return;
    removeScriptHandler(slot);
    slot = handler;
}

// m_top is computed from m_stack, so m_stack must stay the earlier declared member.
LuaStackGuard::LuaStackGuard() : m_stack(currentLuaStack()), m_top(m_stack ? m_stack->getTop() : 0) {}

LuaStackGuard::~LuaStackGuard() {
    if (m_stack) m_stack->settop(m_top);
}
