#pragma once
// The buffer in which a message handler builds one outgoing message (one per
// handler, 131072 bytes). Used on the main thread only.
//
// maxMessage() is the one real size limit of an outgoing message: the
// buffer's capacity, bounded by the largest message the send ring can carry
// (kMaxSendMessage). Encoders refuse longer messages instead of cutting them.
#include <cstdint>
#include <memory>

#include "core/net/NetLimits.h"

namespace net {

class SerializeBuffer {
public:
    explicit SerializeBuffer(uint32_t capacity = kSerializeBufferSize);

    char* data() { return m_data.get(); }
    const char* data() const { return m_data.get(); }
    uint32_t capacity() const { return m_capacity; }
    uint32_t maxMessage() const { return m_capacity < kMaxSendMessage ? m_capacity : kMaxSendMessage; }
    // Length of the message last built (0 after a refusal).
    uint32_t length() const { return m_length; }
    void setLength(uint32_t length) { m_length = length <= m_capacity ? length : m_capacity; }

    SerializeBuffer(const SerializeBuffer&) = delete;
    SerializeBuffer& operator=(const SerializeBuffer&) = delete;

private:
    std::unique_ptr<char[]> m_data;
    uint32_t m_capacity;
    uint32_t m_length = 0;
};

}  // namespace net
