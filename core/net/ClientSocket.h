#pragma once
// A client connection of the network client: a BSDSocket with the host and
// port it connects to, its socket type (1, stream) and a connected flag that
// the connection manager keeps (set when it records a successful connect,
// cleared when it finds the descriptor invalid).
//
// open() resolves the host once and tries the answers in order: for each it
// creates a socket of that address's family and connects to that same
// address (its own length: 16 bytes IPv4, 28 bytes IPv6), bounded by the
// connect time-out. The first answer is still tried first, so a working
// set-up behaves as before; a broken IPv6 route falls through to IPv4. After
// a successful connect the socket is in blocking mode with a send time-out;
// the connection manager then makes it non-blocking and keeps its own send
// time-out per connection (SocketManager.h).
//
// Threads: host, port and type are set before the socket is shared and only
// read afterwards; the connected flag is atomic.
#include <atomic>
#include <cstdint>
#include <string>

#include "core/net/BSDSocket.h"

namespace net {

class ClientSocket : public BSDSocket {
public:
    static const int kSendTimeoutMs = 10000;

    ClientSocket();
    ClientSocket(const std::string& host, uint16_t port, int32_t type = SOCK_STREAM);

    // Opens and connects; on failure no socket stays open. Stores host and
    // port once the host resolved.
    bool open(int type, const char* host, uint16_t port);
    // open() with the stored type, host and port.
    bool open() { return open(m_type, m_host.c_str(), m_port); }
    // The connecting half of open(), for answers already looked up: tries
    // them in order (IPv4 and IPv6 ones) until one connects.
    bool connectAny(int type, const struct addrinfo* answers, uint16_t port);

    const std::string& host() const { return m_host; }
    uint16_t port() const { return m_port; }
    int32_t type() const { return m_type; }
    bool connected() const { return m_connected.load(std::memory_order_acquire); }
    void setConnected(bool on) { m_connected.store(on, std::memory_order_release); }

private:
    std::string m_host;
    uint16_t m_port = 0;
    int32_t m_type = SOCK_STREAM;
    std::atomic<bool> m_connected{false};
};

}  // namespace net
