/*
 * Packs and splits the records of the two queues. The read functions copy no message bytes but
 * return a pointer into the record, so a caller must finish with the message before it removes the
 * record from the ring.
 */
#include "core/net/NetRecord.h"

#include <cstring>

#include "core/net/CMessageQueue.h"

namespace net {

void NetRecord::writeRecvPrefix(char* at, int32_t code, uint32_t connIndex) {
    std::memcpy(at, &code, 4);
    std::memcpy(at + 4, &connIndex, 4);
}

bool NetRecord::readRecvRecord(const char* record, uint32_t length, int32_t& code, uint32_t& connIndex,
                               const char*& message, uint32_t& messageLength) {
    // Exactly 8 bytes is a valid record with an empty message, as connection events have. Anything
    // shorter would make the subtraction below wrap around.
    if (!record || length < kRecvPrefixSize) return false;
    std::memcpy(&code, record, 4);
    std::memcpy(&connIndex, record + 4, 4);
    message = record + kRecvPrefixSize;
    messageLength = length - kRecvPrefixSize;
    return true;
}

int NetRecord::postEvent(CMessageQueue& queue, int32_t code, uint32_t connIndex, int type) {
    char record[kRecvPrefixSize];
    writeRecvPrefix(record, code, connIndex);
    return queue.PostMessage(type, record, kRecvPrefixSize);
}

uint32_t NetRecord::buildSendRecord(char* staging, uint32_t capacity, uint32_t connIndex,
                                    const char* message, uint32_t messageLength) {
    // In 32 bits a messageLength of 4294967295 plus 4 would wrap to 3 and pass the capacity test.
    // An empty message gives 4, so 0 always means refusal.
    const uint64_t total = uint64_t(kSendPrefixSize) + messageLength;
    if (!staging || total > capacity || (messageLength > 0 && !message)) return 0;
    std::memcpy(staging, &connIndex, 4);
    if (messageLength > 0) std::memcpy(staging + kSendPrefixSize, message, messageLength);
    return uint32_t(total);
}

bool NetRecord::readSendRecord(const char* record, uint32_t length, uint32_t& connIndex,
                               const char*& message, uint32_t& messageLength) {
    if (!record || length < kSendPrefixSize) return false;
    std::memcpy(&connIndex, record, 4);
    message = record + kSendPrefixSize;
    messageLength = length - kSendPrefixSize;
    return true;
}

}  // namespace net
