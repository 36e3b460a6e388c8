// The test game server checked from the wire with plain sockets: byte
// layouts of both formats, write patterns, compression, control commands and
// the server's own life time.
#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/servers/GameServerProcess.h"
#include "tests/support/TestSupport.h"

using vorn_test::GameServerProcess;
using vorn_test::ServerMessage;
using vorn_test::ServerSend;

namespace {

// Bounds a single poll, not a whole read: readExactly can wait this long again for each piece that
// arrives.
const int kBoundMs = 10000;

// ---- byte helpers written from the layouts, independent of the server's code

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint32_t le16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8; }
uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}
// Writes the lowest byte first and drops whatever lies above the given width: putLe(m, 0x0102, 2)
// appends 02 01.
void putLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char(v >> (8 * i)));
}
void putBe32(std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(char(v >> (8 * i)));
}

// Builds a 24-byte little-endian header followed by the body. The offsets are length 0, district
// 4, mark 6, type 8, group 9, id 10, then three zero words at 12, 16 and 20. The length word
// counts the body only, so "ann" gives 3 in a message of 27 bytes.
std::string encodeG(uint16_t id, uint8_t type, const std::string& body, uint16_t district = 0, uint8_t group = 0) {
    std::string m;
    putLe(m, uint32_t(body.size()), 4);
    putLe(m, district, 2);
    putLe(m, 1, 2);
    putLe(m, type, 1);
    putLe(m, group, 1);
    putLe(m, id, 2);
    putLe(m, 0, 4);
    putLe(m, 0, 4);
    putLe(m, 0, 4);
    return m + body;
}

// The first word counts the 16 header bytes as well, unlike format G: a body of "tt" gives 18.
std::string encodeT(uint32_t id, const std::string& body, uint32_t user = 0, uint32_t session = 0) {
    std::string m;
    putBe32(m, uint32_t(16 + body.size()));
    putBe32(m, id);
    putBe32(m, user);
    putBe32(m, session);
    return m + body;
}

// The expected size is an upper limit. uncompress takes it as the room available and puts the real
// size in outLen, to which the result is cut. Data that is damaged or needs more room yields the
// marker text, so the caller's comparison fails instead of the test crashing.
std::string inflate(const std::string& in, size_t expected) {
    std::string out(expected, '\0');
    uLongf outLen = uLongf(expected);
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &outLen, reinterpret_cast<const Bytef*>(in.data()),
                   uLong(in.size())) != Z_OK)
        return "<inflate failed>";
    out.resize(outLen);
    return out;
}

// ---- a plain blocking client socket

class Client {
public:
    Client(const std::string& host, uint16_t port) {
        // Only an IPv6 literal contains a colon, so the address text alone picks the family.
        bool v6 = host.find(':') != std::string::npos;
        m_fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage ss{};
        socklen_t len;
        if (v6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(port);
            inet_pton(AF_INET6, host.c_str(), &a->sin6_addr);
            len = sizeof(sockaddr_in6);
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            a->sin_port = htons(port);
            inet_pton(AF_INET, host.c_str(), &a->sin_addr);
            len = sizeof(sockaddr_in);
        }
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
            // errno is saved before close, which may overwrite it. A failed connect leaves m_fd at
            // -1, so ok() is false and the tests can compare error() with ECONNREFUSED.
            m_error = errno;
            close(m_fd);
            m_fd = -1;
        } else {
            // Without this the kernel may hold back a small write until earlier data is
            // acknowledged, and messages written in pieces would be delayed or merged.
            int one = 1;
            setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
    }
    ~Client() {
        if (m_fd >= 0) close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    int error() const { return m_error; }
    int fd() const { return m_fd; }

    // send may take only part of the data, so the loop goes on from what was accepted.
    // MSG_NOSIGNAL turns a write to a closed connection into a false result, where SIGPIPE would
    // end the whole test program.
    bool write(const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }
    // One recv once readable: its size, 0 at end of stream, -errno on error, -1000 on time-out.
    long readOnce(std::string& into, size_t max = 1 << 20) {
        pollfd p{m_fd, POLLIN, 0};
        // A failing poll is reported as a time-out too.
        if (poll(&p, 1, kBoundMs) <= 0) return -1000;
        std::string buf(max, '\0');
        ssize_t n = recv(m_fd, &buf[0], max, 0);
        if (n < 0) return -errno;
        into.append(buf.data(), size_t(n));
        return long(n);
    }
    // Asks only for the bytes still missing, so the start of a following message stays in the
    // socket for the next call. End of stream, an error or a time-out gives a short string, which
    // callers notice by size or content.
    std::string readExactly(size_t n) {
        std::string out;
        while (out.size() < n)
            if (readOnce(out, n - out.size()) <= 0) break;
        return out;
    }
    void closeNow() {
        close(m_fd);
        // Keeps the destructor from closing the same number again, which by then may belong to
        // another descriptor.
        m_fd = -1;
    }

private:
    int m_fd = -1;
    int m_error = 0;
};

// googletest builds a new fixture for each test, so each one has its own server process and its
// connection ids start at 1.
class GameServerTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs against a server
    // that did not start.
    void SetUp() override { ASSERT_TRUE(server.started()) << server.lastReply(); }

    // Connects to one of the server's ports and returns the server's id for it.
    int accept(Client& c) {
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function returning int.
        EXPECT_TRUE(c.ok()) << std::strerror(c.error());
        return server.waitAccept();
    }

    GameServerProcess server;
};

// ---- format G and T byte layouts

struct GCase {
    const char* name;
    ServerSend send;
    uint32_t wireL;         // the length word on the wire
    // In the cases below the flag is 0 for a body sent as it is, 1 for a compressed one and 2 when
    // an extra word is set; 77 is given by hand.
    uint32_t flag, extra;
    std::string body;       // after inflating when flag is 1
};

ServerSend gSend(uint32_t id, uint32_t type, const std::string& body) {
    ServerSend s;
    s.id = id;
    s.type = type;
    s.body = body;
    return s;
}

// The cases run one after another on a single connection, and each message is read to its end. A
// message that is longer or shorter than its length word says would therefore shift the next
// header and fail there as well.
TEST_F(GameServerTest, SendsFormatGWithEveryHeaderFieldInPlace) {
    Client c(server.host(), server.portG());
    ASSERT_EQ(accept(c), 1);

    std::vector<GCase> cases;
    {
        // The explicit length keeps the zero byte; built from the bare literal, the string would
        // end after "hi".
        ServerSend s = gSend(0x1234, 7, std::string("hi\0there", 8));
        s.district = 0x0102;
        s.group = 9;
        cases.push_back({"plain with zero byte", s, 8, 0, 0, std::string("hi\0there", 8)});
    }
    cases.push_back({"empty body", gSend(5, 1, ""), 0, 0, 0, ""});
    const std::string large = GameServerProcess::patternBytes(131048);
    cases.push_back({"large body given as bytes", gSend(5, 1, large), 131048, 0, 0, large});
    // The id field has 16 bits and the type field 8, so 0x12345 must arrive as 0x2345 and 0x1ff as
    // 0xff.
    cases.push_back({"id and type cut to their widths", gSend(0x12345, 0x1ff, "x"), 1, 0, 0, "x"});
    {
        ServerSend s = gSend(6, 2, "");
        s.size = 5000;
        s.compress = true;
        cases.push_back({"compressed pattern", s, 0 /*compressed size*/, 1, 0, GameServerProcess::patternBytes(5000)});
    }
    {
        ServerSend s = gSend(7, 3, "abc");
        s.extra = 0xdeadbeef;
        cases.push_back({"extra word", s, 3, 2, 0xdeadbeef, "abc"});
    }
    {
        ServerSend s = gSend(8, 3, "abc");
        s.flag = 77;
        cases.push_back({"explicit flag", s, 3, 77, 0, "abc"});
    }

    for (const GCase& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(server.send(k.send)) << server.lastReply();
        std::string h = c.readExactly(24);
        ASSERT_EQ(h.size(), 24u);
        const uint32_t L = le32(h, 0);
        // The compressed size depends on zlib, so the table holds only a filler 0 for it and the
        // check is left out.
        if (k.flag != 1) {
            EXPECT_EQ(L, k.wireL);
        }
        EXPECT_EQ(le16(h, 4), k.send.district & 0xffff);
        EXPECT_EQ(le16(h, 6), 1u);  // header mark
        EXPECT_EQ(uint8_t(h[8]), k.send.type & 0xff);
        EXPECT_EQ(uint8_t(h[9]), k.send.group & 0xff);
        EXPECT_EQ(le16(h, 10), k.send.id & 0xffff);
        EXPECT_EQ(le32(h, 12), 0u);
        EXPECT_EQ(le32(h, 16), k.flag);
        EXPECT_EQ(le32(h, 20), k.extra);
        std::string body = c.readExactly(L);
        ASSERT_EQ(body.size(), L);
        // A length below the original size shows that the body really was compressed, and
        // inflating it must then give back the whole pattern.
        if (k.flag == 1) {
            EXPECT_LT(L, k.body.size());
            body = inflate(body, k.body.size());
        }
        EXPECT_EQ(body, k.body);
    }
}

TEST_F(GameServerTest, SendsFormatTBigEndianWithTotalLength) {
    Client c(server.host(), server.portT());
    ASSERT_EQ(accept(c), 1);
    ServerSend s;
    // Four different byte values in the id and in the user make a swapped byte order visible. The
    // total is 16 + 4 = 20.
    s.id = 0x01020304;
    s.user = 0x0a0b0c0d;
    s.session = 42;
    s.body = std::string("\0\1\2\3", 4);
    ASSERT_TRUE(server.send(s)) << server.lastReply();
    std::string m = c.readExactly(20);
    ASSERT_EQ(m.size(), 20u);
    EXPECT_EQ(be32(m, 0), 20u);
    EXPECT_EQ(be32(m, 4), 0x01020304u);
    EXPECT_EQ(be32(m, 8), 0x0a0b0c0du);
    EXPECT_EQ(be32(m, 12), 42u);
    EXPECT_EQ(m.substr(16), s.body);
}

TEST_F(GameServerTest, CountsUpIdsAndOverridesTheLengthWord) {
    Client c(server.host(), server.portG());
    ASSERT_EQ(accept(c), 1);
    ServerSend s = gSend(100, 1, "ab");
    s.count = 3;
    ASSERT_TRUE(server.send(s));
    std::string all = c.readExactly(3 * 26);
    ASSERT_EQ(all.size(), 78u);
    // Each message is 24 + 2 = 26 bytes, so the ids sit at offsets 10, 36 and 62 and must read
    // 100, 101 and 102.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(le16(all, size_t(26 * k + 10)), uint32_t(100 + k));

    // A length word that promises more than follows.
    s = gSend(9, 1, "0123456789");
    // Only the header claims 100 bytes; 10 follow. The read therefore asks for the real 24 + 10 =
    // 34, since trusting the length word would wait until the time-out.
    s.length = 100;
    ASSERT_TRUE(server.send(s));
    std::string m = c.readExactly(34);
    EXPECT_EQ(le32(m, 0), 100u);
    EXPECT_EQ(m.substr(24), "0123456789");
}

// ---- write patterns

TEST_F(GameServerTest, SplitModeWritesThreeThenTenThenTheRest) {
    Client c(server.host(), server.portG());
    ASSERT_EQ(accept(c), 1);
    ServerSend s = gSend(1, 1, std::string(40, 'z'));
    s.mode = ServerSend::Mode::Split;
    // The pause lets the client take each piece before the next is written. Without a gap, one
    // recv could return several pieces together and the list of read sizes would change.
    s.gapMs = 150;
    s.wait = false;  // read while the server is still writing
    ASSERT_TRUE(server.send(s)) << server.lastReply();
    std::string got;
    std::vector<long> reads;
    while (got.size() < 64) {
        long n = c.readOnce(got);
        ASSERT_GT(n, 0);
        reads.push_back(n);
    }
    // The message is 24 + 40 = 64 bytes, which leaves 64 - 3 - 10 = 51 for the last write.
    EXPECT_EQ(reads, (std::vector<long>{3, 10, 51}));
    EXPECT_EQ(got, encodeG(1, 1, std::string(40, 'z')));
    EXPECT_TRUE(server.flushed());
}

TEST_F(GameServerTest, TogetherModeDeliversTwoMessagesInOneRead) {
    Client c(server.host(), server.portG());
    ASSERT_EQ(accept(c), 1);
    ServerSend s = gSend(1, 2, "first");
    s.count = 2;
    s.mode = ServerSend::Mode::Together;
    ASSERT_TRUE(server.send(s));  // returns once the one write is in the kernel
    std::string got;
    // Each message is 24 + 5 = 29 bytes. A single recv has to return both, so readExactly would
    // not do here: it would hide a split.
    EXPECT_EQ(c.readOnce(got), 2 * 29);
    EXPECT_EQ(got, encodeG(1, 2, "first") + encodeG(2, 2, "first"));
}

TEST_F(GameServerTest, GarbageAndOverlongHeaders) {
    Client g(server.host(), server.portG());
    const int gc = accept(g);
    Client t(server.host(), server.portT());
    const int tc = accept(t);

    // With no size given, the G connection gets 24 bytes, as many as a G header has.
    ASSERT_TRUE(server.sendGarbage(gc));
    EXPECT_EQ(g.readExactly(24), std::string(24, '\xff'));
    ASSERT_TRUE(server.sendGarbage(tc, 5));
    EXPECT_EQ(t.readExactly(5), std::string(5, '\xff'));

    ASSERT_TRUE(server.sendOverlong(gc));
    std::string h = g.readExactly(24);
    // The G length word leaves out the header, so it holds 599976 for a total of 600000. The T
    // word below is already the total and is compared directly.
    EXPECT_EQ(le32(h, 0) + 24, 600000u);
    ASSERT_TRUE(server.sendOverlong(tc, 1u << 30));
    EXPECT_EQ(be32(t.readExactly(16), 0), 1u << 30);
}

// ---- what the server receives

TEST_F(GameServerTest, ReportsReceivedMessagesWhateverTheReadPattern) {
    // Ids are counted over both ports together: the G client gets 1 and the T client 2, which the
    // sorting by connection below relies on.
    Client g(server.host(), server.portG());
    ASSERT_EQ(accept(g), 1);
    Client t(server.host(), server.portT());
    ASSERT_EQ(accept(t), 2);

    const std::string big = GameServerProcess::patternBytes(100000);
    const std::string a = encodeG(0xbeef, 3, std::string("a\0b", 3), 0x0405, 6);
    const std::string b = encodeG(2, 4, "");
    ASSERT_TRUE(g.write(a + b));                  // two in one write
    const std::string cmsg = encodeG(3, 5, big);  // one in three writes
    // The first cut falls inside the 4-byte length word and the second, after 13 bytes, inside the
    // header, so the server has to keep partial headers between reads.
    ASSERT_TRUE(g.write(cmsg.substr(0, 3)));
    ASSERT_TRUE(g.write(cmsg.substr(3, 10)));
    ASSERT_TRUE(g.write(cmsg.substr(13)));
    ASSERT_TRUE(t.write(encodeT(0x11223344, "tt", 7, 8)));

    bool ok = false;
    std::vector<ServerMessage> got = server.received(4, 10, 0, &ok);
    ASSERT_TRUE(ok) << server.lastReply().substr(0, 200);
    ASSERT_EQ(got.size(), 4u);
    // The T connection's message can come before the G ones: order per connection.
    std::vector<ServerMessage> gs, ts;
    // Splits by connection while keeping the order of arrival within each one.
    for (auto& m : got) (m.conn == 1 ? gs : ts).push_back(m);
    ASSERT_EQ(gs.size(), 3u);
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(gs[0].format, 'g');
    EXPECT_EQ(gs[0].id, 0xbeefu);
    EXPECT_EQ(gs[0].type, 3u);
    EXPECT_EQ(gs[0].district, 0x0405u);
    EXPECT_EQ(gs[0].group, 6u);
    EXPECT_EQ(gs[0].mark, 1u);
    EXPECT_EQ(gs[0].length, 3u);
    EXPECT_EQ(gs[0].body, std::string("a\0b", 3));
    EXPECT_EQ(gs[1].id, 2u);
    EXPECT_EQ(gs[1].body, "");
    EXPECT_EQ(gs[2].id, 3u);
    EXPECT_EQ(gs[2].length, 100000u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 100000 bytes.
    EXPECT_TRUE(gs[2].body == big);
    EXPECT_EQ(ts[0].format, 't');
    // The T length includes the header, 16 + 2 = 18, while the G length of 3 above is the body
    // alone.
    EXPECT_EQ(ts[0].length, 18u);
    EXPECT_EQ(ts[0].id, 0x11223344u);
    EXPECT_EQ(ts[0].user, 7u);
    EXPECT_EQ(ts[0].session, 8u);
    EXPECT_EQ(ts[0].body, "tt");

    // Reported messages are forgotten; a wait that is not met is an error reply.
    EXPECT_EQ(server.receivedCount(0), 0);
    // The wait runs out after 0.2 seconds and gives -1; the ping then shows that the control
    // channel still answers.
    EXPECT_EQ(server.receivedCount(1, 0.2), -1);
    EXPECT_TRUE(server.command("ping"));
}

TEST_F(GameServerTest, EchoSendsTheReceivedBytesBack) {
    ASSERT_TRUE(server.setEcho(true));
    Client c(server.host(), server.portG());
    ASSERT_EQ(accept(c), 1);
    const std::string m = encodeG(77, 1, "ping");
    // Two messages in one write must come back byte for byte, headers included. Echoing does not
    // replace recording, so both are still counted as received.
    ASSERT_TRUE(c.write(m + m));
    EXPECT_EQ(c.readExactly(2 * m.size()), m + m);
    EXPECT_EQ(server.receivedCount(2), 2);
}

TEST_F(GameServerTest, StallStopsReadingUntilResumed) {
    Client c(server.host(), server.portG());
    ASSERT_EQ(accept(c), 1);
    ASSERT_TRUE(server.stall());
    // With its header a message takes 65560 bytes, so 2000 rounds stay near 131 MB.
    const std::string m = encodeG(1, 1, std::string(65536, 's'));
    // While the server is not reading, the socket buffers fill up. A blocking send would then hang
    // the test; a non-blocking one shows the full buffer as a partial write or EAGAIN.
    fcntl(c.fd(), F_SETFL, fcntl(c.fd(), F_GETFL) | O_NONBLOCK);
    int whole = 0;
    std::string rest;
    for (int i = 0; i < 2000 && rest.empty(); ++i) {  // bounded: about 130 MB at most
        ssize_t n = ::send(c.fd(), m.data(), m.size(), MSG_NOSIGNAL);
        if (n == ssize_t(m.size())) {
            ++whole;
        } else {
            ASSERT_TRUE(n > 0 || errno == EAGAIN) << std::strerror(errno);
            // After a partial write the tail from byte n is still owed; after EAGAIN nothing was
            // taken and the whole message is. Either way rest is not empty, which ends the loop.
            rest = m.substr(n > 0 ? size_t(n) : 0);
        }
    }
    ASSERT_FALSE(rest.empty()) << "the server kept reading";
    EXPECT_EQ(server.receivedCount(0), 0);

    ASSERT_TRUE(server.resume());
    // Blocking mode must be back before write, which treats EAGAIN as a failure and would not wait
    // for the server to drain the buffers.
    fcntl(c.fd(), F_SETFL, fcntl(c.fd(), F_GETFL) & ~O_NONBLOCK);
    ASSERT_TRUE(c.write(rest));
    // Sending the rest completes the message that was cut off, hence one more than the whole ones.
    // A gap or a repeated byte at the seam would upset the framing and the count.
    EXPECT_EQ(server.receivedCount(whole + 1, 30), whole + 1);
}

TEST_F(GameServerTest, AStreamThatCannotBeFramedIsClosed) {
    Client t(server.host(), server.portT());
    const int tc = accept(t);
    std::string bad;
    putBe32(bad, 3);  // a total shorter than the header
    // Fills the bad total up to a full 16-byte header, so the server has no reason to wait for
    // more before judging it.
    bad += std::string(12, '\0');
    ASSERT_TRUE(t.write(bad));
    EXPECT_TRUE(server.waitClosed(tc));
    ASSERT_TRUE(server.command("status conn=" + std::to_string(tc)));
    EXPECT_EQ(GameServerProcess::field(server.lastReply(), "errors"), "1");
}

// ---- connection control

TEST_F(GameServerTest, CloseEndsTheStreamOrResetsIt) {
    struct Case {
        bool reset;
        long expected;
    };
    // Both rounds use the same server, so the second connection has a higher id and only its sign
    // is checked.
    for (Case k : {Case{false, 0}, Case{true, -ECONNRESET}}) {
        SCOPED_TRACE(k.reset ? "reset" : "fin");
        Client c(server.host(), server.portG());
        const int id = accept(c);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(server.send(gSend(1, 1, "bye")));
        ASSERT_TRUE(server.closeConnection(id, k.reset));
        std::string got;
        if (!k.reset) {  // queued bytes go out before the close
            EXPECT_EQ(c.readExactly(27), encodeG(1, 1, "bye"));
            got.clear();
        }
        long n = c.readOnce(got);
        if (k.reset && n > 0) n = c.readOnce(got);  // the message may be read before the reset
        EXPECT_EQ(n, k.expected);
        EXPECT_TRUE(server.waitClosed(id));
        EXPECT_FALSE(server.send(gSend(1, 1, "late")));  // on the closed connection
    }
}

TEST_F(GameServerTest, WaitClosedSeesTheClientLeave) {
    Client c(server.host(), server.portG());
    const int id = accept(c);
    // The short wait must fail first; otherwise a server that reported every connection as closed
    // would pass.
    EXPECT_FALSE(server.waitClosed(id, 0.2));
    c.closeNow();
    EXPECT_TRUE(server.waitClosed(id));
    ASSERT_TRUE(server.command("status"));
    EXPECT_EQ(GameServerProcess::field(server.lastReply(), "open"), "0");
}

TEST_F(GameServerTest, RefusesWhileNotListeningAndListensAgainOnTheSamePorts) {
    Client kept(server.host(), server.portG());
    const int keptId = accept(kept);
    ASSERT_TRUE(server.refuse());
    for (uint16_t port : {server.portG(), server.portT()}) {
        Client c(server.host(), port);
        EXPECT_FALSE(c.ok());
        // The error code matters: a time-out or an unreachable address would also make ok() false
        // without showing that the port is closed.
        EXPECT_EQ(c.error(), ECONNREFUSED);
    }
    // Connections accepted before keep working.
    ASSERT_TRUE(server.send(gSend(4, 1, "still")));
    EXPECT_EQ(kept.readExactly(29), encodeG(4, 1, "still"));

    ASSERT_TRUE(server.listen());
    EXPECT_EQ(GameServerProcess::field(server.lastReply(), "g"), std::to_string(server.portG()));
    EXPECT_EQ(GameServerProcess::field(server.lastReply(), "t"), std::to_string(server.portT()));
    Client again(server.host(), server.portG());
    // The refused attempts above must not have used up an id, so the next connection follows
    // directly on the kept one.
    EXPECT_EQ(accept(again), keptId + 1);
}

TEST_F(GameServerTest, ControlErrorsAreRepliesAndKeepTheChannel) {
    // No client is connected yet, so these lines also cover commands that have no connection to
    // act on.
    const char* bad[] = {"frobnicate", "send", "close conn=9", "send body=zz", "echo maybe"};
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(server.command(line));
        EXPECT_EQ(server.lastReply().compare(0, 4, "err "), 0) << server.lastReply();
    }
    // None of the failed commands may have left a connection behind to report.
    EXPECT_EQ(server.waitAccept(0.2), -1);
    Client t(server.host(), server.portT());
    accept(t);
    ServerSend s;
    s.compress = true;  // format G only
    EXPECT_FALSE(server.send(s));
    EXPECT_TRUE(server.command("ping"));
}

// ---- the server process's own life

bool alive(pid_t pid) { return kill(pid, 0) == 0; }

TEST(GameServerLifeTest, ExitsWhenTheControlChannelCloses) {
    pid_t pid;
    {
        GameServerProcess server;
        ASSERT_TRUE(server.started());
        // Copied out because the check after the block runs when the server object is gone.
        pid = server.pid();
        server.closeControl();
        EXPECT_TRUE(server.waitExit(10));
        EXPECT_FALSE(server.command("ping"));
    }
    EXPECT_FALSE(alive(pid));
}

TEST(GameServerLifeTest, ExitsAfterTheIdleTime) {
    GameServerProcess::Options o;
    o.idleSeconds = 1;
    GameServerProcess server(o);
    ASSERT_TRUE(server.started());
    // Nothing connects and no command is sent, so the one idle second runs out by itself; 20
    // seconds only bounds a slow machine.
    EXPECT_TRUE(server.waitExit(20));
}

TEST(GameServerLifeTest, DestructorReapsAServerWithWritesPending) {
    pid_t pid;
    std::unique_ptr<Client> c;  // outlives the server and never reads
    {
        GameServerProcess server;
        ASSERT_TRUE(server.started());
        pid = server.pid();
        c.reset(new Client(server.host(), server.portG()));
        ASSERT_GT(server.waitAccept(), 0);
        ServerSend s;
        // 32 messages of 1 MiB make 32 MiB that nobody reads, so writes are still pending when the
        // block ends. That is also why wait is off: the data could not all be flushed.
        s.size = 1 << 20;
        s.count = 32;  // far more than the socket buffers hold
        s.wait = false;
        ASSERT_TRUE(server.send(s));
    }
    EXPECT_FALSE(alive(pid));
    std::string got;
    long n;
    while ((n = c->readOnce(got, 1 << 20)) > 0) got.clear();
    // The loop first drains what the kernel had already buffered. A result of -1000 would mean the
    // connection is still open with nothing arriving, so it fails here.
    EXPECT_TRUE(n == 0 || n == -ECONNRESET) << n;  // the connection ended with the server
}

// Creating an IPv6 socket can work on a host that has no ::1 address, so only a bind to it settles
// the question. The port stays 0, which lets the kernel pick a free one.
bool ipv6LoopbackAvailable() {
    int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

TEST(GameServerLifeTest, ListensOnIpv6LoopbackWhenAsked) {
    if (!ipv6LoopbackAvailable()) GTEST_SKIP() << "no ::1 on this host";
    // The IPv4 port of the same number is ours, bound and not listening, for
    // the whole test: nobody else can answer on it, so a refused connect
    // there proves the server is not on the IPv4 loopback.
    int v4fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(v4fd, 0);
    sockaddr_in v4a{};
    v4a.sin_family = AF_INET;
    v4a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(v4fd, reinterpret_cast<sockaddr*>(&v4a), sizeof v4a), 0);
    socklen_t v4len = sizeof v4a;
    // The bind asked for port 0, so the number the kernel chose has to be read back.
    ASSERT_EQ(getsockname(v4fd, reinterpret_cast<sockaddr*>(&v4a), &v4len), 0);
    // Closes the descriptor when an ASSERT leaves the test early too. It is declared before the
    // server, so it is destroyed after it and the port stays held for the server's whole life.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{v4fd};
    GameServerProcess::Options o;
    o.ipv6 = true;
    o.portT = ntohs(v4a.sin_port);
    GameServerProcess server(o);
    ASSERT_TRUE(server.started());
    EXPECT_EQ(server.host(), "::1");
    Client c(server.host(), server.portT());
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(server.waitAccept(), 1);
    EXPECT_EQ(GameServerProcess::field(server.lastReply(), "peer").compare(0, 5, "[::1]"), 0);
    ServerSend s;
    s.id = 3;
    s.body = "v6";
    ASSERT_TRUE(server.send(s));
    // The T message is 16 + 2 = 18 bytes.
    EXPECT_EQ(c.readExactly(18), encodeT(3, "v6"));
    EXPECT_EQ(server.portT(), o.portT);
    // Not on the IPv4 loopback.
    Client v4("127.0.0.1", server.portT());
    EXPECT_FALSE(v4.ok());
}

// ---- the demo's server

// Reads one G message from the client socket: (id, flag, extra, inflated body).
struct GMessage {
    uint32_t id = 0, flag = 0, extra = 0;
    std::string body;
};
// A header cut short returns false, which is how the reading loop below notices that the server
// closed the connection. A compressed body may inflate to at most 262144 bytes; beyond that,
// inflate returns its marker text.
bool readG(Client& c, GMessage& m) {
    std::string h = c.readExactly(24);
    if (h.size() != 24) return false;
    m.id = le16(h, 10);
    m.flag = le32(h, 16);
    m.extra = le32(h, 20);
    m.body = c.readExactly(le32(h, 0));
    if (m.flag == 1) m.body = inflate(m.body, 262144);
    return true;
}

TEST(DemoServerTest, LogsInBreaksOnceAndWelcomesTheReconnect) {
    // Port 0 leaves the choice to the system, so the real port is taken from the first line the
    // script prints, after its last colon. The -B switch stops Python from writing bytecode files
    // into the source tree.
    const std::string cmd = "python3 -B " + vorn_test::sourceDir() +
                            "/tools/demo_server.py --port 0 --timeout 30 --break-after 0";
    FILE* out = popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[256] = {0};
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    const char* colon = std::strrchr(line, ':');
    ASSERT_NE(colon, nullptr) << line;
    const uint16_t port = uint16_t(std::atoi(colon + 1));

    {
        Client c("127.0.0.1", port);
        ASSERT_TRUE(c.ok());
        ASSERT_TRUE(c.write(encodeG(1, 0, "ann")));
        std::vector<GMessage> got;
        GMessage m;
        while (readG(c, m)) got.push_back(m);  // until the server closes
        // The loop ends only when the server breaks the connection, so the count also shows that
        // nothing followed the fourth message.
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0].id, 2u);
        EXPECT_EQ(got[0].body, "welcome, ann");
        EXPECT_EQ(got[1].id, 3u);
        EXPECT_EQ(got[2].id, 4u);
        EXPECT_EQ(got[2].flag, 1u);
        EXPECT_EQ(got[2].body.compare(0, 6, "day 1:"), 0);
        EXPECT_EQ(got[3].flag, 2u);
        EXPECT_EQ(got[3].extra, 1234u);
    }
    {
        Client c("127.0.0.1", port);
        ASSERT_TRUE(c.ok());
        // The login and a second message go out in one write. The second must come back with its
        // own id, 10, after the greeting for a returning user.
        ASSERT_TRUE(c.write(encodeG(1, 0, "ann") + encodeG(10, 4, "hello")));
        GMessage m;
        ASSERT_TRUE(readG(c, m));
        EXPECT_EQ(m.body, "welcome back, ann");
        ASSERT_TRUE(readG(c, m));
        EXPECT_EQ(m.id, 10u);
        EXPECT_EQ(m.body, "hello");
    }  // the demo leaves: the server exits
    // Reading to the end of the output before pclose lets the script finish its last lines without
    // writing to a closed pipe.
    std::string rest;
    while (fgets(line, sizeof line, out)) rest += line;
    EXPECT_NE(rest.find("exiting"), std::string::npos) << rest;
    // pclose waits for the command and returns its wait status, so 0 means a normal exit with code
    // 0.
    EXPECT_EQ(pclose(out), 0);
}

}  // namespace
