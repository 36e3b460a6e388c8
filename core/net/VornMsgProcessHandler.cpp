/*
 * Turns script sends into format-G messages and received messages into script "netmsg" events.
 * Outgoing data is checked, encoded into the base's serialize buffer and sent from there; incoming
 * messages are decoded into one reused member, then raised as an event.
 */
#include "core/net/VornMsgProcessHandler.h"

#include "core/net/MsgFormatG.h"
#include "core/net/SerializeBuffer.h"
#include "engine/base/CCLog.h"

VornMsgProcessHandler::VornMsgProcessHandler()
    : ScriptMessageHandler("VornMsgProcessHandler", "sources/net/VornMsgProcessHandler", 3) {}

bool VornMsgProcessHandler::sendMessage(uint32_t connIndex, uint32_t msgId, uint32_t type, const char* data,
                                        size_t available, int length) {
    net::SerializeBuffer* buffer = serializeBuffer();
    if (!buffer || !netManager()) return false;
    // Must precede the cast below: a negative int length, such as -1, would become a huge
    // uint64_t.
    if (!checkOutgoing("sendMessage", data, available, length)) return false;
    // An encoded size of 0 means failure, so nothing is sent.
    if (net::MsgFormatG::encode(*buffer, msgId, type, m_district, m_netGroup, data,
                                static_cast<uint64_t>(length)) == 0)
        return false;
    return sendBuilt(connIndex);
}

bool VornMsgProcessHandler::sendMessageToDefault(uint32_t msgId, uint32_t type, const char* data, size_t available,
                                                 int length) {
    return sendMessage(defaultConnIndex(), msgId, type, data, available, length);
}

void VornMsgProcessHandler::process(uint32_t connIndex, const char* message, uint32_t length) {
    if (length == 0) {
        engine::log("[c++][VornMsgProcessHandler][process]get message size error %d", 0);
        return;
    }
    if (!net::MsgFormatG::decode(message, length, m_decoded)) {
        engine::log("[c++][VornMsgProcessHandler][process] receive invalid data!");
        return;
    }
    // Scripts receive these in this order, after the data and its length.
    const uint32_t numbers[3] = {m_decoded.msgId, m_decoded.type, m_decoded.extra};
    raiseEvent("netmsg", connIndex, m_decoded.body, m_decoded.length, numbers);
}

void VornMsgProcessHandler::onEngineExit() { shutdownForExit(); }

// Unlike onEngineExit, this also releases the buffer, once the shutdown has run.
void VornMsgProcessHandler::unInit() {
    shutdownForExit();
    releaseBuffer();
}
