#pragma once
// A LuaStack per test and small helpers to run script text and read back
// what it left.
#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "engine/base/CCAutoreleasePool.h"
#include "engine/base/CCLog.h"
#include "engine/script/LuaStack.h"

// Script helpers shared by the fixtures: run text, read back what it left.
class ScriptRunner {
protected:
    // Runs `code` inside pcall in the state; returns "" when it ran, else the
    // error message the script saw.
    std::string errorOf(const std::string& code) {
        std::string wrapped = "local ok, e = pcall(function()\n" + code +
                              "\nend)\n"
                              // without the "chunk:line: " position Lua puts in front
                              "__test_error = ok and '' or tostring(e):gsub('^.-:%d+: ', '', 1)";
        EXPECT_EQ(0, stack->executeString(wrapped.c_str())) << code;
        return global("__test_error");
    }
    void run(const std::string& code) { EXPECT_EQ("", errorOf(code)); }

    // tostring() of a Lua expression.
    std::string eval(const std::string& expr) {
        std::string code = "__test_value = tostring(" + expr + ")";
        EXPECT_EQ(0, stack->executeString(code.c_str())) << expr;
        return global("__test_value");
    }

    std::string global(const char* name) {
        lua_getglobal(L, name);
        const char* s = lua_tostring(L, -1);
        std::string out = s ? s : "";
        lua_pop(L, 1);
        return out;
    }

    engine::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};

class LuaStackTestBase : public ::testing::Test, protected ScriptRunner {
protected:
    void SetUp() override {
        stack = engine::LuaStack::create();
        ASSERT_NE(nullptr, stack);
        L = stack->getLuaState();
    }
    void TearDown() override {
        delete stack;
        stack = nullptr;
        engine::PoolManager::drainBottom();
        engine::LogCapture::stop();
    }
};
