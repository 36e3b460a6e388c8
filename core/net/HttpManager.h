#pragma once
// net::HttpManager: the network manager's HTTP side. It keeps the request
// headers and a result queue of its own, but performs no request: the game
// talks HTTP through the download services, and nothing queues results
// here. The queue's reader is kept sound for the day something does.
//
// A result record is: int32 status, a zero-terminated text, uint32 data
// length, the data. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CCObject.h"

class CMessageQueue;

namespace net {

struct HttpResult {
    int32_t status = 0;
    std::string text;
    const char* data = nullptr;  // into the caller's buffer
    uint32_t length = 0;
};

class IHttpProtocolDelegate {
public:
    virtual ~IHttpProtocolDelegate() = default;
    virtual void onHttpResult(const HttpResult& result) = 0;
};

class HttpManager : public engine::CCObject {
public:
    static const uint32_t kQueueSize = 524288;
    static const uint32_t kResultBufferSize = 524288;

    HttpManager();
    ~HttpManager() override;

    // Stores the headers when given; the first call installs the result
    // queue and its buffer.
    void init(const std::vector<std::string>* headers = nullptr);
    // Accepted (0) and not performed: a line says so.
    int RequestHTTP(const char* url, const char* postData, uint32_t length, int tag);
    int RequestHTTP_GET(const char* url, int tag);

    // The oldest result, split into its fields (data points into buffer):
    // its record length, or -1 when none is waiting or the record was
    // dropped (larger than the buffer, or fields running past the record).
    int PeekMessage(char* buffer, uint32_t capacity, HttpResult& result);
    // Queues one result (the reader's counterpart; nothing in the client
    // produces results today).
    bool postResult(int32_t status, const std::string& text, const void* data, uint32_t length);

    int pendingCount() const { return m_pending; }
    const std::vector<std::string>& headers() const { return m_headers; }
    // The buffer results are copied into before delivery (after init).
    char* resultBuffer() { return m_resultBuffer.get(); }

private:
    std::vector<std::string> m_headers;
    std::unique_ptr<CMessageQueue> m_queue;
    std::unique_ptr<char[]> m_resultBuffer;
    bool m_initialised = false;
    int m_pending = 0;
};

}  // namespace net
