/*
 * Connects scripts to the network using format T. Outgoing bodies are checked, encoded into the
 * handler's shared buffer together with the stored user and session ids, and sent from there by
 * sendBuilt. Incoming messages are decoded into m_decoded and raised as "netmsg" events.
 */
#include "core/net/MsgProcessHandler.h"

#include "core/net/MsgFormatT.h"
#include "core/net/SerializeBuffer.h"
#include "engine/base/CCLog.h"

MsgProcessHandler::MsgProcessHandler()
    : ScriptMessageHandler("MsgProcessHandler", "sources/Tesk/Net/MsgProcessHandler", 1) {}

bool MsgProcessHandler::sendMessage(uint32_t connIndex, uint32_t msgId, const char* data, size_t available,
                                    int length) {
    net::SerializeBuffer* buffer = serializeBuffer();
    if (!buffer || !netManager()) return false;
    // Must stay ahead of encode, where the cast would turn a negative length into a huge unsigned
    // one.
    if (!checkOutgoing("sendMessage", data, available, length)) return false;
    // Zero can only mean a refusal, since even an empty body encodes to 16 bytes.
    if (net::MsgFormatT::encode(*buffer, msgId, m_userId, m_sessionId, data, static_cast<uint64_t>(length)) == 0)
        return false;
    // Bodies carry log-ins and tokens: only the id and the length are logged.
    if (m_logOn)
        engine::log("[c++][MsgProcessHandler] sendMessage:id=%d, msg=<%d bytes>", static_cast<int>(msgId), length);
    return sendBuilt(connIndex);
}

bool MsgProcessHandler::sendMessageToDefault(uint32_t msgId, const char* data, size_t available, int length) {
    return sendMessage(defaultConnIndex(), msgId, data, available, length);
}

void MsgProcessHandler::process(uint32_t connIndex, const char* message, uint32_t length) {
    // m_decoded is reused for each message, and its body points into this one, so the event's data
    // must not be kept by pointer after message is gone.
    if (!net::MsgFormatT::decode(message, length, m_decoded)) {
        if (m_logOn) engine::log("[c++][MsgProcessHandler][process] receive invalid data!");
        return;
    }
    if (m_logOn)
        engine::log("[c++][MsgProcessHandler][process] receive data: , len=%d, msgId=%d",
                    static_cast<int>(m_decoded.length), static_cast<int>(m_decoded.msgId));
    const uint32_t numbers[1] = {m_decoded.msgId};
    raiseEvent("netmsg", connIndex, m_decoded.body, m_decoded.length, numbers);
}

// Replaces the inherited format G rule, which would read the length word in the wrong byte order.
// It runs on the socket thread and so touches no member.
bool MsgProcessHandler::parseBufferLen(uint32_t, const char* data, uint32_t available, uint64_t& total) {
    return net::MsgFormatT::frame(data, available, total);
}

void MsgProcessHandler::onEngineExit() {
    shutdownForExit();
    releaseBuffer();
}
