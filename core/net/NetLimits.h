#pragma once
// Sizes and codes shared by the network client: the rings, the buffers, the
// records that travel through the two queues and the limits they imply.
//
// Every limit is derived from the ring that has to carry the message, so a
// message is either accepted whole or refused; nothing is ever cut.
#include <cstdint>

namespace net {

// Ring geometry (CCircleQueue): a control area in front of the records and a
// length word in front of every record.
constexpr uint32_t kRingControlArea = 64;
constexpr uint32_t kRingLengthWord = 4;

// The send queue (main thread -> socket thread) and the receive queue
// (socket thread -> main thread).
constexpr uint32_t kSendRingSize = 131072;
constexpr uint32_t kRecvRingSize = 524288;
constexpr int kSendQueueType = 3;  // CMessageQueue type of the send queue
constexpr int kRecvQueueType = 2;  // CMessageQueue type of the receive queue

// A handler's serialisation buffer and the socket manager's send staging buffer.
constexpr uint32_t kSerializeBufferSize = 131072;
constexpr uint32_t kSendStagingSize = 131072;

// Each connection's receive buffer for bytes not framed yet, and the room in
// front of it for the record prefix of its first message.
constexpr uint32_t kRecvBufferSize = 524288;
constexpr uint32_t kRecvPrefixSize = 8;  // int32 code + uint32 connection index

// Send record: uint32 connection index, then the message.
constexpr uint32_t kSendPrefixSize = 4;

// Largest record data an empty ring of `size` bytes accepts at offset 0.
constexpr uint32_t ringLargestRecord(uint32_t size) {
    return size > kRingControlArea + kRingLengthWord ? size - kRingControlArea - kRingLengthWord : 0;
}

// The largest message the send ring carries (131000 bytes) and the largest
// received message the receive ring carries (524212 bytes). Both are what the
// ring holds when its offsets are at 0; a record larger than half the ring may
// still be refused for other offsets (the sender then reports false, the
// receiver treats a refusal on an empty ring as a broken stream).
constexpr uint32_t kMaxSendMessage = ringLargestRecord(kSendRingSize) - kSendPrefixSize;
constexpr uint32_t kMaxRecvMessage = ringLargestRecord(kRecvRingSize) - kRecvPrefixSize;

// Receive-record codes.
constexpr int32_t kRecvMessage = 0;             // a received message follows
constexpr int32_t kRecvConnected = -99000;      // the connection was established
constexpr int32_t kRecvConnectFailed = -99001;  // the attempt failed, no more retries
constexpr int32_t kRecvBroken = -99002;         // the connection broke

// Format G bodies flagged compressed inflate into at most this many bytes.
constexpr uint32_t kInflateCapacity = 262144;

// A frame rule's answer for a header that can never start a valid message.
constexpr uint64_t kFrameCorrupt = UINT64_MAX;

}  // namespace net
