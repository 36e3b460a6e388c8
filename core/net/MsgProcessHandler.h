#pragma once
// The format-T message handler for scripts (module UIInterface): the user
// and session ids go into every outgoing header, and a log switch (on by
// default) controls its diagnostic lines. Events (5 arguments): event name,
// connection index, data, length, message id (0 for connection events).
// Outgoing bodies are never logged, only their id and length.
#include <cstddef>
#include <cstdint>

#include "core/base/Singleton.h"
#include "core/net/DecodedMsg.h"
#include "core/net/ScriptMessageHandler.h"

class MsgProcessHandler : public Base::Singleton<MsgProcessHandler>, public ScriptMessageHandler {
public:
    void setUserId(uint32_t userId) { m_userId = userId; }
    void setSessionId(uint32_t sessionId) { m_sessionId = sessionId; }
    void showNetworkLog(bool on) { m_logOn = on; }

    bool sendMessage(uint32_t connIndex, uint32_t msgId, const char* data, size_t available, int length);
    bool sendMessageToDefault(uint32_t msgId, const char* data, size_t available, int length);

    void process(uint32_t connIndex, const char* message, uint32_t length) override;
    // Format T streams are framed by their big-endian total length.
    bool parseBufferLen(uint32_t connIndex, const char* data, uint32_t available, uint64_t& total) override;

    void onEngineExit() override;

protected:
    bool logEnabled() const override { return m_logOn; }

private:
    friend class Base::Singleton<MsgProcessHandler>;
    MsgProcessHandler();

    uint32_t m_userId = 0;
    uint32_t m_sessionId = 0;
    bool m_logOn = true;
    net::DecodedMsg m_decoded;
};
