/*
 * Brings up the network on the first connect, passes the script's connection requests to it and
 * turns the delegate callbacks into calls of one Lua function. A message goes out in two steps: an
 * encoder fills the serialisation buffer, then sendBuilt queues its content. Everything coming
 * back to the script passes through raiseEvent. shutdownForExit is final, as m_exited is never
 * cleared.
 */
#include "core/net/ScriptMessageHandler.h"

#include <cstring>

#include "core/net/NetManager.h"
#include "core/net/SerializeBuffer.h"
#include "core/script/ScriptBridge.h"
#include "core/update/DownloadRecords.h"
#include "engine/base/CCLog.h"
#include "engine/script/LuaStack.h"
#include <lua.hpp>

namespace {
// One blank stands for a missing body, so a script has to test the length argument, not the
// string.
const char kNoBody[] = " ";
// raiseEvent reads m_numberCount entries from this array, so a handler with more than three
// numbers needs a longer one.
const uint32_t kZeros[3] = {0, 0, 0};
}  // namespace

ScriptMessageHandler::ScriptMessageHandler(const char* className, const char* sourcePath, int numberCount)
    : m_className(className), m_sourcePath(sourcePath), m_numberCount(numberCount) {}

ScriptMessageHandler::~ScriptMessageHandler() { releaseNetwork(); }

// Ends the pump and the socket thread before the manager is let go: nothing
// relies on its destructor for that.
void ScriptMessageHandler::releaseNetwork() {
    if (m_net) {
        // Done first, so that neither the pump nor a later framing pass picks up this handler
        // while the rest is taken down.
        m_net->unregisterSocketProtocolDelegate(this);
        m_net->shutdown();
        m_net->release();
        m_net = nullptr;
    }
}

void ScriptMessageHandler::registerScriptHandler(int handler) { replaceScriptHandler(m_handler, handler); }

void ScriptMessageHandler::unregisterScriptHandler() {
    removeScriptHandler(m_handler);
    // 0 is the value raiseEvent takes for no handler.
    m_handler = 0;
}

bool ScriptMessageHandler::ensureNetwork() {
    if (m_exited) return false;
    if (!m_initialised) {
        m_net = new NetManager();
        // Without automatic reconnection a lost connection is reported as "connect_broken", and
        // each new attempt has to be requested through reconnectToServer.
        m_net->init(this, false);
        m_buffer.reset(new net::SerializeBuffer());
        m_initialised = true;
    }
    // A thread that failed to start is tried again on the next connect.
    return m_net->run() == 1;
}

bool ScriptMessageHandler::connectToServer(uint32_t connIndex, const char* host, int port) {
    // After the exit this is false and m_net is null; testing it first in the condition below
    // keeps addConnect from being reached through the null pointer. The network is brought up even
    // if the host is then refused.
    bool ready = ensureNetwork();
    if (!host || !*host) return false;
    const bool log = logEnabled();
    if (log) engine::log("[c++][%s] add connect [%s:%d] begin", m_className, host, port);
    // A port outside the TCP range would be cut to another port.
    bool added = ready && port >= 0 && port <= 65535 &&
                 m_net->addConnect(connIndex, host, static_cast<uint16_t>(port));
    // Port 65537, for example, ends here; the cast alone would have made it port 1.
    if (!added) {
        if (log) engine::log("[c++][%s] add connect [%s:%d] failed", m_className, host, port);
        return false;
    }
    m_defaultConnIndex = connIndex;
    return true;
}

bool ScriptMessageHandler::reconnectToServer(uint32_t connIndex) {
    if (!m_initialised || !m_net) {
        engine::androidLog(engine::ANDROID_LOG_ERROR, engine::kAssertTag, "%s function:%s line:%d", m_sourcePath,
                           "reconnectToServer", __LINE__);
        return false;
    }
    // The result true only says that the request was passed on. The socket manager ignores an
    // index it knows neither as live nor as disconnected, and one that is already reconnecting.
    m_net->reConnect(connIndex, 1);
    return true;
}

bool ScriptMessageHandler::removeConnect(uint32_t connIndex) {
    if (!m_initialised || !m_net) return false;
    return m_net->removeConnect(connIndex);
}

bool ScriptMessageHandler::checkOutgoing(const char* function, const char* data, size_t available,
                                         int length) const {
    // The sign is tested before the cast, which would turn -1 into a huge number. Length 10 with 8
    // bytes available is refused; length 0 passes even with null data.
    if (length < 0 || static_cast<size_t>(length) > available || (length > 0 && !data)) {
        engine::log("[c++][%s] %s: length %d does not fit the %u bytes given", m_className, function, length,
                    static_cast<unsigned>(available));
        return false;
    }
    return true;
}

bool ScriptMessageHandler::sendBuilt(uint32_t connIndex) {
    // Length 0 means that the encoder refused the message or that nothing was built yet.
    if (!m_net || !m_buffer || m_buffer->length() == 0) return false;
    // The bytes are copied before this returns, so the buffer can be reused at once. Its length
    // stays set: a second call would queue the same message again.
    return m_net->SendTo(connIndex, m_buffer->data(), m_buffer->length());
}

void ScriptMessageHandler::raiseEvent(const char* name, uint32_t connIndex, const char* data, uint32_t length,
                                      const uint32_t* numbers) {
    // Events raised without a handler are dropped, not kept for one registered later.
    if (!m_handler) return;
    LuaStackGuard guard;  // null: the installed engine is not the Lua engine
    if (!guard) return;
    engine::LuaStack* stack = guard.stack();
    if (!data || length == 0) {
        data = kNoBody;
        length = 0;
    }
    // Connection indexes and header words are unsigned 32-bit: pushed as
    // numbers, never through a signed integer (2^31 and above stay positive).
    lua_State* L = stack->getLuaState();
    stack->pushString(name);
    lua_pushnumber(L, static_cast<lua_Number>(connIndex));
    stack->pushString(data, length == 0 ? 1 : static_cast<int>(length));
    stack->pushInt(static_cast<int>(length));
    for (int i = 0; i < m_numberCount; ++i) lua_pushnumber(L, numbers ? numbers[i] : 0);
    // The count must match the pushes above: four fixed arguments plus the numbers, so 5 for
    // format T and 7 for format G.
    stack->executeFunctionByHandler(m_handler, 4 + m_numberCount);
}

void ScriptMessageHandler::onConnectSuccess(uint32_t connIndex) {
    raiseEvent("connect_success", connIndex, nullptr, 0, kZeros);
}

void ScriptMessageHandler::onConnectFail(uint32_t connIndex) { raiseEvent("connect_fail", connIndex, nullptr, 0, kZeros); }

void ScriptMessageHandler::onConnectBroken(uint32_t connIndex) {
    raiseEvent("connect_broken", connIndex, nullptr, 0, kZeros);
}

void ScriptMessageHandler::onException(const char* text) {
    // This event and "download" belong to no connection and pass index 0, which can also be a real
    // connection, so scripts must go by the event name.
    raiseEvent("exception", 0, text, text ? static_cast<uint32_t>(std::strlen(text)) : 0, kZeros);
}

void ScriptMessageHandler::onDownloaded(const net::stDownloadUrl& record) {
    raiseEvent("download", 0, record.url.c_str(), static_cast<uint32_t>(record.url.size()), kZeros);
}

void ScriptMessageHandler::shutdownForExit() {
    // Set before the release, so that no later connect can create the manager again.
    m_exited = true;
    releaseNetwork();
    unregisterScriptHandler();
}

// Final as well: ensureNetwork creates the buffer only together with the manager, so afterwards
// sendBuilt returns false.
void ScriptMessageHandler::releaseBuffer() { m_buffer.reset(); }
