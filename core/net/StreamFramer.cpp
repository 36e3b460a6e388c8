#include "core/net/StreamFramer.h"

#include <cinttypes>
#include <cstring>
#include <new>

#include "core/net/CMessageQueue.h"
#include "core/net/IFrameRule.h"
#include "core/net/NetRecord.h"
#include "engine/base/CCLog.h"

namespace net {

StreamFramer::StreamFramer(uint32_t capacity, uint32_t limit) {
    m_storage.reset(new (std::nothrow) char[size_t(capacity) + kRecvPrefixSize]);
    if (!m_storage) return;
    m_data = m_storage.get() + kRecvPrefixSize;
    m_capacity = capacity;
    m_limit = limit < capacity ? limit : capacity;
}

StreamFramer::~StreamFramer() = default;

void StreamFramer::commit(uint32_t bytes) {
    const uint32_t space = writeSpace();
    m_used += bytes < space ? bytes : space;
}

void StreamFramer::clear() {
    m_used = 0;
    m_blocked = false;
}

StreamFramer::Result StreamFramer::frame(uint32_t connIndex, IFrameRule* rule, CMessageQueue& queue,
                                         int type) {
    m_blocked = false;
    uint32_t p = 0;  // first unframed byte
    Result result = kDone;
    while (p < m_used) {
        const uint32_t n = m_used - p;
        uint64_t total = n;
        if (rule && !rule->parseBufferLen(connIndex, m_data + p, n, total)) break;  // wait for more
        if (total == kFrameCorrupt || total == 0) {
            engine::log("Fatal: parsed message header invalid connIndex:[%u]", connIndex);
            clear();
            return kBroken;
        }
        if (total > m_limit) {
            engine::log("Fatal: parsed body len bigger than limit: parsedLen:[%" PRIu64 "] limit:[%u]", total,
                        m_limit);
            clear();
            return kBroken;
        }
        if (total > n) break;  // completed by later reads
        // The 8 bytes in front of the message are either the prefix room or
        // the tail of a message already posted: free to overwrite.
        char* record = m_data + p - kRecvPrefixSize;
        NetRecord::writeRecvPrefix(record, kRecvMessage, connIndex);
        const uint32_t recordLength = uint32_t(total) + kRecvPrefixSize;
        int r = queue.PostMessage(type, record, recordLength);
        if (r == CCircleQueue::kNoRoom) {
            CCircleQueue* ring = queue.Queue(type);
            // The consumer may have emptied the ring since; an empty ring
            // that still refuses will refuse this record forever.
            if (ring && ring->empty()) {
                r = queue.PostMessage(type, record, recordLength);
                if (r == CCircleQueue::kNoRoom) {
                    engine::log("Fatal: message len:[%" PRIu64 "] never fits the receive queue connIndex:[%u]",
                                total, connIndex);
                    clear();
                    return kBroken;
                }
            }
        }
        if (r != CCircleQueue::kOk) {
            m_blocked = true;
            result = kBlocked;
            break;
        }
        p += uint32_t(total);
    }
    if (p > 0) {
        m_used -= p;
        if (m_used > 0) std::memmove(m_data, m_data + p, m_used);  // may overlap
    }
    return result;
}

}  // namespace net
