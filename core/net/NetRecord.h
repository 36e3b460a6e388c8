#pragma once
// The records that travel through the network client's two queues.
//
// Send record (send queue, main thread -> socket thread):
//   u32 connection index (native order), then the complete message.
// Receive record (receive queue, socket thread -> main thread):
//   i32 code, u32 connection index (native order), then for code 0
//   (kRecvMessage) the complete message; the codes kRecvConnected,
//   kRecvConnectFailed and kRecvBroken carry no message.
//
// Fields are copied with memcpy: records start at arbitrary offsets.
#include <cstdint>

#include "core/net/NetLimits.h"

class CMessageQueue;

namespace net {

class NetRecord {
public:
    // Writes the receive-record prefix (8 bytes) at `at`.
    static void writeRecvPrefix(char* at, int32_t code, uint32_t connIndex);
    // Splits a receive record; false when it is shorter than its prefix.
    static bool readRecvRecord(const char* record, uint32_t length, int32_t& code, uint32_t& connIndex,
                               const char*& message, uint32_t& messageLength);
    // Posts a connection event (a record without message) to the receive
    // queue; the queue's result (0 posted).
    static int postEvent(CMessageQueue& queue, int32_t code, uint32_t connIndex,
                         int type = kRecvQueueType);

    // Builds a send record in `staging` (capacity bytes); its length, or 0
    // when it does not fit (computed in 64 bits).
    static uint32_t buildSendRecord(char* staging, uint32_t capacity, uint32_t connIndex,
                                    const char* message, uint32_t messageLength);
    // Splits a send record; false when it is shorter than its prefix.
    static bool readSendRecord(const char* record, uint32_t length, uint32_t& connIndex,
                               const char*& message, uint32_t& messageLength);
};

}  // namespace net
