// Cost of crossing between native code and scripts, each form side by side
// with its bare Lua peer in the same run:
//   - a native-to-script handler call, pattern A (push, execute by handler,
//     restore) and pattern B (runLuaFunction with a result), against a bare
//     lua_pcall of the same function;
//   - a script call into a bound engine function (CCNode:getTag through the
//     generated glue) against a bare lua_CFunction doing the same work.
// The scripts define __G__TRACKBACK__ as a game does (pattern B used to look
// it up on every call). Target: each within 1.5x of its bare peer. The ratios are printed at the end
// (from the medians with --benchmark_repetitions=5, steadier on a busy machine).
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <string>

#include "bench/BenchRatio.h"
#include "core/app/ApplicationHost.h"
#include "core/script/ScriptBridge.h"
#include "engine/base/CCAutoreleasePool.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/scene/CCNode.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"
#include "tests/support/ScriptRefs.h"

namespace {

struct World {
    World() {
        engine::LuaEngine* e = engine::LuaEngine::defaultEngine();
        engine::ScriptEngineManager::sharedManager()->setScriptEngine(e);
        stack = e->getLuaStack();
        L = stack->getLuaState();
        // As a game defines it: the error handler native-to-script calls use.
        luaL_dostring(L,
                      "function __G__TRACKBACK__(msg)\n"
                      "  print('LUA ERROR: ' .. tostring(msg) .. '\\n' .. debug.traceback())\n"
                      "  return msg\n"
                      "end\n"
                      "function add(a, b) return a + b end");
        handler = vorn_test::refGlobalFunction(L, "add");
        lua_getglobal(L, "add");
        addRef = luaL_ref(L, LUA_REGISTRYINDEX);
        node = engine::CCNode::create();
        node->retain();
        node->setTag(42);
        stack->pushObject(node, "CCNode");
        lua_setglobal(L, "node");
        luaL_getmetatable(L, "CCNode");  // the type bareGetTag accepts
        lua_pushcclosure(L, &World::bareGetTag, 1);
        lua_setglobal(L, "bareGetTag");
        luaL_dostring(L,
                      "function viaBinding(n) local s = 0 for i = 1, n do s = s + node:getTag() end return s end\n"
                      "function viaBare(n) local s = 0 for i = 1, n do s = s + bareGetTag(node) end return s end\n");
    }
    // The checks a bound getter must make, done the cheapest way by hand: self
    // is a user value of the node type (metatable by identity), it is alive,
    // and no extra argument follows; then read the tag and push it.
    static int bareGetTag(lua_State* L) {
        if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1)) return luaL_error(L, "CCNode expected");
        bool typed = lua_rawequal(L, -1, lua_upvalueindex(1));
        lua_pop(L, 1);
        if (!typed) return luaL_error(L, "CCNode expected");
        void* self = *static_cast<void**>(lua_touserdata(L, 1));
        if (!self) return luaL_error(L, "invalid self");
        if (lua_gettop(L) > 1) return luaL_error(L, "no more arguments expected");
        lua_pushnumber(L, static_cast<engine::CCNode*>(self)->getTag());
        return 1;
    }
    engine::LuaStack* stack;
    lua_State* L;
    int handler;
    int addRef;
    engine::CCNode* node;
};

World& world() {
    static World w;
    return w;
}

void BM_BarePcall(benchmark::State& state) {
    lua_State* L = world().L;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, world().addRef);
        lua_pushinteger(L, 1);
        lua_pushinteger(L, 2);
        lua_pcall(L, 2, 1, 0);
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
}
BENCHMARK(BM_BarePcall);

void BM_PatternA(benchmark::State& state) {
    engine::LuaStack* s = world().stack;
    for (auto _ : state) {
        int top = s->getTop();
        s->pushInt(1);
        s->pushInt(2);
        benchmark::DoNotOptimize(s->executeFunctionByHandler(world().handler, 2));
        s->settop(top);
    }
}
BENCHMARK(BM_PatternA);

void BM_PatternB(benchmark::State& state) {
    engine::LuaStack* s = world().stack;
    for (auto _ : state) {
        s->pushInt(1);
        s->pushInt(2);
        benchmark::DoNotOptimize(runLuaFunction(world().handler, 2, true));
    }
}
BENCHMARK(BM_PatternB);

void runLoop(benchmark::State& state, const char* fn) {
    lua_State* L = world().L;
    const int n = 1000;
    for (auto _ : state) {
        lua_getglobal(L, fn);
        lua_pushinteger(L, n);
        lua_pcall(L, 1, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void BM_BareCFunctionFromScript(benchmark::State& state) { runLoop(state, "viaBare"); }
void BM_BoundFunctionFromScript(benchmark::State& state) { runLoop(state, "viaBinding"); }
BENCHMARK(BM_BareCFunctionFromScript);
BENCHMARK(BM_BoundFunctionFromScript);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        const char* const pairs[][2] = {{"BM_PatternA", "BM_BarePcall"},
                                        {"BM_PatternB", "BM_BarePcall"},
                                        {"BM_BoundFunctionFromScript", "BM_BareCFunctionFromScript"}};
        for (const auto& p : pairs)
            r.printRatio(p[0], p[1], vorn_bench::format("ratio %-28s / %-28s", p[0], p[1]), "<= 1.5x");
    });
}
