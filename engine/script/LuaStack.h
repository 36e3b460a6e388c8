#pragma once
// One Lua state and the operations native code uses on it: running chunks,
// files and global functions, pushing arguments, calling script handlers.
//
// A state made by create() has the standard libraries, tolua++ with the
// engine's own bindings, the tolua extras (tolua.isnull) and the engine's
// placeholder type names; `print` writes to the engine log ("[LUA-print] ").
//
// Errors: every call is protected. When the global __G__TRACKBACK__ is a
// function it is the error handler and does the reporting (it is called in
// the error's context, with the message, so debug.traceback() shows where it
// happened; load errors are handed to it too); otherwise the error is logged
// as "[LUA ERROR] <message>". A script file that cannot be read is always
// logged ("[LUA ERROR] cannot open script file: <path>"). Either way the
// caller sees the failure result and the stack is back at the height it had
// before the call (the called function and its arguments popped).
//
// Main thread only; one LuaStack per state (it closes the state).
#include <string>

// The trivial stack operations below are inline: they sit on every
// native-to-script call.
#include <lua.hpp>

namespace engine {

class CCObject;

class LuaStack {
public:
    static LuaStack* create();
    ~LuaStack();

    lua_State* getLuaState() const { return m_state; }

    // Appends dir/?.lua and dir/?/init.lua to package.path (once).
    void addSearchPath(const char* dir);

    // Runs a chunk; 0 on success, non-zero on a load or run error.
    int executeString(const char* code);
    // Runs a file found through the file utilities as chunk "@<full path>";
    // 0 on success, non-zero when it cannot be read or fails.
    int executeScriptFile(const char* path);
    // Calls a global function without arguments; returns its first result
    // converted as executeFunction does (0 when it is not a function).
    int executeGlobalFunction(const char* name);

    void pushInt(int value) { lua_pushinteger(m_state, value); }
    void pushFloat(float value) { lua_pushnumber(m_state, static_cast<lua_Number>(value)); }
    void pushBoolean(bool value) { lua_pushboolean(m_state, value ? 1 : 0); }
    void pushString(const char* value);               // null pushes nil
    void pushString(const char* data, int length);    // any bytes; null pushes nil
    void pushNil() { lua_pushnil(m_state); }
    // Through the identity table; null pushes nil. Not retained.
    void pushObject(CCObject* object, const char* typeName);

    // Pushes the handler's function; false (nothing pushed) when the handler
    // no longer names a function.
    bool pushFunctionByHandler(int handler);
    // Calls the function sitting below its numArgs arguments; pops both.
    // Returns the first result converted: number -> integer (truncated,
    // modulo 2^32 beyond the int range), boolean -> 0/1, anything else 0;
    // 0 on error.
    int executeFunction(int numArgs);
    // The caller pushed numArgs arguments; calls the handler's function with
    // them. A handler that no longer names a function is skipped: the
    // arguments are popped and 0 is returned.
    int executeFunctionByHandler(int handler, int numArgs);
    // The caller pushed numArgs arguments; calls the handler's function with
    // them and leaves numResults results (LUA_MULTRET: all) where the
    // arguments began. False when the handler no longer names a function or
    // the call failed: the arguments are popped and nothing is left.
    bool callFunctionByHandler(int handler, int numArgs, int numResults);

    // Pattern B's call: the caller pushed numArgs arguments; calls the
    // handler's function for one result. keepResult true: the result is
    // left where the arguments began and 1 is returned (0 when skipped or
    // failed, nothing left). keepResult false: returns the result converted
    // (number -> integer, boolean -> 0/1, anything else -> 1), 0 when the
    // call failed and -1 when it was skipped (no function); nothing is left.
    int callHandlerForResult(int handler, int numArgs, bool keepResult);

    // Calls the function below its numArgs arguments, numResults results
    // left where the function was; false on error (reported and counted as
    // every error here, function and arguments popped).
    bool callFunction(int numArgs, int numResults);
    // Reports an error that did not come from a call (a chunk that does not
    // load): counted, handed to __G__TRACKBACK__ or logged.
    void reportError(const char* message);

    void removeScriptHandler(int handler);

    // Stack height.
    void clean() { lua_settop(m_state, 0); }  // to 0
    int getTop() { return lua_gettop(m_state); }
    void settop(int top) { lua_settop(m_state, top); }

    // Script errors reported so far (load and run errors, unreadable script
    // files) and the message of the last one.
    int errorCount() const { return m_errorCount; }
    const std::string& lastError() const { return m_lastError; }

    LuaStack(const LuaStack&) = delete;
    LuaStack& operator=(const LuaStack&) = delete;

private:
    explicit LuaStack(lua_State* L) : m_state(L) {}
    // Error handler of every protected call: records the message, then hands
    // it to __G__TRACKBACK__ (which reports) or logs "[LUA ERROR] <message>".
    static int onError(lua_State* L);
    void report(const char* message, int valueIndex = 0);
    // Counts and logs an error that is not the script's (no handler call).
    void recordError(const std::string& message);
    // Protected call of the function below numArgs arguments, nResults
    // results left on success. False on error (function, arguments and
    // message popped; the error reported).
    bool call(int numArgs, int nResults);
    // The same, but the error handler stays below the results: returns its
    // index (> 0), or 0 on error. Lets callers that pop the results anyway
    // skip moving them down.
    int callKeepingHandler(int numArgs, int nResults);
    // Calls the handler's function with the numArgs arguments on top; on
    // success returns the index of its first result (the results on top,
    // the arguments still from *base + 1, *base being the height before
    // them); 0 when skipped or failed (stack back at *base).
    int callHandler(int handler, int numArgs, int numResults, int* base);
    // lua_pcall with the error handler at errfunc; false on error (the error
    // reported once, the message left on top).
    bool protectedCall(int numArgs, int numResults, int errfunc);
    // Loads and runs a buffer as a chunk; 0 on success.
    int runChunk(const char* data, size_t size, const char* chunkName);

    lua_State* m_state;
    // Registry references (lua_rawgeti is the cheapest lookup there is).
    int m_errorHandlerRef = 0;  // the onError closure
    int m_handlersRef = 0;      // the handler table (ScriptHandlerRef)
    int m_errorCount = 0;
    std::string m_lastError;
};

}  // namespace engine
