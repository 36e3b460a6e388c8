/*
 * Carries calls from the engine into Lua handlers and brings their results back. Arguments are
 * pushed in order on the Lua stack, the LuaStack makes the call, and results are copied into
 * native values before the stack is cut back to its earlier height. That balance matters because
 * every call shares the one Lua state. Handler 0 means no handler, and calling or removing it does
 * nothing.
 */
#include "engine/script/LuaEngine.h"

#include <lua.hpp>
#include <tolua++.h>

#include "engine/script/LuaGlue.h"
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

// Each kind pushes exactly one value, a list of numbers being a single table. Callers pass
// args.size() as the argument count, so a new kind must keep to this or the call takes the wrong
// stack slots.
void LuaEngine::pushArgs(const std::vector<ScriptArg>& args) {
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
                // Lua arrays start at 1, so numbers {5, 7} become t[1] = 5 and t[2] = 7. The call
                // pops the value, leaving the table on top for the next round.
                lua_rawseti(L, -2, static_cast<int>(i + 1));
            }
            break;
        }
        }
    }
}

int LuaEngine::invokeHandler(int handler, const std::vector<ScriptArg>& args) {
    if (!m_stack || handler == 0) return 0;
    int top = m_stack->getTop();
    pushArgs(args);
    int result = m_stack->executeFunctionByHandler(handler, static_cast<int>(args.size()));
    m_stack->settop(top);
    return result;
}

bool LuaEngine::invokeHandlerWithResults(int handler, const std::vector<ScriptArg>& args, int maxResults,
                                         std::vector<ScriptResult>& results) {
    results.clear();
    // A negative count is refused, which also rules out LUA_MULTRET (-1).
    if (!m_stack || handler == 0 || maxResults < 0) return false;
    lua_State* L = m_stack->getLuaState();
    int top = lua_gettop(L);
    pushArgs(args);
    if (!m_stack->callFunctionByHandler(handler, static_cast<int>(args.size()), maxResults)) {
        lua_settop(L, top);
        return false;
    }
    // Results lie just above the old top: with top 3 and two results, i runs over 4 and 5. The
    // body must leave the stack height unchanged, since the loop reads it again each round.
    for (int i = top + 1; i <= lua_gettop(L); ++i) {
        ScriptResult r;
        switch (lua_type(L, i)) {
        // A nil still gets an entry, so later results keep their positions.
        case LUA_TNIL: break;
        case LUA_TNUMBER: r.kind = ScriptResult::Kind::Number; r.number = lua_tonumber(L, i); break;
        case LUA_TBOOLEAN: r.kind = ScriptResult::Kind::Bool; r.number = lua_toboolean(L, i) ? 1 : 0; break;
        case LUA_TSTRING: {
            size_t len = 0;
            const char* text = lua_tolstring(L, i, &len);
            r.kind = ScriptResult::Kind::String;
            // Copied with its length, as Lua owns the text and may free it once the value leaves
            // the stack; embedded zero bytes survive.
            r.s.assign(text, len);
            break;
        }
        default: {
            // Only values of engine-object types are read as objects: other
            // typed values (points, sizes) are not CCObjects.
            tolua_Error err;
            // The first test comes first because tolua++'s type check can also accept table
            // instances, which have no native pointer to read.
            if (isToluaUserValue(L, i) && tolua_isusertype(L, i, "CCObject", 0, &err)) {
                r.kind = ScriptResult::Kind::Object;
                // The pointer is not retained here, so a caller that keeps it must take its own
                // reference.
                r.object = static_cast<CCObject*>(toluaNativePointer(L, i));
                // A script value can outlast its native object and then holds a null pointer; it
                // is reported as nil.
                if (!r.object) r.kind = ScriptResult::Kind::Nil;
            } else {
                r.kind = ScriptResult::Kind::Other;
            }
            break;
        }
        }
        results.push_back(r);
    }
    lua_settop(L, top);
    return true;
}

void LuaEngine::removeScriptHandler(int handler) {
    if (m_stack && handler != 0) m_stack->removeScriptHandler(handler);
}

void LuaEngine::removeScriptObject(CCObject* object) {
    if (m_stack) ScriptObjectTable::forgetObject(m_stack->getLuaState(), object);
}

// Without a stack nothing runs and the result is 1, unlike invokeHandler, which gives 0.
int LuaEngine::executeString(const char* code) { return m_stack ? m_stack->executeString(code) : 1; }

int LuaEngine::executeScriptFile(const char* path) { return m_stack ? m_stack->executeScriptFile(path) : 1; }

}  // namespace engine
