#pragma once
// The misbehaving HTTP peer (tests/servers/http/bad_http_server.py) as a
// child process on a free 127.0.0.1 port; the script's header lists every
// path it serves (HTTP/1.0 status lines, chunked bodies without a length,
// Content-Length larger or smaller than the body, a close after N bytes, a
// stall, ranged packs of any size, lower-case header names, a Range-ignoring
// pack, redirects, a per-key request counter). Bodies are patternBytes(n).
//
// Use:
//   vorn_test::BadHttpServer bad;
//   ASSERT_TRUE(bad.started());
//   std::string url = bad.url("/http10/2000");
// The server exits by itself after idleSeconds without a request, and the
// destructor kills and reaps it (bounded).
#include <cstdint>
#include <string>

#include "tests/servers/http/ChildProcess.h"

namespace vorn_test {

class BadHttpServer {
public:
    explicit BadHttpServer(int idleSeconds = 120);
    ~BadHttpServer();
    BadHttpServer(const BadHttpServer&) = delete;
    BadHttpServer& operator=(const BadHttpServer&) = delete;

    bool started() const { return m_port != 0; }
    uint16_t port() const { return m_port; }
    std::string url(const std::string& path) const;  // http://127.0.0.1:P<path>
    // Requests the server has answered so far for a path (as requested,
    // e.g. "/pack/2000"), asked of the server itself; -1 when it cannot say.
    int requestCount(const std::string& path) const;

    // The body the server sends for a size: byte i is 'a' + i % 26.
    static std::string patternBytes(int64_t n);

private:
    ChildProcess m_child;
    uint16_t m_port = 0;
};

}  // namespace vorn_test
