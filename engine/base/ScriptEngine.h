#pragma once
// The script-engine protocol and its manager. Engine code (nodes, scheduler,
// notification centre) calls script handlers only through this interface, so
// the engine layer compiles without the Lua runtime; engine/script provides
// the Lua implementation.
//
// A script handler is a signed 32-bit integer naming a function held by the
// engine's function-reference table; 0 means none. All calls happen on the
// main thread.
#include <string>
#include <vector>

namespace engine {

class CCObject;
class LuaEngine;

enum class ScriptType { None, Lua };

// One argument of a handler call.
struct ScriptArg {
    enum class Kind { Int, Float, Bool, String, Nil, Object, Numbers };
    Kind kind = Kind::Nil;
    long long i = 0;
    double f = 0;
    std::string s;                  // String: any bytes
    CCObject* object = nullptr;     // Object: pushed through the identity table
    const char* typeName = nullptr; // Object: script type name
    std::vector<double> numbers;    // Numbers: pushed as an array {n1, n2, ...}

    static ScriptArg Int(long long v) { ScriptArg a; a.kind = Kind::Int; a.i = v; return a; }
    static ScriptArg Float(double v) { ScriptArg a; a.kind = Kind::Float; a.f = v; return a; }
    static ScriptArg Bool(bool v) { ScriptArg a; a.kind = Kind::Bool; a.i = v ? 1 : 0; return a; }
    static ScriptArg String(std::string v) { ScriptArg a; a.kind = Kind::String; a.s = std::move(v); return a; }
    static ScriptArg Nil() { return ScriptArg(); }
    static ScriptArg Numbers(std::vector<double> v) {
        ScriptArg a; a.kind = Kind::Numbers; a.numbers = std::move(v); return a;
    }
    static ScriptArg Object(CCObject* o, const char* type) {
        ScriptArg a; a.kind = o ? Kind::Object : Kind::Nil; a.object = o; a.typeName = type; return a;
    }
};

// One result of a handler call, as invokeHandlerWithResults collects it.
struct ScriptResult {
    enum class Kind { Nil, Number, Bool, String, Object, Other };
    Kind kind = Kind::Nil;
    double number = 0;           // Number; Bool as 0 or 1
    std::string s;               // String
    CCObject* object = nullptr;  // Object: an engine object (not retained)
};

class ScriptEngine {
public:
    virtual ~ScriptEngine() {}
    virtual ScriptType getScriptType() const = 0;
    // The Lua engine behind this interface, or null (an exact, cheap
    // alternative to a dynamic_cast on every native-to-script call).
    virtual LuaEngine* toLuaEngine() { return nullptr; }

    // Calls a handler with arguments (the handler call of nearly every
    // caller). A handler that no longer names a function is skipped.
    // Returns the first result as an integer (number truncated, boolean 0/1,
    // anything else 0); 0 also on a script error.
    virtual int invokeHandler(int handler, const std::vector<ScriptArg>& args) = 0;

    // Calls a handler and collects its first maxResults results (missing
    // ones are Nil). False, with no results, when the handler names no
    // function or raised an error.
    virtual bool invokeHandlerWithResults(int handler, const std::vector<ScriptArg>& args, int maxResults,
                                          std::vector<ScriptResult>& results) {
        (void)handler, (void)args, (void)maxResults;
        results.clear();
        return false;
    }

    // Releases a handler; 0 does nothing. The integer is never reused.
    virtual void removeScriptHandler(int handler) = 0;

    // Drops the script object of a destroyed engine object.
    virtual void removeScriptObject(CCObject* object) = 0;

    // Runs script text; 0 on success.
    virtual int executeString(const char* code) = 0;
    // Runs a script file found through the file utilities; 0 on success.
    virtual int executeScriptFile(const char* path) = 0;
};

// Holds the one installed script engine (and owns it).
class ScriptEngineManager {
public:
    static ScriptEngineManager* sharedManager();
    static void purgeSharedManager();

    ScriptEngine* getScriptEngine() const { return m_engine; }
    // Installs an engine, deleting the one installed before (if different).
    void setScriptEngine(ScriptEngine* engine);
    // Deletes the installed engine.
    void removeScriptEngine();

private:
    ScriptEngineManager() = default;
    ~ScriptEngineManager();
    ScriptEngine* m_engine = nullptr;
};

// Convenience: the installed engine, or null.
inline ScriptEngine* currentScriptEngine() { return ScriptEngineManager::sharedManager()->getScriptEngine(); }

// Releases the handler held in `slot` through the installed engine and
// clears the slot (cleared first: the release may run script code).
inline void releaseScriptHandler(int& slot) {
    int handler = slot;
    slot = 0;
    if (handler)
        if (ScriptEngine* engine = currentScriptEngine()) engine->removeScriptHandler(handler);
}

}  // namespace engine
