/*
 * Creates one manager on first use, which owns the installed script engine; replacing, removing
 * and purging all delete the engine through removeScriptEngine.
 */
#include "engine/base/ScriptEngine.h"

namespace engine {

namespace {
ScriptEngineManager* g_manager = nullptr;
}

ScriptEngineManager* ScriptEngineManager::sharedManager() {
    if (!g_manager) g_manager = new ScriptEngineManager();
    return g_manager;
}

void ScriptEngineManager::purgeSharedManager() {
    delete g_manager;
    g_manager = nullptr;
}

ScriptEngineManager::~ScriptEngineManager() { removeScriptEngine(); }

void ScriptEngineManager::setScriptEngine(ScriptEngine* engine) {
    // Reinstalling the current engine must stop here, or it would be deleted and then stored as a
    // dangling pointer.
    if (engine == m_engine) return;
    removeScriptEngine();
    m_engine = engine;
}

void ScriptEngineManager::removeScriptEngine() {
    ScriptEngine* e = m_engine;
    m_engine = nullptr;  // cleared first: destroying the engine destroys objects that may ask for it
    delete e;
}

}  // namespace engine
