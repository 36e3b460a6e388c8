/*
 * Turns a host name into a connected socket. open resolves the name and stores the target, then
 * connectAny walks the answers, with a fresh socket for each, until one connects. A failed attempt
 * is closed before the next, so failure leaves nothing open.
 */
#include "core/net/ClientSocket.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

namespace net {

ClientSocket::ClientSocket() = default;

ClientSocket::ClientSocket(const std::string& host, uint16_t port, int32_t type)
    : m_host(host), m_port(port), m_type(type) {}

bool ClientSocket::open(int type, const char* host, uint16_t port) {
    Close();
    addrinfo* result = resolve(host);
    if (!result) return false;
    // open() without arguments passes m_host's own characters; the pointer comparison avoids
    // assigning the string from itself.
    if (host != m_host.c_str()) m_host = host;
    m_port = port;
    m_type = type;
    const bool ok = connectAny(type, result, port);
    ::freeaddrinfo(result);
    return ok;
}

bool ClientSocket::connectAny(int type, const addrinfo* answers, uint16_t port) {
    Close();
    bool ok = false;
    for (const addrinfo* ai = answers; ai && !ok; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
        if (!Create(ai->ai_family, type, 0)) continue;
        sockaddr_storage address;
        std::memset(&address, 0, sizeof address);
        // The answers are const, so the port goes into a local copy, cut to the size of
        // sockaddr_storage.
        std::memcpy(&address, ai->ai_addr, ai->ai_addrlen < sizeof address ? ai->ai_addrlen : sizeof address);
        if (ai->ai_family == AF_INET) reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
        else reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
        ok = ConnectAddress(reinterpret_cast<sockaddr*>(&address), AddressLength());
        if (!ok) Close();
    }
    if (ok) SetSendTimeout(kSendTimeoutMs);
    return ok;
}

}  // namespace net
