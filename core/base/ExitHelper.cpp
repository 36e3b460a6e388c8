#include "core/base/ExitHelper.h"

#include <algorithm>

#include "engine/base/ScriptEngine.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"

void ExitHelper::addExitExcute(int handler) {
    if (handler == 0) return;
    // The old entries are not released: they are the same reference.
    m_handlers.erase(std::remove(m_handlers.begin(), m_handlers.end(), handler), m_handlers.end());
    m_handlers.push_back(handler);
}

void ExitHelper::onEngineExit() {
    if (m_handlers.empty()) return;
    engine::ScriptEngine* scriptEngine = engine::currentScriptEngine();
    if (!scriptEngine) return;  // nothing can run or release them now; unInit decides later

    // Run a private copy: a handler that registers another one during the run
    // leaves it in the (new) list for a later exit or unInit.
    std::vector<int> running;
    running.swap(m_handlers);

    engine::LuaEngine* lua = scriptEngine->toLuaEngine();
    if (lua && lua->getLuaStack()) {
        engine::LuaStack* stack = lua->getLuaStack();
        for (int handler : running) {
            int top = stack->getTop();
            stack->executeFunctionByHandler(handler, 0);
            stack->settop(top);
        }
    }
    for (int handler : running) scriptEngine->removeScriptHandler(handler);
}

void ExitHelper::unInit() {
    // Release only while a script engine is there to release them; at library
    // unload it may be gone already, and then the integers are just dropped.
    if (engine::ScriptEngine* scriptEngine = engine::currentScriptEngine())
        for (int handler : m_handlers) scriptEngine->removeScriptHandler(handler);
    m_handlers.clear();
}
