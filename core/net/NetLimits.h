#pragma once
// Sizes and codes shared by the network client: the rings, the buffers, the
// records that travel through the two queues and the limits they imply.
//
// Every ring is sized from the limit it has to carry, so a message within
// the limit is always accepted by an empty ring and one beyond it is refused
// whole (and logged); nothing is ever cut.
#include <cstdint>

namespace net {

// Ring geometry (CCircleQueue): a control area in front of the records and a
// length word in front of every record.
constexpr uint32_t kRingControlArea = 64;
constexpr uint32_t kRingLengthWord = 4;

// Send record: uint32 connection index, then the message.
constexpr uint32_t kSendPrefixSize = 4;
// Each connection's receive buffer for bytes not framed yet, and the room in
// front of it for the record prefix of its first message.
constexpr uint32_t kRecvBufferSize = 524288;
constexpr uint32_t kRecvPrefixSize = 8;  // int32 code + uint32 connection index

// The largest message a script may send (131000 bytes) and the largest
// received message the client delivers (524212 bytes).
constexpr uint32_t kMaxSendMessage = 131000;
constexpr uint32_t kMaxRecvMessage = 524212;

// Largest record data an empty ring of `size` bytes accepts at offset 0.
constexpr uint32_t ringLargestRecord(uint32_t size) {
    return size > kRingControlArea + kRingLengthWord ? size - kRingControlArea - kRingLengthWord : 0;
}
// Largest record data an empty ring of `size` bytes accepts wherever its
// offsets stand. An empty ring's offsets may rest anywhere: a record goes
// either between them and the end, or behind a wrap marker between offset 0
// and them, so it always fits when the record area holds it twice.
constexpr uint32_t ringAlwaysFits(uint32_t size) {
    return size > kRingControlArea + 2 * kRingLengthWord ? (size - kRingControlArea) / 2 - kRingLengthWord : 0;
}

// The send queue (main thread -> socket thread) and the receive queue
// (socket thread -> main thread), sized so that their largest records fit an
// empty ring always, not only when its offsets happen to be at 0.
constexpr uint32_t kSendRingSize = 262144;
constexpr uint32_t kRecvRingSize = 1048576;
constexpr int kSendQueueType = 3;  // CMessageQueue type of the send queue
constexpr int kRecvQueueType = 2;  // CMessageQueue type of the receive queue

// A handler's serialisation buffer and the socket manager's send staging buffer.
constexpr uint32_t kSerializeBufferSize = 131072;
constexpr uint32_t kSendStagingSize = 131072;

static_assert(kMaxSendMessage + kSendPrefixSize <= ringAlwaysFits(kSendRingSize), "send ring too small");
static_assert(kMaxRecvMessage + kRecvPrefixSize <= ringAlwaysFits(kRecvRingSize), "receive ring too small");
static_assert(kMaxSendMessage + kSendPrefixSize <= kSendStagingSize, "staging buffer too small");
static_assert(kMaxRecvMessage <= kRecvBufferSize, "receive buffer too small");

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
