/*
 * Owns one Lua state and carries native calls into it. Calls start either from a function already
 * on the stack (callKeepingHandler) or from an integer handler looked up in the registry's handler
 * table (callHandler), and both paths run through protectedCall. Load and run errors meet in
 * report, which counts them before handing them to script code or the log. The error handler and
 * the handler table are reached through registry references taken in create, so those must exist
 * before the first call.
 */
#include "engine/script/LuaStack.h"

#include <cstring>
#include <string>

#include <lua.hpp>

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaGlue.h"
#include "engine/script/ScriptHandlerRef.h"
#include "engine/script/ScriptObjectTable.h"

namespace engine {

namespace {
const char* const kTraceback = "__G__TRACKBACK__";

// print() goes to the engine log, arguments joined by tabs as Lua does.
// The line is built on the Lua stack: a failing __tostring may raise here,
// and no C++ object must be alive when it does.
int luaPrint(lua_State* L) {
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    int tostring = lua_gettop(L);
    lua_pushliteral(L, "");  // the line so far
    for (int i = 1; i <= n; ++i) {
        if (i > 1) lua_pushliteral(L, "\t");
        lua_pushvalue(L, tostring);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
        // The first round joins two values, later ones three: print(1, nil) goes from "" to "1",
        // then "1", tab and "nil" become the new line so far.
        lua_concat(L, i > 1 ? 3 : 2);
    }
    log("[LUA-print] %s", lua_tostring(L, -1));
    return 0;
}

// lua_tostring gives null for tables, nil and the like, hence the fallback text. The pointer
// belongs to the Lua value, so it must not outlive it.
const char* messageOf(lua_State* L, int index) {
    const char* msg = lua_tostring(L, index);
    return msg ? msg : "(error object is not a string)";
}

}  // namespace

LuaStack* LuaStack::create() {
    lua_State* L = luaL_newstate();
    if (!L) {
        log("[LUA ERROR] cannot create a Lua state");
        return nullptr;
    }
    luaL_openlibs(L);
    tolua_open(L);
    // The engine's packages, base first.
    tolua_engine_bindings_open(L);
    tolua_engine_nodes_bindings_open(L);
    tolua_engine_actions_bindings_open(L);
    tolua_engine_textures_bindings_open(L);
    tolua_engine_armature_bindings_open(L);
    tolua_engine_extension_bindings_open(L);
    tolua_engine_particles_bindings_open(L);
    tolua_engine_gui_bindings_open(L);
    tolua_engine_widgets_bindings_open(L);
    tolua_engine_scrollwidgets_bindings_open(L);
    tolua_engine_editbox_bindings_open(L);
    tolua_engine_timeline_bindings_open(L);
    tolua_engine_guireader_bindings_open(L);
    tolua_engine_scenereader_bindings_open(L);
    tolua_engine_menu_bindings_open(L);
    installToluaExtras(L);
    registerEnginePlaceholderTypes(L);
    // Must follow luaL_openlibs, which would otherwise put the standard print back.
    lua_register(L, "print", luaPrint);
    LuaStack* stack = new LuaStack(L);
    // The closure carries the LuaStack pointer as its upvalue; that is how the static onError
    // finds the object to report to.
    lua_pushlightuserdata(L, stack);
    lua_pushcclosure(L, &LuaStack::onError, 1);
    stack->m_errorHandlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    ScriptHandlerRef::pushTable(L);
    stack->m_handlersRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
    // Attaching records the calling thread as the state's owner, so create must run on the thread
    // that will use the state.
    ScriptObjectTable::attach(L);
    return stack;
}

// Counts like report but never enters script code.
void LuaStack::recordError(const std::string& message) {
    ++m_errorCount;
    m_lastError = message;
    log("[LUA ERROR] %s", message.c_str());
}

// A non-zero valueIndex must be an absolute index: the traceback function is pushed before the
// value is read, which would shift a negative one.
void LuaStack::report(const char* message, int valueIndex) {
    lua_State* L = m_state;
    ++m_errorCount;
    m_lastError = message;
    int top = lua_gettop(L);
    lua_getglobal(L, kTraceback);
    if (lua_isfunction(L, -1)) {
        if (valueIndex) lua_pushvalue(L, valueIndex);  // the error value as raised
        else lua_pushstring(L, message);
        // No error handler is given here, so a failing traceback function is caught and logged
        // without entering onError again or being counted twice.
        if (lua_pcall(L, 1, 0, 0) != 0)
            log("[LUA ERROR] %s (and __G__TRACKBACK__ failed: %s)", message, messageOf(L, -1));
    } else {
        log("[LUA ERROR] %s", message);
    }
    lua_settop(L, top);
}

int LuaStack::onError(lua_State* L) {
    LuaStack* self = static_cast<LuaStack*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::string message = messageOf(L, 1);  // copied: the value may be collected meanwhile
    self->report(message.c_str(), 1);
    // The error value is handed on as the handler's result; lua_pcall leaves it on top for
    // protectedCall.
    lua_settop(L, 1);
    return 1;
}

LuaStack::~LuaStack() {
    // Detached first: finalizers run by lua_close may destroy engine objects.
    ScriptObjectTable::detach(m_state);
    lua_close(m_state);
}

// With a path of "./?.lua", the directory "scripts/" gives
// "./?.lua;scripts/?.lua;scripts/?/init.lua". Trailing slashes go first so that "scripts" and
// "scripts/" count as the same entry.
void LuaStack::addSearchPath(const char* dir) {
    if (!dir || !*dir) return;
    lua_State* L = m_state;
    int top = lua_gettop(L);
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "path");
        std::string path = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        std::string d(dir);
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        std::string add = d + "/?.lua;" + d + "/?/init.lua";
        // Already there (as a whole ';'-separated run): nothing to do.
        std::string wrapped = ";" + path + ";";
        if (wrapped.find(";" + add + ";") == std::string::npos) {
            if (!path.empty() && path.back() != ';') path += ';';
            path += add;
            lua_pushlstring(L, path.data(), path.size());
            // The stack holds package, the old path and the new one, so package is at -3.
            lua_setfield(L, -3, "path");
        }
    }
    lua_settop(L, top);
}

bool LuaStack::call(int numArgs, int nResults) {
    int handlerIndex = callKeepingHandler(numArgs, nResults);
    if (!handlerIndex) return false;
    // Taking the handler out moves the results down by one, to where the function was.
    lua_remove(m_state, handlerIndex);
    return true;
}

int LuaStack::callKeepingHandler(int numArgs, int nResults) {
    lua_State* L = m_state;
    if (numArgs < 0) numArgs = 0;
    // With a height of 5 and 2 arguments the function is at 3. The error handler is then inserted
    // there, the function moves to 4, and the results start at 4 while 3 is returned.
    int func = lua_gettop(L) - numArgs;
    if (func < 1) {
        log("[LUA ERROR] call: %d arguments but no function on the stack", numArgs);
        // The count does not fit the stack, so no base can be worked out and everything is
        // dropped. This and the next check log without raising m_errorCount.
        lua_settop(L, 0);
        return 0;
    }
    if (!lua_isfunction(L, func)) {
        log("[LUA ERROR] value at stack [%d] is not a function", func);
        lua_settop(L, func - 1);
        return 0;
    }
    // Objects destroyed on other threads get their script values nulled now, before the script can
    // use them.
    if (ScriptObjectTable::hasPending()) ScriptObjectTable::drainPending(L);

    lua_rawgeti(L, LUA_REGISTRYINDEX, m_errorHandlerRef);
    lua_insert(L, func);
    if (!protectedCall(numArgs, nResults, func)) {
        lua_settop(L, func - 1);
        return 0;
    }
    return func;
}

// The hot path of every native-to-script call; inline so that the callers
// below get it without a call through the library's symbol table.
inline bool LuaStack::protectedCall(int numArgs, int numResults, int errfunc) {
    lua_State* L = m_state;
    // onError raises the counter through report, so an unchanged value after a failure means it
    // did not run.
    const int reported = m_errorCount;
    int rc = lua_pcall(L, numArgs, numResults, errfunc);
    if (rc == 0) return true;
    // onError reported it. A failure it did not see (memory, an error inside
    // the handler, an error that bypassed handlers) is reported here, so
    // every script error is counted once and shown with its text.
    if (m_errorCount == reported) report(messageOf(L, -1));
    else if (rc == LUA_ERRERR || rc == LUA_ERRMEM) log("[LUA ERROR] %s", messageOf(L, -1));
    // The message is still on the stack; both callers drop it when they cut back to their own
    // base.
    return false;
}

inline int LuaStack::callHandler(int handler, int numArgs, int numResults, int* base) {
    lua_State* L = m_state;
    const int top = lua_gettop(L);
    if (numArgs < 0) numArgs = 0;
    // Clamping to the height keeps *base from going negative.
    if (numArgs > top) numArgs = top;
    *base = top - numArgs;
    if (handler <= 0) {
        lua_settop(L, *base);
        return 0;
    }
    if (ScriptObjectTable::hasPending()) ScriptObjectTable::drainPending(L);

    // [args] -> [args][onError][handler table][function][copies of args]:
    // copying the few arguments up is cheaper than moving the error handler
    // and the function below them. Results land where the function was; the
    // callers read or move them and drop everything from the arguments up.
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_errorHandlerRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_handlersRef);
    lua_rawgeti(L, -1, handler);
    if (lua_type(L, -1) != LUA_TFUNCTION) {  // released: skipped silently
        lua_settop(L, *base);
        return 0;
    }
    for (int i = 1; i <= numArgs; ++i) lua_pushvalue(L, *base + i);
    if (!protectedCall(numArgs, numResults, top + 1)) {
        lua_settop(L, *base);
        return 0;
    }
    // Example: height 5 with 2 arguments gives base 3. The error handler is at 6, the table at 7,
    // the function at 8 and the copies at 9 and 10, so the results start at 8, which is top + 3.
    return top + 3;
}

int LuaStack::runChunk(const char* data, size_t size, const char* chunkName) {
    lua_State* L = m_state;
    int top = lua_gettop(L);
    if (luaL_loadbuffer(L, data, size, chunkName) != 0) {
        std::string message = messageOf(L, -1);
        // Nothing has run yet, so onError cannot see a load error and it is reported by hand.
        report(message.c_str());
        lua_settop(L, top);
        return 1;
    }
    bool ok = call(0, 0);
    lua_settop(L, top);
    return ok ? 0 : 1;
}

int LuaStack::executeString(const char* code) {
    if (!code) return 1;
    // The source is its own chunk name, so Lua quotes its beginning in error messages.
    return runChunk(code, std::strlen(code), code);
}

int LuaStack::executeScriptFile(const char* path) {
    if (!path || !*path) {
        recordError("cannot open script file: (empty path)");
        return 1;
    }
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    std::string full = files->fullPathForFilename(path);
    std::string data;
    if (!files->isFileExist(full) || !files->readFile(full, &data)) {
        recordError(std::string("cannot open script file: ") + path);
        return 1;
    }
    size_t skip = 0;
    // The size test guards the three reads, and the casts matter where char is signed, since 0xEF
    // would compare as negative. A 10-byte file with the mark loads 7 bytes.
    if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
        static_cast<unsigned char>(data[1]) == 0xBB && static_cast<unsigned char>(data[2]) == 0xBF)
        skip = 3;  // UTF-8 byte-order mark
    // The leading "@" tells Lua that the rest is a file name, so messages show path and line.
    std::string chunkName = "@" + full;
    return runChunk(data.data() + skip, data.size() - skip, chunkName.c_str());
}

int LuaStack::executeGlobalFunction(const char* name) {
    if (!name) return 0;
    lua_State* L = m_state;
    lua_getglobal(L, name);
    if (!lua_isfunction(L, -1)) {
        log("[LUA ERROR] name '%s' does not represent a Lua function", name);
        lua_pop(L, 1);
        return 0;
    }
    return executeFunction(0);
}


void LuaStack::pushString(const char* value) {
    if (value) lua_pushstring(m_state, value);
    else lua_pushnil(m_state);
}

void LuaStack::pushString(const char* data, int length) {
    if (!data) {
        lua_pushnil(m_state);
        return;
    }
    // A zero or negative length pushes an empty string, not nil.
    lua_pushlstring(m_state, data, length > 0 ? static_cast<size_t>(length) : 0);
}


void LuaStack::pushObject(CCObject* object, const char* typeName) {
    ScriptObjectTable::pushObject(m_state, object, typeName);
}

bool LuaStack::pushFunctionByHandler(int handler) {
    if (handler <= 0) return false;
    lua_State* L = m_state;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_handlersRef);
    lua_rawgeti(L, -1, handler);
    if (lua_type(L, -1) == LUA_TFUNCTION) {
        // The function overwrites the table's slot, leaving exactly one new value.
        lua_replace(L, -2);
        return true;
    }
    lua_pop(L, 2);
    return false;
}

namespace {
// A call's first result as an integer (see executeFunction).
int resultAt(lua_State* L, int index) {
    // Switching on the type keeps Lua's string conversion out: the string "12" gives 0, not 12.
    switch (lua_type(L, index)) {
    case LUA_TNUMBER:
        return luaNumberToInt32(lua_tonumber(L, index));
    case LUA_TBOOLEAN:
        return lua_toboolean(L, index) ? 1 : 0;
    default:
        return 0;
    }
}
}  // namespace

int LuaStack::executeFunction(int numArgs) {
    int handlerIndex = callKeepingHandler(numArgs, 1);
    if (!handlerIndex) return 0;
    int result = resultAt(m_state, -1);
    // Drops the handler and the result together, which is why the result is converted first.
    lua_settop(m_state, handlerIndex - 1);
    return result;
}

int LuaStack::executeFunctionByHandler(int handler, int numArgs) {
    int base;
    if (!callHandler(handler, numArgs, 1, &base)) return 0;
    int result = resultAt(m_state, -1);
    lua_settop(m_state, base);
    return result;
}

bool LuaStack::callFunctionByHandler(int handler, int numArgs, int numResults) {
    int base;
    int first = callHandler(handler, numArgs, numResults, &base);
    if (!first) return false;
    // Results down to where the arguments began (sources are read upwards,
    // always above their destinations).
    lua_State* L = m_state;
    // Counted from the stack because LUA_MULTRET does not tell the number in advance. With base 3
    // and results at 8 to 10, they move to 4 to 6 and the height becomes 6.
    const int count = lua_gettop(L) - first + 1;
    for (int i = 0; i < count; ++i) {
        lua_pushvalue(L, first + i);
        lua_replace(L, base + 1 + i);
    }
    lua_settop(L, base + count);
    return true;
}

int LuaStack::callHandlerForResult(int handler, int numArgs, bool keepResult) {
    int base;
    if (!callHandler(handler, numArgs, 1, &base)) return keepResult ? 0 : -1;
    lua_State* L = m_state;
    if (keepResult) {
        // With no arguments this slot holds the error handler, which is finished with by now.
        lua_replace(L, base + 1);
        lua_settop(L, base + 1);
        return 1;
    }
    // Unlike resultAt, a handler that returns nothing, nil or a string yields 1.
    int value = 1;
    switch (lua_type(L, -1)) {
    case LUA_TNUMBER: value = luaNumberToInt32(lua_tonumber(L, -1)); break;
    case LUA_TBOOLEAN: value = lua_toboolean(L, -1) ? 1 : 0; break;
    default: break;
    }
    lua_settop(L, base);
    return value;
}

bool LuaStack::callFunction(int numArgs, int numResults) { return call(numArgs, numResults); }

// Null is replaced because report assigns the text to a std::string.
void LuaStack::reportError(const char* message) { report(message ? message : "(no message)"); }

// The slot becomes nil in the table callHandler reads, so later calls with this id are skipped.
void LuaStack::removeScriptHandler(int handler) { ScriptHandlerRef::removeFunction(m_state, handler); }


}  // namespace engine
