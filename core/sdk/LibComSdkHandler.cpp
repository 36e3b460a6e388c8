/*
 * Turns the kit's results into calls of one Lua function. A result comes in through the
 * SdkDelegate overrides; each gives up when no handler is set or the stack guard fails, then keeps
 * the object alive, pushes the event name and the values in order, and runs the handler with the
 * number of values pushed. The plain results share sendResult, while onLogin and the two onCall
 * methods push their own lists because their values differ. create() makes the object the kit's
 * delegate, and the destructor undoes that.
 */
#include "core/sdk/LibComSdkHandler.h"

#include <lua.hpp>

#include "core/script/ScriptBridge.h"
#include "core/sdk/ComSdk.h"
#include "engine/script/LuaStack.h"

namespace {
// Keeps the handler alive until the end of the frame, whatever the script
// does with it meanwhile.
class KeepAlive {
public:
    explicit KeepAlive(engine::CCObject* object) : m_object(object) { m_object->retain(); }
    // Uses autorelease instead of release, so the count cannot drop to zero inside the callback
    // when the script gives up the last other reference.
    ~KeepAlive() { m_object->autorelease(); }

private:
    engine::CCObject* m_object;
};

void pushText(engine::LuaStack* stack, const std::string& text) {
    // The length is passed along, so text with zero bytes inside is not cut short at the first
    // one.
    stack->pushString(text.data(), static_cast<int>(text.size()));
}
}  // namespace

LibComSdkHandler* LibComSdkHandler::create() {
    LibComSdkHandler* handler = new LibComSdkHandler();
    SdkKit::ComSdk::sharedInstance()->setDelegate(handler);
    handler->autorelease();
    return handler;
}

LibComSdkHandler::~LibComSdkHandler() {
    // The kit must not call a destroyed delegate.
    if (SdkKit::ComSdk::hasInstance()) {
        SdkKit::ComSdk* sdk = SdkKit::ComSdk::sharedInstance();
        // Clears the delegate only while it is still this object: after a second create(),
        // destroying the first handler must leave the newer one in place.
        if (sdk->delegate() == this) sdk->setDelegate(nullptr);
    }
    removeScriptHandler(m_handler);
}

void LibComSdkHandler::registerScriptHandler(int handler) { replaceScriptHandler(m_handler, handler); }

void LibComSdkHandler::sendResult(const char* event, int platform, int code, const std::string& message) {
    if (m_handler == 0) return;
    LuaStackGuard guard;
    if (!guard) return;
    KeepAlive alive(this);
    engine::LuaStack* stack = guard.stack();
    stack->pushString(event);
    stack->pushInt(platform);
    stack->pushInt(code);
    pushText(stack, message);
    // The 4 must equal the number of values pushed above; onInit(7, 0, "ok") calls the script with
    // "onInit", 7, 0, "ok".
    stack->executeFunctionByHandler(m_handler, 4);
}

void LibComSdkHandler::onInit(int platform, int code, const std::string& message) {
    sendResult("onInit", platform, code, message);
}

void LibComSdkHandler::onCheckVersion(int platform, int code, const std::string& message) {
    sendResult("onCheckVersion", platform, code, message);
}

void LibComSdkHandler::onLogin(int platform, int code, const std::string& message, bool isFastLogin) {
    if (m_handler == 0) return;
    LuaStackGuard guard;
    if (!guard) return;
    KeepAlive alive(this);
    engine::LuaStack* stack = guard.stack();
    stack->pushString("onLogin");
    stack->pushInt(platform);
    stack->pushInt(code);
    pushText(stack, message);
    stack->pushBoolean(isFastLogin);
    stack->executeFunctionByHandler(m_handler, 5);
}

void LibComSdkHandler::onLogout(int platform, int code, const std::string& message) {
    sendResult("onLogout", platform, code, message);
}

void LibComSdkHandler::onBind(int platform, int code, const std::string& message) {
    sendResult("onBind", platform, code, message);
}

void LibComSdkHandler::onLoginPlatform(int platform, int code, const std::string& message) {
    sendResult("onLoginPlatform", platform, code, message);
}

std::string LibComSdkHandler::onCallStringMethod(int platform, const std::string& functionName,
                                                 const std::string& parameters) {
    if (m_handler == 0) return std::string();
    LuaStackGuard guard;
    if (!guard) return std::string();
    KeepAlive alive(this);
    engine::LuaStack* stack = guard.stack();
    lua_State* L = stack->getLuaState();
    stack->pushString("onCallStringMethod");
    stack->pushInt(platform);
    pushText(stack, functionName);
    pushText(stack, parameters);
    std::string answer;
    if (runLuaFunction(m_handler, 4, false) == 1) {
        // Tests the exact type because lua_isstring also accepts numbers: a script that returns 5
        // gives the empty answer, not "5".
        if (lua_type(L, -1) == LUA_TSTRING) {
            size_t size = 0;
            const char* data = lua_tolstring(L, -1, &size);
            // Copies the bytes before finishRunLuaFunction, since the pointer belongs to Lua and
            // is good only while the value stays on the stack.
            answer.assign(data, size);
        }
        finishRunLuaFunction(L);
    }
    return answer;
}

void LibComSdkHandler::onCallVoidMethod(int platform, const std::string& functionName,
                                        const std::string& parameters) {
    if (m_handler == 0) return;
    LuaStackGuard guard;
    if (!guard) return;
    KeepAlive alive(this);
    engine::LuaStack* stack = guard.stack();
    stack->pushString("onCallVoidMethod");
    stack->pushInt(platform);
    pushText(stack, functionName);
    pushText(stack, parameters);
    stack->executeFunctionByHandler(m_handler, 4);
}
