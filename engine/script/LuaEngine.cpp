#include "engine/script/LuaEngine.h"

#include <lua.hpp>

#include "engine/script/LuaStack.h"
#include "engine/script/ScriptObjectTable.h"

namespace engine {

namespace {
LuaEngine* g_default = nullptr;
}

LuaEngine* LuaEngine::defaultEngine() {
    if (!g_default) g_default = new LuaEngine();
    return g_default;
}

LuaEngine::LuaEngine() : m_stack(LuaStack::create()) {}

LuaEngine::~LuaEngine() {
    if (g_default == this) g_default = nullptr;
    delete m_stack;
}

int LuaEngine::invokeHandler(int handler, const std::vector<ScriptArg>& args) {
    if (!m_stack || handler == 0) return 0;
    int top = m_stack->getTop();
    for (const ScriptArg& a : args) {
        switch (a.kind) {
        case ScriptArg::Kind::Int:
            lua_pushnumber(m_stack->getLuaState(), static_cast<lua_Number>(a.i));
            break;
        case ScriptArg::Kind::Float:
            m_stack->pushFloat(static_cast<float>(a.f));
            break;
        case ScriptArg::Kind::Bool:
            m_stack->pushBoolean(a.i != 0);
            break;
        case ScriptArg::Kind::String:
            m_stack->pushString(a.s.data(), static_cast<int>(a.s.size()));
            break;
        case ScriptArg::Kind::Object:
            m_stack->pushObject(a.object, a.typeName);
            break;
        case ScriptArg::Kind::Nil:
            m_stack->pushNil();
            break;
        case ScriptArg::Kind::Numbers: {
            lua_State* L = m_stack->getLuaState();
            lua_createtable(L, static_cast<int>(a.numbers.size()), 0);
            for (size_t i = 0; i < a.numbers.size(); ++i) {
                lua_pushnumber(L, a.numbers[i]);
                lua_rawseti(L, -2, static_cast<int>(i + 1));
            }
            break;
        }
        }
    }
    int result = m_stack->executeFunctionByHandler(handler, static_cast<int>(args.size()));
    m_stack->settop(top);
    return result;
}

void LuaEngine::removeScriptHandler(int handler) {
    if (m_stack && handler != 0) m_stack->removeScriptHandler(handler);
}

void LuaEngine::removeScriptObject(CCObject* object) {
    if (m_stack) ScriptObjectTable::forgetObject(m_stack->getLuaState(), object);
}

int LuaEngine::executeString(const char* code) { return m_stack ? m_stack->executeString(code) : 1; }

int LuaEngine::executeScriptFile(const char* path) { return m_stack ? m_stack->executeScriptFile(path) : 1; }

}  // namespace engine
