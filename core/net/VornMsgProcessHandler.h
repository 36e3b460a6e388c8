#pragma once
// The game's format-G message handler for scripts (module qvtr): several
// connections by index, with the current district and net group written
// into every outgoing header. Events (7 arguments): event name, connection
// index, data, length, message id, message type, extra word; the three
// numbers are 0 for connection events. Compressed bodies arrive inflated.
#include <cstddef>
#include <cstdint>

#include "core/base/Singleton.h"
#include "core/net/DecodedMsg.h"
#include "core/net/ScriptMessageHandler.h"

class VornMsgProcessHandler : public Base::Singleton<VornMsgProcessHandler>, public ScriptMessageHandler {
public:
    // `length` of the `available` bytes of data; false before the first
    // connect, for a length outside the data, an oversized message or a
    // full send queue.
    bool sendMessage(uint32_t connIndex, uint32_t msgId, uint32_t type, const char* data, size_t available,
                     int length);
    bool sendMessageToDefault(uint32_t msgId, uint32_t type, const char* data, size_t available, int length);
    void setCurDistrict(int district) { m_district = district; }
    void setNetGroup(int netGroup) { m_netGroup = netGroup; }
    int getNetGroup() const { return m_netGroup; }

    void process(uint32_t connIndex, const char* message, uint32_t length) override;

    void unInit() override;
    void onEngineExit() override;

private:
    friend class Base::Singleton<VornMsgProcessHandler>;
    VornMsgProcessHandler();

    int m_district = 0;
    int m_netGroup = 0;
    net::DecodedMsg m_decoded;  // keeps its inflate buffer between messages
};
