#pragma once
// A thin wrapper over one POSIX socket. Every call reports a result (a
// boolean or the system's count) and none throws or raises a signal: sends
// pass MSG_NOSIGNAL, calls interrupted by a signal are repeated.
//
// The IPv4 flag (true on construction) is set by host resolution (true for
// an IPv4 result, false for IPv6) and by Create from the family it is
// given; it selects the address length of Connect (16 or 28 bytes) and the
// wildcard family of Bind.
//
// Threads: one thread uses a socket at a time, except Shutdown(), which
// another thread may call to break a blocked Send or Recv (the descriptor
// is read atomically). Close() closes once: after it the descriptor is -1
// and a second Close() does nothing, so a descriptor number is never closed
// twice (another thread may own that number by then).
#include <sys/select.h>
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct addrinfo;

class BSDSocket {
public:
    BSDSocket();
    virtual ~BSDSocket();  // closes the descriptor if still open

    // Opens a socket; the IPv4 flag follows the family (AF_INET / AF_INET6).
    bool Create(int family, int type, int protocol);
    // Resolves `host` and opens a socket of the first result's family.
    bool CreateEx(const char* host, int type, int protocol);
    // Resolves `host`, takes the first result whose family matches this
    // socket's, and connects to it and `port` (bounded by the connect
    // time-out; the socket is left in blocking mode).
    bool Connect(const char* host, uint16_t port);
    // Connects to an address already resolved (bounded, blocking mode after).
    bool ConnectAddress(const struct sockaddr* address, socklen_t length);
    // SO_REUSEADDR, then binds the wildcard address of the flag's family.
    bool Bind(uint16_t port);
    bool Listen(int backlog);
    // Accepts into `other`; when `addressText` is given, writes the peer's
    // numeric address ("127.0.0.1", or IPv6 text) into it, within capacity.
    bool Accept(BSDSocket& other, char* addressText = nullptr, size_t capacity = 0);

    // Sends every byte: `length`, or -1 when a call failed or sent nothing
    // (would-block and a send time-out end it too). `written` tells how many
    // bytes went out before the failure: a partial message breaks a stream.
    int Send(const void* data, uint32_t length, int flags);
    int Send(const void* data, uint32_t length, int flags, uint32_t& written);
    // The system result: bytes read, 0 at end of stream, -1 on error.
    int Recv(void* buffer, uint32_t size, int flags);
    // Closes the descriptor (nothing at -1); true when one was closed.
    bool Close();
    // Stops traffic both ways without releasing the descriptor number.
    bool Shutdown(int how = SHUT_RDWR);
    // The calling thread's last system error number.
    int GetError() const;
    // The error number saved right after this socket's last failed call.
    int LastError() const { return m_lastError; }
    int Select(int count, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, struct timeval* timeout);
    // Sets or clears O_NONBLOCK; false when fcntl fails.
    bool SetNoBlock(bool on);
    // SO_SNDTIMEO, so that a peer that stops reading cannot hold a send forever.
    bool SetSendTimeout(int ms);
    // Bound of every connect (default 10000 ms).
    void SetConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

    // The first IPv4 address of `name` as "%u.%u.%u.%u" in out (capacity
    // bytes, at least 16 for any address); false if the lookup fails.
    static bool DnsParse(const char* name, char* out, size_t capacity);
    static int Init() { return 0; }
    static int Clean() { return 0; }

    int GetSocket() const { return m_sock.load(std::memory_order_relaxed); }
    bool IsOpen() const { return GetSocket() >= 0; }
    bool IsIPv4() const { return m_isIPv4; }
    // The address length Connect uses: 16 (IPv4) or 28 (IPv6).
    socklen_t AddressLength() const;
    // The local port after Bind (0 when unknown).
    uint16_t LocalPort() const;

    BSDSocket(const BSDSocket&) = delete;
    BSDSocket& operator=(const BSDSocket&) = delete;

protected:
    // getaddrinfo(host, no service, any family, stream); logs slow lookups.
    static struct addrinfo* resolve(const char* host);
    // Adopts the family of a resolved address.
    void takeFamily(int family);

    std::atomic<int> m_sock{-1};
    bool m_isIPv4 = true;
    int m_family = 0;  // AF_UNSPEC until created
    int m_connectTimeoutMs = 10000;
    int m_lastError = 0;
};
