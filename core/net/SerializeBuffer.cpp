/*
 * Allocates without throwing; on failure the capacity, and with it maxMessage, is 0.
 */
#include "core/net/SerializeBuffer.h"

#include <new>

namespace net {

// The capacity is derived from m_data, which must therefore stay declared first.
SerializeBuffer::SerializeBuffer(uint32_t capacity)
    : m_data(new (std::nothrow) char[capacity]), m_capacity(m_data ? capacity : 0) {}

}  // namespace net
