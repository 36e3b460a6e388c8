/*
 * Turns the steps of an interval action into calls of a script function. The action owns its
 * handler id and the destructor releases it, so two actions must not share one id.
 */
#include "core/script/LuaCallFuncInterval.h"

#include <lua.hpp>

#include "core/script/ScriptBridge.h"
#include "engine/scene/CCNode.h"
#include "engine/script/LuaStack.h"
#include "engine/script/ScriptHandlerRef.h"

LuaCallFuncInterval* LuaCallFuncInterval::create(float duration, int handler) {
    LuaCallFuncInterval* action = new LuaCallFuncInterval();
    bool ok = action->initWithDuration(duration, handler);
    return engine::autoreleasedIf(action, ok);
}

LuaCallFuncInterval::~LuaCallFuncInterval() { removeScriptHandler(m_handler); }

bool LuaCallFuncInterval::initWithDuration(float duration, int handler) {
    // Stored before the duration is checked, so a refused action still owns the handler and
    // releases it when destroyed.
    replaceScriptHandler(m_handler, handler);
    return duration >= 0 && CCActionInterval::initWithDuration(duration);
}

void LuaCallFuncInterval::update(float t) {
    if (!m_handler) return;
    LuaStackGuard guard;
    if (!guard) return;
    guard.stack()->pushFloat(t);
    guard.stack()->pushObject(getTarget(), "CCNode");
    guard.stack()->executeFunctionByHandler(m_handler, 2);
}

engine::CCObject* LuaCallFuncInterval::copy() const {
    LuaCallFuncInterval* action = new LuaCallFuncInterval();
    int handler = 0;
    if (lua_State* L = luaStateForEngine()) {
        // Takes a new id for the same function; if that fails the copy has handler 0 and its
        // update does nothing.
        if (pushLuaFunction(m_handler)) {
            handler = engine::ScriptHandlerRef::refFunction(L, -1);
            lua_pop(L, 1);
        }
    }
    action->initWithDuration(m_duration, handler);
    return action;
}
