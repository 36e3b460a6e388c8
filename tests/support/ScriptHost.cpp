/*
 * Builds a complete script environment around one ApplicationHost and drives it through the
 * director and the Lua state. The engine services are process-wide, so resetEngineState() runs
 * both before set-up and after teardown, and two ScriptHosts must not overlap. run(), eval() and
 * L() need a started Lua engine; step() goes straight to the shared director.
 */
#include "tests/support/ScriptHost.h"

#include <lua.hpp>

#include "core/app/ApplicationHost.h"
#include "core/base/SingletonManager.h"
#include "core/util/FuncHelperUtil.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/ScriptEngine.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"
#include "engine/director/CCNotificationCenter.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"

namespace vorn_test {

ScriptHost::ScriptHost(const std::vector<std::pair<std::string, std::string>>& files, bool startNow) {
    // Comes first because it also purges the file utilities, which would lose the paths set below.
    resetEngineState();
    for (const auto& f : files) m_dir.write("res/" + f.first, f.second);
    // Writing this empty file is what creates the writable folder.
    m_dir.write("writable/.keep", "");
    engine::CCFileUtils* fu = engine::CCFileUtils::sharedFileUtils();
    fu->setResourceRoot(m_dir.path() + "/");
    fu->setWritablePath(m_dir.path() + "/writable/");
    m_host = new ApplicationHost();
    if (startNow) start();
}

ProjectConfig& ScriptHost::config() { return const_cast<ProjectConfig&>(m_host->getProjectConfig()); }

void ScriptHost::start() { ApplicationHost::nativeInit(960, 640); }

ScriptHost::~ScriptHost() {
    purge();
    delete m_host;
    resetEngineState();
}

lua_State* ScriptHost::L() const {
    // The cast gives null for no engine as well as for one that is not Lua.
    engine::LuaEngine* e = dynamic_cast<engine::LuaEngine*>(engine::currentScriptEngine());
    return e ? e->getLuaStack()->getLuaState() : nullptr;
}

void ScriptHost::step(int frames) {
    engine::CCDirector* d = engine::CCDirector::sharedDirector();
    for (int i = 0; i < frames; ++i) d->stepFrame(static_cast<float>(d->getAnimationInterval()));
}

// The "=" in the chunk name makes Lua use "test" as it stands, so messages begin like "test:1:".
// Restoring the old top removes the error value on failure.
std::string ScriptHost::run(const std::string& code) {
    lua_State* L = this->L();
    if (!L) return "no Lua state";
    int top = lua_gettop(L);
    std::string error;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        const char* msg = lua_tostring(L, -1);
        error = msg ? msg : "(non-text error)";
    }
    lua_settop(L, top);
    return error;
}

std::string ScriptHost::eval(const std::string& expression) {
    lua_State* L = this->L();
    if (!L) return "no Lua state";
    int top = lua_gettop(L);
    // eval("1+1") runs "return tostring(1+1)" and gives "2". Failures come back as text starting
    // with "ERROR: ", which includes a call that returns no value, as tostring needs one.
    std::string code = "return tostring(" + expression + ")";
    std::string out;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=eval") != 0 || lua_pcall(L, 0, 1, 0) != 0)
        out = std::string("ERROR: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    else
        out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, top);
    return out;
}

// The flag lets a test purge early and the destructor call this again. A director that has no view
// or is already purged is left alone.
void ScriptHost::purge() {
    if (m_purged) return;
    m_purged = true;
    engine::CCDirector* d = engine::CCDirector::sharedDirector();
    if (!d->isPurged() && d->getOpenGLView()) {
        d->end();
        d->stepFrame(0);
    }
}

// The pool is drained between the stages, so objects autoreleased by one are gone before the next.
// Callers set file paths and start a host only afterwards.
void resetEngineState() {
    engine::CCDirector* d = engine::CCDirector::sharedDirector();
    if (d->getOpenGLView() && !d->isPurged()) d->purgeDirector();
    engine::PoolManager::drainBottom();
    // The caches' teardown, as the purge runs it (also when no purge ran).
    d->runPurgeHooks();
    engine::PoolManager::drainBottom();
    Base::SingletonManager::sharedInstance()->destroySingleton();
    engine::ScriptEngineManager::sharedManager()->removeScriptEngine();
    engine::PoolManager::drainBottom();
    engine::CCFileUtils::purgeFileUtils();
    engine::CCGLView::purgeSharedView();
    FuncHelperUtil::clearEncryptConfig();
}

}  // namespace vorn_test
