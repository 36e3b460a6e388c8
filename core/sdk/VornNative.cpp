/*
 * Delivers a named event with its values to a single Lua handler. registerScriptHandler() stores
 * the id and subscribes to the engine's exit, where releaseHandler() clears it;
 * executeFunctionByName() builds the argument table and makes the call. With no handler or no Lua
 * stack the event is dropped, not queued.
 */
#include "core/sdk/VornNative.h"

#include <lua.hpp>

#include "core/script/ScriptBridge.h"
#include "core/sdk/DeviceExitHook.h"
#include "engine/script/LuaStack.h"

VornNative* VornNative::getInstance() {
    static VornNative* instance = new VornNative();
    return instance;
}

VornNative::VornNative() : m_exitHook(new DeviceExitHook([this] { releaseHandler(); })) {}

void VornNative::releaseHandler() {
    int handler = m_handler;
    m_handler = 0;
    removeScriptHandler(handler);
}

void VornNative::registerScriptHandler(int handler) {
    replaceScriptHandler(m_handler, handler);
    if (m_handler) m_exitHook->subscribe();
}

namespace {

void pushTable(lua_State* L, const VornNative::Table& table) {
    lua_createtable(L, 0, static_cast<int>(table.size()));
    for (const auto& entry : table) {
        const VornNative::Value& v = entry.second;
        // Keys and texts are pushed with explicit lengths, so embedded zero bytes survive.
        lua_pushlstring(L, entry.first.data(), entry.first.size());
        switch (v.kind) {
            case VornNative::Value::Kind::Integer: lua_pushnumber(L, static_cast<lua_Number>(v.integer)); break;
            case VornNative::Value::Kind::Number: lua_pushnumber(L, v.number); break;
            case VornNative::Value::Kind::Boolean: lua_pushboolean(L, v.boolean ? 1 : 0); break;
            case VornNative::Value::Kind::Text: lua_pushlstring(L, v.text.data(), v.text.size()); break;
        }
        // The value is on top, the key at -2 and the table at -3; lua_rawset pops the pair,
        // leaving the table on top for the next entry.
        lua_rawset(L, -3);
    }
}

}  // namespace

void VornNative::executeFunctionByName(const char* name, const Table& table) {
    if (m_handler <= 0) return;
    LuaStackGuard guard;  // null stack: the installed engine is not the Lua engine
    if (!guard) return;
    engine::LuaStack* stack = guard.stack();
    lua_State* L = stack->getLuaState();
    // Room for the name, the table and one key-value pair being filled in.
    if (!lua_checkstack(L, 4)) return;
    stack->pushString(name ? name : "");
    pushTable(L, table);
    stack->executeFunctionByHandler(m_handler, 2);
}

void VornNative::testFunc() {
    Table table;
    // A literal picks Value's const char* constructor; without that overload it would convert to
    // bool.
    table.emplace("title", "hello");
    table.emplace("coins", 1000);
    table.emplace("success", true);
    executeFunctionByName("testFunc", table);
}
