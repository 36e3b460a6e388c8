#pragma once
// One connection's receive buffer and the step that cuts its bytes into
// messages and posts them to the receive queue as receive records (code 0,
// connection index, message; NetRecord.h).
//
// The buffer has room for the record prefix in front of it, so a message is
// posted straight from where it was received, without copying it first.
//
// Use (socket thread only; the buffer belongs to it):
//   if (framer.wantsRead()) { n = recv(fd, framer.writePtr(), framer.writeSpace()); framer.commit(n); }
//   switch (framer.frame(connIndex, rule, recvQueue)) ...
//
// frame() results:
// - kDone: every complete message was posted; the bytes of an unfinished
//   message stay at the start of the buffer for later reads.
// - kBlocked: the receive queue had no room. Nothing is lost: the unposted
//   bytes stay in the buffer, wantsRead() is false, and the next frame()
//   (on a later pass, with or without new bytes) posts them. TCP flow control
//   slows the server meanwhile.
// - kBroken: the stream cannot be resynchronised (an impossible header, a
//   message longer than the limit, or one the queue refuses even when empty).
//   The caller closes the connection and reports it broken; the buffer is
//   emptied.
#include <cstdint>
#include <memory>

#include "core/net/NetLimits.h"

class CMessageQueue;

namespace net {

class IFrameRule;

class StreamFramer {
public:
    enum Result { kDone = 0, kBlocked = 1, kBroken = 2 };

    // `capacity` bytes of receive buffer; messages longer than `limit` (the
    // largest message the receive ring carries; at most the capacity) are a
    // framing error.
    explicit StreamFramer(uint32_t capacity = kRecvBufferSize, uint32_t limit = kMaxRecvMessage);
    ~StreamFramer();

    bool valid() const { return m_storage != nullptr; }
    uint32_t capacity() const { return m_capacity; }
    uint32_t limit() const { return m_limit; }

    // Where the next read goes and how much it may write.
    char* writePtr() { return m_data + m_used; }
    uint32_t writeSpace() const { return m_capacity - m_used; }
    void commit(uint32_t bytes);
    // False while blocked by a full queue or with no free space: a read of 0
    // bytes would look like the peer closing.
    bool wantsRead() const { return !m_blocked && writeSpace() > 0; }
    bool blocked() const { return m_blocked; }
    uint32_t pending() const { return m_used; }  // bytes not posted yet
    void clear();

    // Cuts and posts. Without a rule the bytes present form one message.
    Result frame(uint32_t connIndex, IFrameRule* rule, CMessageQueue& queue, int type = kRecvQueueType);

    StreamFramer(const StreamFramer&) = delete;
    StreamFramer& operator=(const StreamFramer&) = delete;

private:
    std::unique_ptr<char[]> m_storage;  // prefix room + capacity
    char* m_data = nullptr;             // m_storage + kRecvPrefixSize
    uint32_t m_capacity = 0;
    uint32_t m_limit = 0;
    uint32_t m_used = 0;
    bool m_blocked = false;
};

}  // namespace net
