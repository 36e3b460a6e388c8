#pragma once
// A script engine stand-in for engine tests: records handler calls and
// releases, and can run test code inside a call.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ScriptEngine.h"

namespace vorn_test {

struct ScriptRecord {
    struct Call {
        int handler;
        std::vector<engine::ScriptArg> args;
    };
    std::vector<Call> calls;
    std::vector<int> removed;
    // Runs inside invokeHandler (after recording the call).
    std::function<void(int handler, const std::vector<engine::ScriptArg>& args)> onInvoke;

    // The string arguments of the calls to one handler, in order.
    std::vector<std::string> stringsFor(int handler) const {
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (c.handler == handler && !c.args.empty() && c.args[0].kind == engine::ScriptArg::Kind::String)
                out.push_back(c.args[0].s);
        return out;
    }
    int countRemoved(int handler) const {
        int n = 0;
        for (int h : removed) n += h == handler ? 1 : 0;
        return n;
    }
};

class FakeScriptEngine : public engine::ScriptEngine {
public:
    explicit FakeScriptEngine(std::shared_ptr<ScriptRecord> record) : m_record(std::move(record)) {}
    engine::ScriptType getScriptType() const override { return engine::ScriptType::Lua; }
    int invokeHandler(int handler, const std::vector<engine::ScriptArg>& args) override {
        m_record->calls.push_back(ScriptRecord::Call{handler, args});
        if (m_record->onInvoke) m_record->onInvoke(handler, args);
        return 0;
    }
    void removeScriptHandler(int handler) override {
        if (handler) m_record->removed.push_back(handler);
    }
    void removeScriptObject(engine::CCObject*) override {}
    int executeString(const char*) override { return 0; }
    int executeScriptFile(const char*) override { return 0; }

private:
    std::shared_ptr<ScriptRecord> m_record;
};

// Installs a fake engine for the scope of a test.
class ScopedFakeScriptEngine {
public:
    ScopedFakeScriptEngine() : m_record(std::make_shared<ScriptRecord>()) {
        engine::ScriptEngineManager::sharedManager()->setScriptEngine(new FakeScriptEngine(m_record));
    }
    ~ScopedFakeScriptEngine() { engine::ScriptEngineManager::sharedManager()->removeScriptEngine(); }
    ScriptRecord& record() { return *m_record; }

private:
    std::shared_ptr<ScriptRecord> m_record;
};

}  // namespace vorn_test
