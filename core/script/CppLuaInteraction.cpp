/*
 * Finds a text by running a Lua language file and then calling a global function that the file
 * should define. The file and function names must be stored before the first lookup. A lookup
 * works on the current engine's Lua state, and a failure at any step falls through to the empty
 * string.
 */
#include "core/script/CppLuaInteraction.h"

#include <lua.hpp>

#include "core/script/ScriptBridge.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaStack.h"

void CppLuaInteraction::setLanguageFileAndFunction(const char* file, const char* function) {
    if (file) m_file = engine::CCFileUtils::sharedFileUtils()->fullPathForFilename(file);
    if (function) m_function = function;
}

std::string CppLuaInteraction::getLanaugeById(int id) {
    if (id < 1) return std::string();
    if (!sharedEngine() || !engine::CCFileUtils::sharedFileUtils()->isFileExist(m_file)) return std::string();
    engine::LuaStack* stack = currentLuaStack();
    if (!stack || !stack->getLuaState()) return std::string();
    lua_State* L = stack->getLuaState();

    // Protected throughout, and the stack ends where it began: this is called
    // from native code (language labels) outside any script call.
    const int top = lua_gettop(L);
    std::string text;
    std::string code;
    if (engine::CCFileUtils::sharedFileUtils()->readFile(m_file, &code)) {
        std::string chunkName = "@" + m_file;
        // Errors go through the stack's one error path (reported, counted).
        bool loaded = luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str()) == 0;
        if (!loaded) stack->reportError(lua_tostring(L, -1));
        if (loaded && stack->callFunction(0, LUA_MULTRET)) {
            // Drops whatever the file itself returned, so the function and its argument start from
            // the original height.
            lua_settop(L, top);
            lua_getglobal(L, m_function.c_str());
            if (lua_isfunction(L, -1)) {
                lua_pushinteger(L, id);
                // A number counts as text: a result of 42 gives "42", while nil or a table gives
                // "".
                if (stack->callFunction(1, 1) && (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)) {
                    size_t len = 0;
                    const char* s = lua_tolstring(L, -1, &len);
                    text.assign(s, len);
                }
            }
        }
    }
    lua_settop(L, top);
    return text;
}
