/*
 * Packs HTTP results into flat records, passes them through a queue owned by the manager and
 * unpacks them again. postResult writes a record and PeekMessage checks and splits it, with
 * m_pending counting those in between. The request methods only run the set-up and log a line.
 * init runs on demand, so a caller need not call it first.
 */
#include "core/net/HttpManager.h"

#include <cstring>

#include "core/net/CMessageQueue.h"
#include "core/net/NetLimits.h"
#include "engine/base/CCLog.h"

namespace net {

HttpManager::HttpManager() : m_queue(new CMessageQueue()) {}

HttpManager::~HttpManager() = default;

void HttpManager::init(const std::vector<std::string>* headers) {
    if (headers) m_headers = *headers;
    // The headers are taken before this return, so a later call can still replace them. The queue
    // is installed once, because a second Install would free the buffer with its waiting records.
    if (m_initialised) return;
    m_queue->Install(kRecvQueueType, new char[kQueueSize], kQueueSize);
    m_resultBuffer.reset(new char[kResultBufferSize]);
    m_initialised = true;
}

int HttpManager::RequestHTTP(const char* url, const char* postData, uint32_t length, int tag) {
    (void)url, (void)postData, (void)length, (void)tag;
    init();
    engine::log("[c++][HttpManager] HTTP request not performed (POST)");
    return 0;
}

int HttpManager::RequestHTTP_GET(const char* url, int tag) {
    (void)url, (void)tag;
    init();
    engine::log("[c++][HttpManager] HTTP request not performed (GET)");
    return 0;
}

bool HttpManager::postResult(int32_t status, const std::string& text, const void* data, uint32_t length) {
    init();
    // The sum is 64-bit so a large length cannot wrap. Text "OK" with 3 data bytes makes 4 + 2 + 1
    // + 4 + 3 = 14.
    uint64_t total = 4 + text.size() + 1 + 4 + static_cast<uint64_t>(length);
    if (total > kResultBufferSize) return false;
    std::unique_ptr<char[]> record(new char[total]);
    char* p = record.get();
    std::memcpy(p, &status, 4);
    std::memcpy(p + 4, text.c_str(), text.size() + 1);
    std::memcpy(p + 4 + text.size() + 1, &length, 4);
    if (length) std::memcpy(p + 4 + text.size() + 1 + 4, data, length);
    if (m_queue->PostMessage(kRecvQueueType, p, static_cast<uint32_t>(total)) != 0) return false;
    ++m_pending;
    return true;
}

int HttpManager::PeekMessage(char* buffer, uint32_t capacity, HttpResult& result) {
    if (!m_initialised || m_pending <= 0) return -1;
    MsgPackage package;
    package.data = buffer;
    package.length = capacity;
    int rc = m_queue->PeekMessage(kRecvQueueType, package, 0, CMessageQueue::kPeekCopy | CMessageQueue::kPeekRemove);
    // The ring is empty although the count said otherwise, so the count starts again from zero.
    if (rc == 3) {
        m_pending = 0;
        return -1;
    }
    // A record too big for the buffer has left the ring as well, so it is counted off before rc 4
    // is handled.
    --m_pending;
    if (rc == 4) {
        engine::log("Error: PeekMessage(http) buffer_len:[%d] smaller than msg.length:[%d]",
                    static_cast<int>(capacity), static_cast<int>(package.length));
        return -1;
    }
    if (rc != 0) return -1;
    // Every field must lie inside the record.
    const uint32_t size = package.length;
    // The search for the text's end stops at the record's end, so stale bytes further on in the
    // buffer are not read as text.
    const char* end = size >= 4 ? static_cast<const char*>(std::memchr(buffer + 4, 0, size - 4)) : nullptr;
    uint32_t length = 0;
    uint64_t dataAt = end ? static_cast<uint64_t>(end - buffer) + 1 + 4 : 0;
    if (end && dataAt <= size) std::memcpy(&length, buffer + dataAt - 4, 4);
    // For the 14-byte "OK" record the terminator is at 6, the length word at 7 and the data at 11,
    // and 11 + 3 = 14 just fits.
    if (!end || dataAt > size || dataAt + length > size) {
        engine::log("[c++][HttpManager] malformed result record dropped, length:[%u]", size);
        return -1;
    }
    std::memcpy(&result.status, buffer, 4);
    result.text.assign(buffer + 4, static_cast<size_t>(end - (buffer + 4)));
    result.length = length;
    result.data = buffer + dataAt;
    return static_cast<int>(size);
}

}  // namespace net
