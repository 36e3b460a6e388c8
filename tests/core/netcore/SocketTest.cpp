// The socket wrapper and the client connection against listeners started
// here on loopback (a free port each time).
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "core/net/BSDSocket.h"
#include "core/net/ClientSocket.h"

namespace {

// A listening socket on a free port of the given family's wildcard address.
struct Listener {
    BSDSocket sock;
    uint16_t port = 0;
    bool start(int family) {
        if (!sock.Create(family, SOCK_STREAM, 0) || !sock.Bind(0) || !sock.Listen(8)) return false;
        port = sock.LocalPort();
        return port != 0;
    }
};

// A port with nothing listening on it.
uint16_t deadPort() {
    Listener l;
    EXPECT_TRUE(l.start(AF_INET));
    const uint16_t port = l.port;
    l.sock.Close();
    return port;
}

std::string recvExactly(BSDSocket& s, size_t n) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
        int r = s.Recv(buf, uint32_t(std::min(sizeof buf, n - out.size())), 0);
        if (r <= 0) break;
        out.append(buf, size_t(r));
    }
    return out;
}

TEST(SocketTest, AClientConnectsToALoopbackListenerAndBytesGoBothWays) {
    Listener l;
    ASSERT_TRUE(l.start(AF_INET));
    net::ClientSocket client("127.0.0.1", l.port);
    EXPECT_EQ(client.type(), 1);
    EXPECT_FALSE(client.connected());
    ASSERT_TRUE(client.open());
    EXPECT_TRUE(client.IsOpen());
    EXPECT_TRUE(client.IsIPv4());
    EXPECT_EQ(client.AddressLength(), 16u);
    EXPECT_EQ(client.host(), "127.0.0.1");
    EXPECT_EQ(client.port(), l.port);

    BSDSocket server;
    char peer[64];
    ASSERT_TRUE(l.sock.Accept(server, peer, sizeof peer));
    EXPECT_STREQ(peer, "127.0.0.1");

    // A message with embedded zeros, large enough to take several sends.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i % 253);
    std::string echoed;
    // The peer reads while we send: a single thread would fill both buffers.
    std::thread reader([&] { echoed = recvExactly(server, big.size()); });
    uint32_t written = 0;
    EXPECT_EQ(client.Send(big.data(), uint32_t(big.size()), 0, written), int(big.size()));
    reader.join();
    EXPECT_EQ(written, big.size());
    EXPECT_TRUE(echoed == big);

    ASSERT_EQ(server.Send("pong\0!", 6, 0), 6);
    EXPECT_EQ(recvExactly(client, 6), std::string("pong\0!", 6));
    server.Close();
    char c;
    EXPECT_EQ(client.Recv(&c, 1, 0), 0);  // end of stream
}

TEST(SocketTest, CloseReleasesTheDescriptorOnce) {
    BSDSocket s;
    EXPECT_FALSE(s.Close());  // nothing open
    ASSERT_TRUE(s.Create(AF_INET, SOCK_STREAM, 0));
    const int fd = s.GetSocket();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(s.GetSocket(), -1);
    // Someone else gets the number; a second Close must not take it away.
    BSDSocket other;
    ASSERT_TRUE(other.Create(AF_INET, SOCK_STREAM, 0));
    EXPECT_FALSE(s.Close());
    EXPECT_TRUE(other.SetNoBlock(true));  // still a valid descriptor
    EXPECT_FALSE(s.SetNoBlock(true));     // fcntl on -1 fails and says so
    EXPECT_EQ(s.Send("x", 1, 0), -1);
    char c;
    EXPECT_EQ(s.Recv(&c, 1, 0), -1);
}

TEST(SocketTest, NothingListeningMeansOpenFailsAndNoSocketStaysOpen) {
    net::ClientSocket client;
    EXPECT_FALSE(client.open(SOCK_STREAM, "127.0.0.1", deadPort()));
    EXPECT_FALSE(client.IsOpen());
    EXPECT_FALSE(client.open(SOCK_STREAM, "", 80));  // no host
    EXPECT_FALSE(client.open(SOCK_STREAM, nullptr, 80));
}

TEST(SocketTest, SendingToAClosedPeerFailsWithoutASignal) {
    Listener l;
    ASSERT_TRUE(l.start(AF_INET));
    net::ClientSocket client("127.0.0.1", l.port);
    ASSERT_TRUE(client.open());
    {
        BSDSocket server;
        ASSERT_TRUE(l.sock.Accept(server));
    }  // the peer closes
    // The first sends may still be accepted by the kernel; then the reset
    // arrives and a send fails. SIGPIPE would end this process.
    std::string chunk(65536, 'p');
    int result = 0;
    for (int i = 0; i < 200 && result >= 0; ++i) result = client.Send(chunk.data(), uint32_t(chunk.size()), 0);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(client.LastError() == EPIPE || client.LastError() == ECONNRESET) << client.LastError();
}

TEST(SocketTest, ShutdownFromAnotherThreadEndsABlockedRecv) {
    Listener l;
    ASSERT_TRUE(l.start(AF_INET));
    net::ClientSocket client("127.0.0.1", l.port);
    ASSERT_TRUE(client.open());
    BSDSocket server;
    ASSERT_TRUE(l.sock.Accept(server));
    int got = 99;
    std::thread t([&] {
        char c;
        got = client.Recv(&c, 1, 0);
    });
    // Whether the reader is already blocked or not, shutdown makes it return.
    EXPECT_TRUE(client.Shutdown());
    t.join();
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(client.IsOpen());  // the number is released by Close only
}

TEST(SocketTest, AnswersAreTriedInOrderUntilOneConnects) {
    // Only IPv4 listens; the first answer (::1, as a resolver with broken
    // IPv6 would list it) is refused, the second connects.
    Listener l;
    ASSERT_TRUE(l.start(AF_INET));
    sockaddr_in6 v6;
    std::memset(&v6, 0, sizeof v6);
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    sockaddr_in v4;
    std::memset(&v4, 0, sizeof v4);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addrinfo second;
    std::memset(&second, 0, sizeof second);
    second.ai_family = AF_INET;
    second.ai_addr = reinterpret_cast<sockaddr*>(&v4);
    second.ai_addrlen = sizeof v4;
    addrinfo first = second;
    first.ai_family = AF_INET6;
    first.ai_addr = reinterpret_cast<sockaddr*>(&v6);
    first.ai_addrlen = sizeof v6;
    first.ai_next = &second;
    net::ClientSocket client;
    ASSERT_TRUE(client.connectAny(SOCK_STREAM, &first, l.port));
    EXPECT_TRUE(client.IsIPv4());
    EXPECT_EQ(client.AddressLength(), 16u);
    BSDSocket server;
    EXPECT_TRUE(l.sock.Accept(server));
    // Nothing answering at all: no socket stays open.
    second.ai_next = nullptr;
    EXPECT_FALSE(client.connectAny(SOCK_STREAM, &first, deadPort()));
    EXPECT_FALSE(client.IsOpen());
    // The name route: "localhost" reaches the IPv4 listener whatever it lists first.
    ASSERT_TRUE(client.open(SOCK_STREAM, "localhost", l.port));
    EXPECT_TRUE(l.sock.Accept(server));
}

TEST(SocketTest, AnIPv6HostUsesTheLongAddress) {
    Listener l;
    if (!l.start(AF_INET6)) GTEST_SKIP() << "no IPv6 on this host";
    EXPECT_FALSE(l.sock.IsIPv4());
    BSDSocket s;
    ASSERT_TRUE(s.CreateEx("::1", SOCK_STREAM, 0));
    EXPECT_FALSE(s.IsIPv4());
    EXPECT_EQ(s.AddressLength(), 28u);
    ASSERT_TRUE(s.Connect("::1", l.port));
    BSDSocket server;
    char peer[64];
    ASSERT_TRUE(l.sock.Accept(server, peer, sizeof peer));
    EXPECT_STREQ(peer, "::1");
    net::ClientSocket client("::1", l.port);
    ASSERT_TRUE(client.open());
    EXPECT_EQ(client.AddressLength(), 28u);
}

TEST(SocketTest, DnsParseWritesDottedIPv4WithinItsCapacity) {
    char out[32];
    ASSERT_TRUE(BSDSocket::DnsParse("localhost", out, sizeof out));
    EXPECT_STREQ(out, "127.0.0.1");
    ASSERT_TRUE(BSDSocket::DnsParse("10.1.2.3", out, sizeof out));
    EXPECT_STREQ(out, "10.1.2.3");
    char tiny[6];
    std::memset(tiny, '#', sizeof tiny);
    EXPECT_FALSE(BSDSocket::DnsParse("10.1.2.3", tiny, sizeof tiny));  // would not fit
    EXPECT_EQ(tiny[5], '\0');
    EXPECT_FALSE(BSDSocket::DnsParse("", out, sizeof out));
    EXPECT_FALSE(BSDSocket::DnsParse(nullptr, out, sizeof out));
    EXPECT_EQ(BSDSocket::Init(), 0);
    EXPECT_EQ(BSDSocket::Clean(), 0);
}

}  // namespace
