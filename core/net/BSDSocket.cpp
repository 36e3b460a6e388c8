/*
 * Takes one POSIX socket through its life: opening, connecting within a time bound or listening
 * and accepting, moving bytes, closing. A client goes through CreateEx and Connect, a server
 * through Create, Bind, Listen and Accept. Create and Accept store the descriptor in m_sock, where
 * -1 means closed, and the calls that work on it read it through GetSocket and give up when it is
 * negative. The family recorded by takeFamily links the steps, because Connect picks an address by
 * it and Bind picks its wildcard by the flag derived from it.
 */
#include "core/net/BSDSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/base/CCLog.h"

namespace {
// Lookups cannot be bounded portably; a slow one is at least reported.
const long kSlowLookupMs = 3000;

// Uses the steady clock, so setting the system time can neither stretch nor cut short a measured
// wait.
long msSince(std::chrono::steady_clock::time_point start) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count());
}
}  // namespace

BSDSocket::BSDSocket() = default;

BSDSocket::~BSDSocket() { Close(); }

// A family other than IPv4 or IPv6 is recorded but leaves the IPv4 flag at its former value.
void BSDSocket::takeFamily(int family) {
    m_family = family;
    if (family == AF_INET) m_isIPv4 = true;
    else if (family == AF_INET6) m_isIPv4 = false;
}

bool BSDSocket::Create(int family, int type, int protocol) {
    // Releases a descriptor still held from earlier use; storing the new one over it would leak
    // it.
    Close();
    int fd = ::socket(family, type, protocol);
    if (fd < 0) {
        m_lastError = errno;
        return false;
    }
    m_sock.store(fd, std::memory_order_relaxed);
    takeFamily(family);
    return true;
}

// The caller owns the returned list and must release it with freeaddrinfo. With no service given,
// the addresses carry port 0, so Connect has to fill the port in.
addrinfo* BSDSocket::resolve(const char* host) {
    if (!host || !*host) return nullptr;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const auto start = std::chrono::steady_clock::now();
    int rc = ::getaddrinfo(host, nullptr, &hints, &result);
    const long took = msSince(start);
    if (took > kSlowLookupMs) engine::log("dns lookup of [%s] took %ld ms", host, took);
    if (rc != 0) return nullptr;
    return result;
}

bool BSDSocket::CreateEx(const char* host, int type, int protocol) {
    addrinfo* result = resolve(host);
    if (!result) return false;
    // Copied out first because the list is freed before Create runs. Only the family is kept, so
    // Connect resolves the host again.
    const int family = result->ai_family;
    ::freeaddrinfo(result);
    if (family == AF_UNSPEC) return false;
    return Create(family, type, protocol);
}

socklen_t BSDSocket::AddressLength() const {
    return m_isIPv4 ? socklen_t(sizeof(sockaddr_in)) : socklen_t(sizeof(sockaddr_in6));
}

bool BSDSocket::Connect(const char* host, uint16_t port) {
    if (!IsOpen()) return false;
    addrinfo* result = resolve(host);
    if (!result) return false;
    // The socket was made for one family: connect to an address of that
    // family even when the answers come in another order this time.
    const addrinfo* pick = nullptr;
    for (const addrinfo* ai = result; ai; ai = ai->ai_next) {
        // An IPv4 socket given the answers IPv6, IPv4 skips the first and takes the second. If
        // none matches, pick stays null and the connect fails without a system call.
        if (m_family == 0 || ai->ai_family == m_family) {
            pick = ai;
            break;
        }
    }
    bool ok = false;
    if (pick) {
        sockaddr_storage address;
        std::memset(&address, 0, sizeof address);
        // Works on a copy large enough for either family, so the port can be written without
        // touching the resolver's list; the length check keeps the copy inside the structure.
        std::memcpy(&address, pick->ai_addr, pick->ai_addrlen < sizeof address ? pick->ai_addrlen : sizeof address);
        // Must come before AddressLength below, which chooses the length from the flag set here.
        takeFamily(pick->ai_family);
        if (pick->ai_family == AF_INET) reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
        else if (pick->ai_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
        ok = ConnectAddress(reinterpret_cast<sockaddr*>(&address),
                            pick->ai_family == AF_INET || pick->ai_family == AF_INET6 ? AddressLength()
                                                                                         : pick->ai_addrlen);
    }
    ::freeaddrinfo(result);
    return ok;
}

// Starts the connect in non-blocking mode, waits for it with poll, then restores the saved mode.
// On failure the descriptor stays open and the reason is in m_lastError.
bool BSDSocket::ConnectAddress(const sockaddr* address, socklen_t length) {
    const int fd = GetSocket();
    if (fd < 0 || !address) return false;
    // A non-blocking connect waited for with a bound: a host that drops
    // packets must not hold the socket thread for the system's time-out.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        m_lastError = errno;
        return false;
    }
    bool ok = false;
    int rc = ::connect(fd, address, length);
    if (rc == 0) {
        ok = true;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        // An interrupted connect goes on in the background, so it is waited for like one in
        // progress rather than called again.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            // Recomputed on each pass so that signals cannot extend the bound: with 10000 ms and
            // an interruption after 4000, the next poll waits about 6000.
            const long left = long(m_connectTimeoutMs) - msSince(start);
            if (left <= 0) {
                m_lastError = ETIMEDOUT;
                break;
            }
            pollfd p;
            p.fd = fd;
            p.events = POLLOUT;
            p.revents = 0;
            int n = ::poll(&p, 1, int(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_lastError = n == 0 ? ETIMEDOUT : errno;
                break;
            }
            int err = 0;
            socklen_t len = sizeof err;
            // Poll reports a socket writable after a failed connect as well, so only SO_ERROR
            // tells success (0) from, say, a refused connection.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
            if (err == 0) ok = true;
            else m_lastError = err;
            break;
        }
    } else {
        m_lastError = errno;
    }
    ::fcntl(fd, F_SETFL, flags);  // back to the mode it had (blocking)
    return ok;
}

bool BSDSocket::Bind(uint16_t port) {
    const int fd = GetSocket();
    if (fd < 0) return false;
    int on = 1;
    // Has to be set before bind to have an effect on it.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) {
        m_lastError = errno;
        return false;
    }
    int rc;
    if (m_isIPv4) {
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(port);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in6 a;
        std::memset(&a, 0, sizeof a);
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(port);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc < 0) m_lastError = errno;
    return rc == 0;
}

bool BSDSocket::Listen(int backlog) {
    const int fd = GetSocket();
    if (fd < 0) return false;
    if (::listen(fd, backlog) < 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

bool BSDSocket::Accept(BSDSocket& other, char* addressText, size_t capacity) {
    const int fd = GetSocket();
    if (fd < 0) return false;
    sockaddr_storage peer;
    socklen_t len = sizeof peer;
    int client;
    do {
        client = ::accept(fd, reinterpret_cast<sockaddr*>(&peer), &len);
    } while (client < 0 && errno == EINTR);
    if (client < 0) {
        m_lastError = errno;
        return false;
    }
    // Closed only once a client has been accepted, so a failed accept leaves the other object's
    // socket as it was.
    other.Close();
    other.m_sock.store(client, std::memory_order_relaxed);
    other.takeFamily(peer.ss_family);
    if (addressText && capacity > 0) {
        addressText[0] = '\0';
        if (peer.ss_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, addressText, socklen_t(capacity));
        else if (peer.ss_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, addressText,
                        socklen_t(capacity));
    }
    return true;
}

int BSDSocket::Send(const void* data, uint32_t length, int flags) {
    uint32_t written = 0;
    return Send(data, length, flags, written);
}

int BSDSocket::Send(const void* data, uint32_t length, int flags, uint32_t& written) {
    written = 0;
    const int fd = GetSocket();
    if (fd < 0 || (length > 0 && !data)) {
        m_lastError = EBADF;
        return -1;
    }
    const char* p = static_cast<const char*>(data);
    while (written < length) {
        // The system may take only part of the data: if 600 of 1000 bytes go out, the next pass
        // sends 400 from offset 600. MSG_NOSIGNAL turns a broken connection into an error return
        // instead of SIGPIPE.
        ssize_t n = ::send(fd, p + written, length - written, flags | MSG_NOSIGNAL);
        if (n > 0) {
            written += uint32_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        m_lastError = n == 0 ? EPIPE : errno;
        return -1;
    }
    return int(length);
}

int BSDSocket::Recv(void* buffer, uint32_t size, int flags) {
    const int fd = GetSocket();
    if (fd < 0) {
        m_lastError = EBADF;
        return -1;
    }
    ssize_t n;
    do {
        n = ::recv(fd, buffer, size, flags);
    } while (n < 0 && errno == EINTR);
    if (n < 0) m_lastError = errno;
    return int(n);
}

bool BSDSocket::Close() {
    // The exchange reads the descriptor and marks the object closed in one atomic step, so two
    // calls cannot both obtain the same number.
    const int fd = m_sock.exchange(-1, std::memory_order_relaxed);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Leaves m_sock and m_lastError alone, since another thread may be using the socket; the
// descriptor still has to be released by Close.
bool BSDSocket::Shutdown(int how) {
    const int fd = GetSocket();
    return fd >= 0 && ::shutdown(fd, how) == 0;
}

int BSDSocket::GetError() const { return errno; }

int BSDSocket::Select(int count, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, timeval* timeout) {
    return ::select(count, readSet, writeSet, exceptSet, timeout);
}

bool BSDSocket::SetNoBlock(bool on) {
    const int fd = GetSocket();
    if (fd < 0) return false;
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    // Changes one bit of the flags just read, keeping the other status flags.
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

bool BSDSocket::SetSendTimeout(int ms) {
    const int fd = GetSocket();
    if (fd < 0) return false;
    timeval tv;
    // Splits the time into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. Zero means
    // no time-out to the system.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

uint16_t BSDSocket::LocalPort() const {
    const int fd = GetSocket();
    if (fd < 0) return 0;
    sockaddr_storage a;
    socklen_t len = sizeof a;
    // Asks the system for the bound address, so the port it chose after Bind(0) is found too.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) < 0) return 0;
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
    return 0;
}

bool BSDSocket::DnsParse(const char* name, char* out, size_t capacity) {
    if (!name || !out || capacity == 0) return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;  // reentrant, IPv4 only: the text is dotted IPv4
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) return false;
    const unsigned char* b =
        reinterpret_cast<const unsigned char*>(&reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr);
    int n = std::snprintf(out, capacity, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    ::freeaddrinfo(result);
    return n > 0 && size_t(n) < capacity;
}
