#pragma once
// The Lua implementation of the engine's script-engine protocol.
//
// defaultEngine() creates the one instance (with its LuaStack) on first use.
// Once installed in the ScriptEngineManager the manager owns it; when the
// manager deletes it, the next defaultEngine() creates a fresh one.
// Main thread only.
#include <vector>

#include "engine/base/ScriptEngine.h"

namespace engine {

class LuaStack;

class LuaEngine : public ScriptEngine {
public:
    static LuaEngine* defaultEngine();
    ~LuaEngine() override;

    LuaStack* getLuaStack() const { return m_stack; }

    ScriptType getScriptType() const override { return ScriptType::Lua; }
    LuaEngine* toLuaEngine() override { return this; }
    // Pushes each argument, calls the handler, then restores the stack height
    // it had before the pushes.
    int invokeHandler(int handler, const std::vector<ScriptArg>& args) override;
    // Results in order: numbers, booleans, strings, engine objects (values
    // whose type derives from CCObject), anything else as Other.
    bool invokeHandlerWithResults(int handler, const std::vector<ScriptArg>& args, int maxResults,
                                  std::vector<ScriptResult>& results) override;
    void removeScriptHandler(int handler) override;
    void removeScriptObject(CCObject* object) override;
    int executeString(const char* code) override;
    int executeScriptFile(const char* path) override;

    LuaEngine(const LuaEngine&) = delete;
    LuaEngine& operator=(const LuaEngine&) = delete;

private:
    LuaEngine();
    void pushArgs(const std::vector<ScriptArg>& args);
    LuaStack* m_stack;
};

}  // namespace engine
