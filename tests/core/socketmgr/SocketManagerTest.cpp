// The connection manager against the loopback game server: connections,
// breaks, re-opening, removal, framing of real socket reads, the receive
// queue's back-pressure, servers that stop reading, signals, descriptor
// limits and connects that are never answered. Records are read from the manager's receive
// queue the way the frame pump reads them.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/net/ClientSocket.h"
#include "core/net/DecodedMsg.h"
#include "core/net/MsgFormatG.h"
#include "core/net/MsgFormatT.h"
#include "core/net/NetLimits.h"
#include "core/net/SerializeBuffer.h"
#include "core/net/SocketManager.h"
#include "engine/base/CCLog.h"
#include "tests/servers/GameServerProcess.h"

using vorn_test::GameServerProcess;
using vorn_test::ServerSend;

namespace {

using Clock = std::chrono::steady_clock;
// The usual limit for a wait, in milliseconds. The waits end as soon as their condition holds, so
// only a failing test spends this long.
const int kBoundMs = 10000;

// Uses the steady clock, so a change of the system time cannot shorten or stretch a measured wait.
int64_t msSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// A code of -1 means that no record has been read; msg stays empty for events such as connected or
// broken.
struct Rec {
    int32_t code = -1;
    uint32_t conn = 0;
    std::string msg;
};

// Takes the next receive record, waiting for the socket thread up to a bound.
bool nextRecord(net::SocketManager& m, Rec& out, int timeoutMs = kBoundMs) {
    // As large as the whole ring, so a record that fits the ring fits here. It is static and
    // shared by all calls, so only the test's own thread may use this function.
    static std::vector<char> buffer(net::kRecvRingSize);
    const auto t0 = Clock::now();
    for (;;) {
        uint32_t conn = 0;
        int32_t code = -1;
        // Taking a record also removes it, so the next call sees the one after it. Whether there
        // was one is told by the code and not by the length, because an event has a length of 0.
        const int n = m.PeekMessage(buffer.data(), uint32_t(buffer.size()), conn, code);
        if (code != -1) {
            out.code = code;
            out.conn = conn;
            out.msg.assign(buffer.data(), size_t(n));
            return true;
        }
        // Checked after the attempt, so the queue is looked at least once even with a tiny limit.
        if (msSince(t0) > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Looks through all lines captured so far, so a line from an earlier step satisfies it at once;
// clear the log or use a text that has not appeared yet.
bool waitLog(const std::string& text, int timeoutMs = kBoundMs) {
    const auto t0 = Clock::now();
    while (!engine::LogCapture::contains(text)) {
        if (msSince(t0) > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int countLog(const std::string& text) {
    int n = 0;
    for (const auto& line : engine::LogCapture::lines())
        if (line.text.find(text) != std::string::npos) ++n;
    return n;
}

// Builds a complete format G message of type 7. The string is made with an explicit length because
// header and body may contain zero bytes.
std::string messageG(uint32_t id, const std::string& body) {
    net::SerializeBuffer buffer;
    const uint32_t n = net::MsgFormatG::encode(buffer, id, 7, 0, 0, body.data(), body.size());
    return std::string(buffer.data(), n);
}

// Sends a message over a live connection and reads records until the
// server's echo of it comes back; returns the records seen before it. The
// socket thread handles events and reads in order, so anything it would post
// for earlier happenings is among them.
std::vector<Rec> echoBarrier(net::SocketManager& m, uint32_t conn, uint32_t id) {
    std::vector<Rec> before;
    const std::string msg = messageG(id, "barrier");
    // Needs a server that echoes. EXPECT is used because an ASSERT cannot leave a function that
    // returns a value.
    EXPECT_TRUE(m.SendMessage(conn, msg.data(), uint32_t(msg.size())));
    Rec r;
    while (nextRecord(m, r)) {
        // The echo must match byte for byte, so each barrier on a connection needs its own id, or
        // a late echo of an earlier one could end it too soon.
        if (r.code == net::kRecvMessage && r.conn == conn && r.msg == msg) return before;
        before.push_back(r);
    }
    ADD_FAILURE() << "no echo on connection " << conn;
    return before;
}

// Format G framing with a look at every framing call, on the socket thread.
struct HookRule : net::IFrameRule {
    // Set it before data can arrive: the socket thread reads it without a lock. When left empty,
    // framing works as usual.
    std::function<void(uint32_t conn, const char* data, uint32_t available)> hook;
    bool parseBufferLen(uint32_t conn, const char* data, uint32_t available, uint64_t& total) override {
        if (hook) hook(conn, data, available);
        return net::MsgFormatG::frameRule().parseBufferLen(conn, data, available, total);
    }
};

// The message id of a format G header at data, or -1 when incomplete.
int64_t headerId(const char* data, uint32_t available) {
    // An id of 0 is possible, so -1 marks an incomplete header; the return type is wider than the
    // id to have room for it.
    if (available < net::MsgFormatG::kHeaderSize) return -1;
    uint16_t id;
    // The id takes two bytes at offset 10. It is copied out because data may start at any address
    // within the receive buffer.
    std::memcpy(&id, data + 10, 2);
    return id;
}

// Runs a game server for each test and leaves the manager to the test, so that each can choose its
// options before the socket thread starts.
class SocketManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::LogCapture::start();
        ASSERT_TRUE(server.started());
        // Echo is the default here because echoBarrier relies on it; tests that count what the
        // server received switch it off.
        ASSERT_TRUE(server.setEcho(true));
        host = server.host();
        port = server.portG();
    }
    void TearDown() override {
        // The manager goes first, so its socket thread has ended before the log capture stops.
        mgr.reset();
        engine::LogCapture::stop();
    }
    // The order matters: RunThread gives 0 until init has installed the queues, and the framing
    // rule is registered before the thread can read anything.
    net::SocketManager& start(bool autoReconnect = false, net::IFrameRule* rule = &net::MsgFormatG::frameRule()) {
        mgr.reset(new net::SocketManager);
        mgr->init(autoReconnect);
        mgr->registerConnectProcessDelegate(rule);
        EXPECT_EQ(mgr->RunThread(), 1);
        return *mgr;
    }
    // Adds a connection and takes its record, which must be `code`.
    void connect(uint32_t index, int32_t code = net::kRecvConnected) {
        // An ASSERT that fails here leaves only this helper, not the test. The very next record
        // must belong to this connection, so earlier records have to be taken before calling it.
        ASSERT_TRUE(mgr->addConnect(index, host.c_str(), port));
        Rec r;
        ASSERT_TRUE(nextRecord(*mgr, r));
        EXPECT_EQ(r.code, code);
        EXPECT_EQ(r.conn, index);
    }
    // Written the way the manager's log lines show an address, as host:port.
    std::string address() const { return host + ":" + std::to_string(port); }

    // Members are destroyed in reverse order, so even without TearDown the manager would go before
    // the server it talks to.
    GameServerProcess server;
    std::string host;
    uint16_t port = 0;
    std::unique_ptr<net::SocketManager> mgr;
};

TEST_F(SocketManagerTest, ConnectsAnswersAddressQueriesAndRefusesDuplicateIndexes) {
    // Set up by hand instead of with start(), because RunThread is first tried before init.
    mgr.reset(new net::SocketManager);
    EXPECT_EQ(mgr->RunThread(), 0);  // queues not installed yet
    mgr->init(false);
    mgr->registerConnectProcessDelegate(&net::MsgFormatG::frameRule());
    // Added while no thread runs yet, so the connection is certain to be still waiting when the
    // duplicate is tried.
    ASSERT_TRUE(mgr->addConnect(1, host.c_str(), port));
    EXPECT_FALSE(mgr->addConnect(1, host.c_str(), port));  // still waiting to be opened
    EXPECT_TRUE(engine::LogCapture::contains("adding socket has find connindex[1]"));
    ASSERT_EQ(mgr->RunThread(), 1);

    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvConnected);
    EXPECT_EQ(r.conn, 1u);
    EXPECT_TRUE(r.msg.empty());
    // The server numbers its connections from above 0, so a positive value means one was accepted.
    EXPECT_GT(server.waitAccept(), 0);
    EXPECT_TRUE(engine::LogCapture::contains("onConnect connIndex:[1] address:[" + address() + "] connected success."));

    // The same refusal in the next stage: the connection is now live, and the log line names the
    // client sockets instead of the adding ones.
    EXPECT_FALSE(mgr->addConnect(1, host.c_str(), port));
    EXPECT_TRUE(engine::LogCapture::contains("client socket has find connindex[1]"));
    EXPECT_EQ(mgr->IPforConnIndex(1), host);
    EXPECT_EQ(mgr->PortForConnIndex(1), port);
    EXPECT_EQ(mgr->IPforConnIndex(2), "");
    EXPECT_EQ(mgr->PortForConnIndex(2), 0);
    // The socket thread can remove a connection at any time, so the pointer is fetched and used
    // under one lock.
    mgr->lock();
    net::ClientSocket* sock = mgr->getConnectByIndex(1);
    ASSERT_NE(sock, nullptr);
    EXPECT_TRUE(sock->connected());
    EXPECT_EQ(mgr->getConnectByIndex(2), nullptr);
    mgr->unlock();

    // A message goes out whole; an unknown index is refused.
    const std::string msg = messageG(300, std::string("a\0b", 3));
    // Sending answers at once for an index with no connection, and nothing is queued for it.
    EXPECT_FALSE(mgr->SendMessage(2, msg.data(), uint32_t(msg.size())));
    ASSERT_TRUE(mgr->SendMessage(1, msg.data(), uint32_t(msg.size())));
    auto got = server.received(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 300u);
    EXPECT_EQ(got[0].type, 7u);
    EXPECT_EQ(got[0].body, std::string("a\0b", 3));
}

// The limit covers the whole message including its header: exactly 131000 bytes pass and 131001
// are refused before they reach the queue.
TEST_F(SocketManagerTest, SendRefusesMessagesLargerThanTheSendQueueCarries) {
    start();
    connect(1);
    ASSERT_TRUE(server.setEcho(false));
    // The header's size is taken off the body, so the encoded message lands exactly on the limit.
    std::string big = messageG(5, std::string(net::kMaxSendMessage - net::MsgFormatG::kHeaderSize, 'x'));
    ASSERT_EQ(big.size(), size_t(net::kMaxSendMessage));
    std::string tooBig = big + "y";
    EXPECT_FALSE(mgr->SendMessage(1, tooBig.data(), uint32_t(tooBig.size())));
    EXPECT_TRUE(engine::LogCapture::contains("bigger than limit:[131000]"));
    ASSERT_TRUE(mgr->SendMessage(1, big.data(), uint32_t(big.size())));
    auto got = server.received(1);
    ASSERT_EQ(got.size(), 1u);
    // The server reports the length of the body alone, so the header is subtracted again.
    EXPECT_EQ(got[0].length, net::kMaxSendMessage - net::MsgFormatG::kHeaderSize);
    EXPECT_EQ(got[0].body, big.substr(net::MsgFormatG::kHeaderSize));
}

TEST_F(SocketManagerTest, AConnectToNothingListeningFailsOnce) {
    start();
    // The listener is closed before the connection is added, so the attempt is refused at once and
    // does not run into a time-out.
    ASSERT_TRUE(server.refuse());
    connect(1, net::kRecvConnectFailed);
    EXPECT_TRUE(engine::LogCapture::contains("onConnectFailed connIndex:[1] address:[" + address() + "] connect failed."));
    EXPECT_TRUE(engine::LogCapture::contains("onConnectFailed erase connIndex:[1] from m_reconnectingMap."));
    EXPECT_EQ(mgr->IPforConnIndex(1), host);  // kept for a later reConnect
    EXPECT_EQ(mgr->PortForConnIndex(1), port);

    ASSERT_TRUE(server.listen());
    connect(2);  // the very next record: no second failure for 1
    // If the failure of 1 were reported twice, or tried again and reported, the record would
    // appear here ahead of the echo.
    EXPECT_TRUE(echoBarrier(*mgr, 2, 900).empty());
    EXPECT_EQ(countLog("reconnet to"), 0);
}

// With automatic re-opening off, a closed connection is reported once and then rests with its
// address until reConnect asks for it.
TEST_F(SocketManagerTest, ServerCloseBreaksOnceAndReConnectReopensAfterTheDelay) {
    start();
    connect(1);
    const int first = server.waitAccept();
    ASSERT_TRUE(server.closeConnection(first));
    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvBroken);
    EXPECT_EQ(r.conn, 1u);
    EXPECT_TRUE(engine::LogCapture::contains("onDisconnected connIndex:[1] address:[" + address() +
                                             "] add to m_disconnectedMap."));
    EXPECT_EQ(mgr->IPforConnIndex(1), host);
    EXPECT_EQ(mgr->PortForConnIndex(1), port);
    // The address is still known, but a resting connection takes no messages.
    EXPECT_FALSE(mgr->SendMessage(1, "x", 1));

    const auto t0 = Clock::now();
    // The arguments are the index and the delay in whole seconds.
    mgr->reConnect(1, 1);
    EXPECT_TRUE(engine::LogCapture::contains("reConnect found connIndex:[1] from m_disconnectedMap"));
    ASSERT_TRUE(nextRecord(*mgr, r));
    // Measured from before the request, so a re-opening that skipped the one-second delay would be
    // caught.
    EXPECT_GE(msSince(t0), 1000);
    EXPECT_EQ(r.code, net::kRecvConnected);
    EXPECT_EQ(r.conn, 1u);
    // The server's connection numbers rise, so a larger one proves that a new connection was made.
    EXPECT_GT(server.waitAccept(), first);
    EXPECT_TRUE(engine::LogCapture::contains("_check_reconnecting connIndex:1 1th reconnet to " + address() +
                                             " after 1 secs"));
    EXPECT_TRUE(echoBarrier(*mgr, 1, 901).empty());  // broken exactly once

    // The disconnected record is gone: once removed, nothing answers for 1.
    mgr->removeConnect(1);
    EXPECT_EQ(mgr->IPforConnIndex(1), "");
}

// Covers the two requests that must not start anything: for an index the manager has never seen,
// and for one whose re-opening is already pending.
TEST_F(SocketManagerTest, ReConnectOfAnUnknownOrPendingIndexDoesNothingMore) {
    start();
    connect(1);
    connect(2);
    mgr->reConnect(42, 1);
    EXPECT_TRUE(engine::LogCapture::contains("reConnect connIndex:[42] delaySecs:[1]"));
    EXPECT_FALSE(engine::LogCapture::contains("reConnect add connIndex:[42]"));

    // connect waits for its record before the next one is opened, so the first accept belongs to
    // index 1 and the second to index 2.
    const int c1 = server.waitAccept();
    ASSERT_GT(server.waitAccept(), 0);
    ASSERT_TRUE(server.closeConnection(c1));
    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvBroken);
    mgr->reConnect(1, 1);
    // The second request must find the index in the pending map, and the socket thread puts it
    // there; asking sooner would test a different state.
    ASSERT_TRUE(waitLog("_check_reconnecting add connIndex:[1] to m_reconnectingMap"));
    mgr->reConnect(1, 1);
    EXPECT_TRUE(engine::LogCapture::contains("reConnect found connIndex:[1] from m_reconnectingMap"));
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvConnected);
    EXPECT_EQ(r.conn, 1u);
    // Both barriers empty means that neither connection has posted a second connected, failed or
    // broken record.
    EXPECT_TRUE(echoBarrier(*mgr, 2, 902).empty());
    EXPECT_TRUE(echoBarrier(*mgr, 1, 903).empty());
    // Two requests for the same index led to one attempt and one entry.
    EXPECT_EQ(countLog("reconnet to"), 1);
    EXPECT_EQ(countLog("reConnect add connIndex:[1]"), 1);
}

// A removal that the program asked for is not reported as a break, since the caller already knows
// of it.
TEST_F(SocketManagerTest, RemoveConnectOfALiveConnectionPostsNothing) {
    start();
    connect(1);
    connect(2);
    const int c1 = server.waitAccept();
    ASSERT_GT(server.waitAccept(), 0);

    EXPECT_TRUE(mgr->removeConnect(1));
    EXPECT_EQ(mgr->getConnectByIndex(1), nullptr);  // at once
    EXPECT_EQ(mgr->IPforConnIndex(1), "");
    // The refusal follows straight after the removal, without waiting for the socket thread to
    // close the descriptor.
    EXPECT_FALSE(mgr->SendMessage(1, "x", 1));
    EXPECT_TRUE(engine::LogCapture::contains("old maxsock:"));
    EXPECT_TRUE(engine::LogCapture::contains("new maxsock:"));
    EXPECT_TRUE(server.waitClosed(c1));  // the socket thread closed it
    // The barrier runs on the other connection, because records of all connections share one
    // queue: a broken record of 1 would come before this echo.
    EXPECT_TRUE(echoBarrier(*mgr, 2, 904).empty());
    EXPECT_FALSE(engine::LogCapture::contains("onDisconnected connIndex:[1]"));

    connect(1);  // the index is free again
}

// A record at the head of the send queue whose connection is gone must be thrown away, or
// everything behind it would be stuck.
TEST_F(SocketManagerTest, SendRecordsOfARemovedIndexAreDroppedNotBlocking) {
    start();
    connect(1);
    connect(2);
    ASSERT_TRUE(server.setEcho(false));
    server.waitAccept();
    const int c2 = server.waitAccept();
    const std::string m1 = messageG(1, "to one");
    // How many of the five still go out depends on the socket thread; the check at the end needs
    // only one of them to be left when 1 is removed.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(mgr->SendMessage(1, m1.data(), uint32_t(m1.size())));
    mgr->removeConnect(1);
    const std::string m2 = messageG(2, "to two");
    ASSERT_TRUE(mgr->SendMessage(2, m2.data(), uint32_t(m2.size())));
    // Counts only what arrived on the second server connection, so messages that reached the first
    // one before its removal do not matter.
    auto got = server.received(1, 10, c2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, "to two");
    EXPECT_TRUE(engine::LogCapture::contains("drop send record connIndex:[1]"));
}

// With automatic re-opening on, the program hears of a break only when the attempts are used up.
TEST_F(SocketManagerTest, AutoReconnectReopensSilentlyThenFailsAfterTheLimit) {
    start(true);
    mgr->setReconnectCount(3);
    connect(1);
    const int c1 = server.waitAccept();
    ASSERT_TRUE(server.closeConnection(c1));
    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));  // re-opened without a broken event
    EXPECT_EQ(r.code, net::kRecvConnected);
    EXPECT_TRUE(engine::LogCapture::contains("add to m_reconnectingMap."));
    const int c2 = server.waitAccept();
    ASSERT_GT(c2, c1);

    // Refused first and closed second: the other way round, the re-opening could still succeed.
    ASSERT_TRUE(server.refuse());
    const auto t0 = Clock::now();
    ASSERT_TRUE(server.closeConnection(c2));
    // Waits longer than usual, because the record comes only after the last of the attempts.
    ASSERT_TRUE(nextRecord(*mgr, r, 20000));
    EXPECT_EQ(r.code, net::kRecvConnectFailed);
    EXPECT_EQ(r.conn, 1u);
    // The first attempt also waits a second, so the failure cannot be reported before three
    // seconds have passed.
    EXPECT_GE(msSince(t0), 3000);  // three attempts, a second apart
    for (const char* n : {"1th", "2th", "3th"})
        EXPECT_TRUE(engine::LogCapture::contains(std::string("reconnect ") + n + " failed")) << n;
    EXPECT_FALSE(engine::LogCapture::contains("reconnect 4th failed"));
    // One attempt brought the connection back after the first break and three failed after the
    // second. That the second break got all three shows that the success had reset the count.
    EXPECT_EQ(countLog("reconnet to"), 4);
    EXPECT_EQ(mgr->IPforConnIndex(1), host);
}

// Automatic re-opening is for connections that once worked: one whose first attempt fails is left
// alone, and only the log tells of it.
TEST_F(SocketManagerTest, AutoReconnectFirstConnectFailureGivesNeitherEventNorRetry) {
    start(true);
    ASSERT_TRUE(server.refuse());
    ASSERT_TRUE(mgr->addConnect(1, host.c_str(), port));
    // No record is posted in this case, so the log line is the one sign that the attempt is over.
    ASSERT_TRUE(waitLog("onConnectFailed connIndex:[1]"));
    ASSERT_TRUE(server.listen());
    connect(2);
    // A retry would come a second after the failure and now succeed.
    const auto t0 = Clock::now();
    // A new id for each round keeps the barriers apart.
    uint32_t id = 905;
    while (msSince(t0) < 1500) EXPECT_TRUE(echoBarrier(*mgr, 2, id++).empty());
    EXPECT_EQ(countLog("reconnet to"), 0);
    // The address is kept, so the script can still re-open it.
    EXPECT_EQ(mgr->IPforConnIndex(1), host);
    // An explicit request works even where the automatic one does not apply, and its result is
    // reported like any other.
    mgr->reConnect(1, 1);
    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvConnected);
    EXPECT_EQ(r.conn, 1u);
}

// One way of writing to the socket, and how many records must come out of it.
struct FramingCase {
    const char* name;
    ServerSend send;
    int records;
};

// The receive queue must hold whole messages however the bytes arrive: in pieces, several in one
// read, or with no body at all.
TEST_F(SocketManagerTest, FramesRealSocketReadsIntoWholeMessages) {
    std::vector<FramingCase> cases;
    {
        FramingCase c{"split reads", {}, 1};
        c.send.size = 5000;
        c.send.mode = ServerSend::Mode::Split;
        cases.push_back(c);
    }
    {
        FramingCase c{"two in one write", {}, 2};
        c.send.size = 300;
        c.send.count = 2;
        c.send.mode = ServerSend::Mode::Together;
        cases.push_back(c);
    }
    {
        FramingCase c{"compressed body", {}, 1};
        // Large before compression, so the bytes on the wire and the decoded body differ in
        // length, and the comparison below is made on the decoded one.
        c.send.size = 100000;
        c.send.compress = true;
        cases.push_back(c);
    }
    {
        FramingCase c{"empty body", {}, 1};
        c.send.size = 0;
        cases.push_back(c);
    }
    start();
    connect(1);
    ASSERT_GT(server.waitAccept(), 0);
    // Steps of 100 keep the ids of the cases apart; a record left over from one case would show up
    // as a wrong id in the next.
    uint32_t id = 100;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.send.id = id;
        c.send.type = 9;
        ASSERT_TRUE(server.send(c.send));
        // The pattern depends on nothing but the size, so both sides can build the same bytes
        // without sending them separately.
        const std::string body = GameServerProcess::patternBytes(size_t(c.send.size));
        for (int k = 0; k < c.records; ++k) {
            Rec r;
            ASSERT_TRUE(nextRecord(*mgr, r));
            ASSERT_EQ(r.code, net::kRecvMessage);
            net::DecodedMsg d;
            ASSERT_TRUE(net::MsgFormatG::decode(r.msg.data(), uint32_t(r.msg.size()), d));
            // The server raises the id by one for each message of a batch, so the second of two
            // sent with 200 must carry 201.
            EXPECT_EQ(d.msgId, id + uint32_t(k));
            EXPECT_EQ(d.type, 9u);
            EXPECT_EQ(d.wasInflated, c.send.compress);
            EXPECT_EQ(std::string(d.body, d.length), body);
        }
        id += 100;
    }
    EXPECT_TRUE(echoBarrier(*mgr, 1, 906).empty());
}

// The rule that finds message ends comes from outside the manager, so another header layout needs
// no change in it.
TEST_F(SocketManagerTest, FormatTConnectionsFrameByTheirOwnRule) {
    // Set before connect uses it; SetUp chose the format G port.
    port = server.portT();
    start(false, &net::MsgFormatT::frameRule());
    connect(1);
    ASSERT_GT(server.waitAccept(), 0);
    ServerSend s;
    s.id = 70;
    s.body = "abcd";
    s.count = 3;
    s.mode = ServerSend::Mode::Together;
    ASSERT_TRUE(server.send(s));
    for (uint32_t k = 0; k < 3; ++k) {
        Rec r;
        ASSERT_TRUE(nextRecord(*mgr, r));
        ASSERT_EQ(r.code, net::kRecvMessage);
        // Four bytes of body and sixteen of header. With the three messages written together, a
        // wrong rule would give one record of another size.
        ASSERT_EQ(r.msg.size(), 20u);
        net::DecodedMsg d;
        ASSERT_TRUE(net::MsgFormatT::decode(r.msg.data(), uint32_t(r.msg.size()), d));
        EXPECT_EQ(d.msgId, 70 + k);
        EXPECT_EQ(std::string(d.body, d.length), "abcd");
    }
}

// A length that cannot be right leaves no way to find the next message, so the connection is
// closed instead of skipping bytes.
TEST_F(SocketManagerTest, AnImpossibleLengthClosesTheConnectionAsBroken) {
    start();
    uint32_t index = 1;
    for (bool garbage : {false, true}) {
        SCOPED_TRACE(garbage ? "garbage header" : "overlong header");
        // Both rounds expect the same fatal line, so the one from the first must not answer for
        // the second.
        engine::LogCapture::clear();
        connect(index);
        const int conn = server.waitAccept();
        ASSERT_TRUE(garbage ? server.sendGarbage(conn) : server.sendOverlong(conn));
        Rec r;
        ASSERT_TRUE(nextRecord(*mgr, r));
        EXPECT_EQ(r.code, net::kRecvBroken);
        EXPECT_EQ(r.conn, index);
        EXPECT_TRUE(engine::LogCapture::contains("Fatal: parsed body len bigger than limit"));
        EXPECT_TRUE(server.waitClosed(conn));
        // The broken index keeps its address in the manager, so each round uses a new one.
        ++index;
    }
}

// Waits until the receive ring has less than `free` bytes of room.
void waitRingBelow(net::SocketManager& m, uint32_t free) {
    const auto t0 = Clock::now();
    while (m.receiveQueueFree() >= free) {
        // An ASSERT here ends only this helper; the test goes on, but is marked as failed.
        ASSERT_LT(msSince(t0), kBoundMs) << "the receive queue never filled";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// When the ring is full the manager must stop reading and later carry on by itself, with every
// message in order and none missing.
TEST_F(SocketManagerTest, AFullReceiveQueueStallsReadingAndLosesNothing) {
    const int kSize = 20000;  // a record of 20036 bytes: the ring holds 52
    // 20000 bytes of body, 24 of header and 12 that the ring adds to each record make 20036.
    const uint32_t kRecord = kSize + 24 + 8 + 4;
    // 64 bytes of the ring cannot be used for records. The rest is divided by the record size and
    // rounded down, since a record is stored whole or not at all.
    const int kRingRecords = int((net::kRecvRingSize - 64) / kRecord);
    const std::string body = GameServerProcess::patternBytes(kSize);
    start();

    // 6 MB, far more than the ring and the receive buffer hold: the server
    // is slowed by TCP while the ring is full.
    connect(1);
    ASSERT_GT(server.waitAccept(), 0);
    ServerSend flood;
    flood.id = 1000;
    flood.size = kSize;
    flood.count = 300;
    // The server cannot finish writing until the test takes records out, so waiting for it here
    // would never end.
    flood.wait = false;
    ASSERT_TRUE(server.send(flood));
    // Less room than one record means that the next message has to stay in the receive buffer.
    waitRingBelow(*mgr, kRecord);

    // Then all but one of what the ring holds, and a burst of 10 in one
    // write that one read takes whole while the ring has room for one: the
    // other 9 wait in the receive buffer with nothing left in the socket to
    // wake the reader.
    auto drain = [&](uint32_t index, uint32_t firstId, int count) {
        for (int k = 0; k < count; ++k) {
            Rec r;
            ASSERT_TRUE(nextRecord(*mgr, r)) << index << " " << k;
            ASSERT_EQ(r.code, net::kRecvMessage) << k;
            ASSERT_EQ(r.conn, index);
            net::DecodedMsg d;
            ASSERT_TRUE(net::MsgFormatG::decode(r.msg.data(), uint32_t(r.msg.size()), d)) << k;
            // Ids must rise without a gap, so a lost, doubled or swapped message is caught at its
            // place.
            ASSERT_EQ(d.msgId, firstId + uint32_t(k));
            ASSERT_EQ(std::string(d.body, d.length), body) << k;
        }
    };
    drain(1, 1000, 300);
    connect(2);
    ASSERT_GT(server.waitAccept(), 0);
    ServerSend first = flood;
    first.id = 2000;
    first.count = kRingRecords - 1;
    first.wait = true;
    ASSERT_TRUE(server.send(first));
    // The helper waits for strictly less than its argument, hence the 1: it returns once the room
    // is what remains after these records. With 51 of them, one more still fits.
    waitRingBelow(*mgr, net::kRecvRingSize - 64 - uint32_t(first.count) * kRecord + 1);
    ServerSend burst = first;
    burst.id = 2000 + uint32_t(first.count);
    burst.count = 10;
    burst.mode = ServerSend::Mode::Together;
    ASSERT_TRUE(server.send(burst));
    // Less than one record free again shows that the first message of the burst went in and the
    // others are waiting.
    waitRingBelow(*mgr, kRecord);
    // With a ring of 52 records this takes 51 and 10, so ids 2000 to 2060. The last nine arrive
    // only if the manager returns to its buffer without new data on the socket.
    drain(2, 2000, first.count + 10);

    EXPECT_TRUE(echoBarrier(*mgr, 1, 907).empty());  // both still connected, in step
    EXPECT_TRUE(echoBarrier(*mgr, 2, 908).empty());
}

// Deleting the manager returns only when the socket thread has ended, and the server sees its
// connection close.
TEST_F(SocketManagerTest, DestructionWaitsForTheThreadAndClosesItsSockets) {
    start();
    connect(1);
    const int conn = server.waitAccept();
    const auto t0 = Clock::now();
    mgr.reset();
    EXPECT_LT(msSince(t0), 2000);  // the sleep is cut short, no fixed wait
    EXPECT_TRUE(server.waitClosed(conn));

    // A manager whose thread never ran goes without waiting.
    net::SocketManager idle;
    idle.init(false);
    EXPECT_TRUE(idle.addConnect(3, host.c_str(), port));
    // A limit of 0 allows no waiting at all, so true means there was no thread to wait for.
    EXPECT_TRUE(idle.stop(0));
}


// ---- limits: the largest messages, again and again, and refusals that say why

TEST_F(SocketManagerTest, TheLargestMessagesGoOutOneAfterTheOtherAndARefusalSaysWhy) {
    start();
    connect(1);
    const int conn = server.waitAccept();
    ASSERT_TRUE(server.setEcho(false));
    const std::string big = messageG(5, std::string(net::kMaxSendMessage - net::MsgFormatG::kHeaderSize, 'x'));
    // Each send finds the send ring empty, its offsets wherever the last
    // record left them.
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(mgr->SendMessage(1, big.data(), uint32_t(big.size()))) << k;
        // Waits for the message at the server, so the ring is empty again before the next send.
        // Without this, the second or third send could be refused merely because the queue is
        // full.
        ASSERT_EQ(server.receivedCount(1, 10, conn), 1) << k;
    }
    EXPECT_FALSE(engine::LogCapture::contains("refused"));

    engine::LogCapture::clear();
    // The index is checked first: a one-byte message to an unknown connection is refused for the
    // connection, not for its contents.
    EXPECT_FALSE(mgr->SendMessage(9, "x", 1));
    EXPECT_TRUE(engine::LogCapture::contains("SendMessage connIndex:[9] refused: no live connection"));
    // Faster than one record per pass: the ring fills and says so.
    bool refused = false;
    int sent = 0;
    // Fifty of the largest messages are over 6 MB, so the loop has an end even if the ring should
    // never report that it is full.
    for (int k = 0; k < 50 && !refused; ++k) {
        if (mgr->SendMessage(1, big.data(), uint32_t(big.size()))) ++sent;
        else refused = true;
    }
    ASSERT_TRUE(refused);
    EXPECT_TRUE(engine::LogCapture::contains("SendMessage connIndex:[1] message len:[131000] refused: send queue full"));
    // A send that answered true is a promise: each accepted message arrives, even those queued
    // just before the refusal.
    EXPECT_EQ(server.receivedCount(sent, 20, conn), sent);
}

TEST_F(SocketManagerTest, TheLargestReceivedMessagesAreDeliveredWhateverCameBefore) {
    start();
    connect(1);
    const int conn = server.waitAccept();
    // The receive limit counts the header too, so the largest body is smaller by the header's
    // size.
    const int64_t largestBody = int64_t(net::kMaxRecvMessage) - net::MsgFormatG::kHeaderSize;
    uint32_t id = 1;
    // Each arrives at an empty receive ring whose offsets the one before moved.
    for (int64_t size : {int64_t(300000), largestBody, largestBody, int64_t(262000), largestBody}) {
        SCOPED_TRACE(size);
        ServerSend m;
        m.conn = conn;
        m.id = id;
        m.size = size;
        ASSERT_TRUE(server.send(m));
        Rec r;
        ASSERT_TRUE(nextRecord(*mgr, r));
        ASSERT_EQ(r.code, net::kRecvMessage);
        net::DecodedMsg d;
        ASSERT_TRUE(net::MsgFormatG::decode(r.msg.data(), uint32_t(r.msg.size()), d));
        EXPECT_EQ(d.msgId, id);
        EXPECT_EQ(int64_t(d.length), size);
        // Compared inside EXPECT_TRUE, so a mismatch does not print hundreds of kilobytes.
        EXPECT_TRUE(std::string(d.body, d.length) == GameServerProcess::patternBytes(size_t(size)));
        ++id;
    }
    EXPECT_FALSE(engine::LogCapture::contains("never fits"));
    // One byte beyond the limit breaks the stream with the limit's line.
    ServerSend over;
    over.conn = conn;
    // With its header the message is 524213 bytes long, one above the limit of 524212, as the log
    // line below shows.
    over.size = largestBody + 1;
    ASSERT_TRUE(server.send(over));
    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvBroken);
    EXPECT_TRUE(engine::LogCapture::contains("Fatal: parsed body len bigger than limit: parsedLen:[524213] limit:[524212]"));
    EXPECT_FALSE(engine::LogCapture::contains("never fits"));
}

// ---- servers that stop reading

// Queues the largest messages for a stalled connection until a megabyte of
// them waits in the manager (the kernel's buffers are full); how many.
int fillUntilBacklog(net::SocketManager& m, uint32_t conn) {
    const std::string big = messageG(6, std::string(net::kMaxSendMessage - net::MsgFormatG::kHeaderSize, 's'));
    const auto t0 = Clock::now();
    int queued = 0;
    // One MiB is about eight of the largest messages. The server must already be stalled, or the
    // backlog would drain as fast as it is filled.
    while (m.sendBacklog(conn) < (1u << 20)) {
        if (msSince(t0) > 30000) {
            ADD_FAILURE() << "no send backlog after " << queued << " messages";
            return queued;
        }
        // A refusal here only means that the send ring is full for the moment; the pause lets the
        // socket thread move records on. Refused messages are not counted, so the result is the
        // number really accepted.
        if (m.SendMessage(conn, big.data(), uint32_t(big.size()))) ++queued;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return queued;
}

// One socket that takes no more data must neither hold up the others nor stay open for ever.
TEST_F(SocketManagerTest, AServerThatStopsReadingDelaysNoOtherConnectionAndBreaksAfterItsTimeOut) {
    start();
    // Given in milliseconds and shortened so that the test need not wait for the default.
    mgr->setSendTimeout(2000);
    connect(1);
    connect(2);
    const int c1 = server.waitAccept();
    ASSERT_GT(server.waitAccept(), 0);
    ASSERT_TRUE(server.stall(c1));
    fillUntilBacklog(*mgr, 1);
    // Taken only after the backlog has built up, when the two seconds may already be running. That
    // is why the check below asks for at least one second and not two.
    const auto stalled = Clock::now();

    // The other connection is served at once, well before 1 is given up.
    EXPECT_TRUE(echoBarrier(*mgr, 2, 910).empty());
    EXPECT_TRUE(echoBarrier(*mgr, 2, 911).empty());
    // Shows that the two echoes came back while connection 1 was still stalled, not because it had
    // already been given up.
    EXPECT_FALSE(engine::LogCapture::contains("send time-out"));

    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r, 20000));
    EXPECT_EQ(r.code, net::kRecvBroken);
    EXPECT_EQ(r.conn, 1u);
    EXPECT_GE(msSince(stalled), 1000);
    EXPECT_TRUE(engine::LogCapture::contains("send time-out connIndex:[1] after 2000 ms"));
    EXPECT_TRUE(engine::LogCapture::contains("onDisconnected connIndex:[1] address:[" + address() +
                                             "] add to m_disconnectedMap."));
    EXPECT_TRUE(echoBarrier(*mgr, 2, 912).empty());
    ASSERT_TRUE(server.resume(c1));  // a stalled server does not see the close
    EXPECT_TRUE(server.waitClosed(c1));
}

// The counterpart: a server that starts reading again in time loses nothing, even where the socket
// took only part of a message.
TEST_F(SocketManagerTest, AServerThatResumesReadingGetsEveryMessageWhole) {
    start();
    connect(1);
    const int c1 = server.waitAccept();
    ASSERT_TRUE(server.setEcho(false));
    ASSERT_TRUE(server.stall(c1));
    int sent = fillUntilBacklog(*mgr, 1);
    // A few more behind the ones the socket refused, small and large.
    for (const std::string& body : {std::string("after"), std::string(70000, 'a'), std::string()}) {
        // Sizes of 5, 70000 and 0 bytes join the queue behind the large ones; an empty body still
        // makes a complete message with a header.
        const std::string m = messageG(uint32_t(2000 + sent), body);
        ASSERT_TRUE(mgr->SendMessage(1, m.data(), uint32_t(m.size())));
        ++sent;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // refused sends on several passes
    ASSERT_TRUE(server.resume(c1));
    EXPECT_EQ(server.receivedCount(sent, 30, c1), sent);
    // The server checks the framing itself: no errors and a connection still open mean that no
    // message was cut or mixed with another.
    ASSERT_TRUE(server.command("status conn=" + std::to_string(c1)));
    EXPECT_EQ(GameServerProcess::field(server.lastReply(), "errors"), "0");
    EXPECT_EQ(GameServerProcess::field(server.lastReply(), "open"), "1");
    // All bytes were handed to the kernel, so the count must return to exactly 0 and not keep a
    // remainder.
    EXPECT_EQ(mgr->sendBacklog(1), 0u);
    EXPECT_FALSE(engine::LogCapture::contains("onDisconnected"));
}

// ---- records and events that must wait, not vanish

TEST_F(SocketManagerTest, ASendRecordWaitsWhileItsConnectionIsReopened) {
    // Declared before start, which passes its address to the manager.
    HookRule rule;
    start(true, &rule);
    mgr->setReconnectCount(3);
    connect(1);
    connect(2);
    server.waitAccept();
    const int c2 = server.waitAccept();
    ASSERT_TRUE(server.refuse());
    // Connection 1 is still live at this point: the request closes and re-opens it once the second
    // has passed.
    mgr->reConnect(1, 1);
    const auto asked = Clock::now();

    // On the socket thread, once the re-opening of 1 is due: a message for
    // 1 is queued while 1 is still live; the very next pass closes 1, finds
    // nothing listening and leaves the record waiting for the next attempt.
    std::atomic<bool> fired{false}, queued{false};
    const std::string held = messageG(4321, "held over the re-opening");
    rule.hook = [&](uint32_t conn, const char* data, uint32_t available) {
        // Acts once, and only for the trigger message on connection 2. Framing can look at the
        // same header again while more bytes arrive, so the flag prevents a second record.
        if (conn != 2 || headerId(data, available) != 777 || fired.exchange(true)) return;
        while (msSince(asked) < 1200) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Runs on the socket thread itself, so that thread cannot close connection 1 between the
        // wait and the send.
        queued = mgr->SendMessage(1, held.data(), uint32_t(held.size()));
    };
    ServerSend trigger;
    trigger.conn = c2;
    trigger.id = 777;
    ASSERT_TRUE(server.send(trigger));
    // Listening starts only after the first attempt has failed; any sooner and the record would
    // never have had to wait.
    ASSERT_TRUE(waitLog("reconnect 1th failed"));
    EXPECT_TRUE(queued.load());
    ASSERT_TRUE(server.listen());

    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));  // the trigger itself
    EXPECT_EQ(r.conn, 2u);
    EXPECT_EQ(r.code, net::kRecvMessage);
    // The next record for 1 is the successful re-opening; with automatic re-opening on, the failed
    // attempt in between is not reported.
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvConnected);
    EXPECT_EQ(r.conn, 1u);
    const int reopened = server.waitAccept();
    ASSERT_GT(reopened, c2);
    // Taken from the new server connection alone, so the held message was sent there and exactly
    // once.
    auto got = server.received(1, 10, reopened);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 4321u);
    EXPECT_EQ(got[0].body, "held over the re-opening");
    EXPECT_FALSE(engine::LogCapture::contains("drop send record connIndex:[1]"));
}

// An event that finds no room must be kept and queued later, behind the messages that came before
// it; otherwise the program would never learn of the break.
TEST_F(SocketManagerTest, AnEventTheFullReceiveQueueRefusedComesLaterInItsPlace) {
    start();
    connect(1);  // its record taken: the ring is empty at offset 12
    ASSERT_TRUE(mgr->addConnect(2, host.c_str(), port));
    ASSERT_TRUE(waitLog("onConnect connIndex:[2]"));  // its record stays: 12..24
    const int c1 = server.waitAccept();
    const int c2 = server.waitAccept();
    ASSERT_GT(c2, 0);
    ASSERT_TRUE(server.setEcho(false));

    // Eight messages that fill the ring from 24 exactly to its end; the
    // head at 12 leaves room for no record at all.
    const uint32_t area = net::kRecvRingSize - 64;
    const uint32_t record = (area - 24) / 8;
    // The division must leave no remainder, or the last message would not end exactly at the end
    // of the ring.
    ASSERT_EQ(24 + 8 * record, area);
    ServerSend fill;
    fill.conn = c1;
    fill.id = 50;
    // Takes off what is added around the body: 4 and 8 bytes by the ring's record and 24 by the
    // message header.
    fill.size = record - 4 - 8 - 24;
    fill.count = 8;
    ASSERT_TRUE(server.send(fill));
    const auto t0 = Clock::now();
    // The 12 free bytes are those given back when the record of connection 1 was taken.
    while (mgr->receiveQueueFree() != 12) {
        ASSERT_LT(msSince(t0), kBoundMs) << mgr->receiveQueueFree();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Closed only when the ring is known to be full, so the event has to be refused at first.
    ASSERT_TRUE(server.closeConnection(c2));
    ASSERT_TRUE(waitLog("onDisconnected connIndex:[2]"));  // its event could not be queued

    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvConnected);
    EXPECT_EQ(r.conn, 2u);
    for (uint32_t k = 0; k < 8; ++k) {
        ASSERT_TRUE(nextRecord(*mgr, r)) << k;
        ASSERT_EQ(r.code, net::kRecvMessage) << k;
        net::DecodedMsg d;
        ASSERT_TRUE(net::MsgFormatG::decode(r.msg.data(), uint32_t(r.msg.size()), d));
        EXPECT_EQ(d.msgId, 50 + k);
    }
    // The broken record comes after all eight messages, as it happened, although it entered the
    // queue only once some were taken out.
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvBroken);
    EXPECT_EQ(r.conn, 2u);
    ASSERT_TRUE(server.setEcho(true));
    EXPECT_TRUE(echoBarrier(*mgr, 1, 913).empty());
}

// A descriptor closed elsewhere makes select fail for the whole set. The manager must find the bad
// one, report it as broken and go on with the rest.
TEST_F(SocketManagerTest, ADescriptorThatWentBadIsReportedBrokenByTheRebuild) {
    start();
    connect(1);
    connect(2);
    const int c1 = server.waitAccept();
    ASSERT_GT(server.waitAccept(), 0);
    // Closed behind the manager's back: its bit is still in the select sets.
    mgr->lock();
    net::ClientSocket* sock = mgr->getConnectByIndex(1);
    ASSERT_NE(sock, nullptr);
    // Closed under the lock, so the socket thread cannot be using the same connection object at
    // that moment.
    EXPECT_TRUE(sock->Close());
    mgr->unlock();

    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvBroken);
    EXPECT_EQ(r.conn, 1u);
    EXPECT_TRUE(engine::LogCapture::contains("__XX_SOCK_ERROR__ select err rebuild fdset EBADF:" +
                                             std::to_string(EBADF)));
    // Handled like any other break: no longer live, but the address is kept for a later
    // re-opening.
    EXPECT_EQ(mgr->getConnectByIndex(1), nullptr);
    EXPECT_EQ(mgr->IPforConnIndex(1), host);
    EXPECT_TRUE(server.waitClosed(c1));
    EXPECT_TRUE(echoBarrier(*mgr, 2, 914).empty());
    // One rebuild is enough; a bad descriptor left in the set would make select fail again on each
    // pass.
    EXPECT_EQ(countLog("select err rebuild"), 1);
}

// ---- signals, descriptor limits, connects nobody answers

std::atomic<int> g_signals{0};
// A signal handler may interrupt code at any point, so it does nothing beyond raising an atomic
// counter.
void countSignal(int) { g_signals.fetch_add(1); }

// An interrupted system call is not a broken connection: the manager must carry on with the same
// sockets and the same position in each message.
TEST_F(SocketManagerTest, SignalsThatInterruptTheSocketThreadLoseNothing) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = countSignal;  // no SA_RESTART: interrupted calls fail with EINTR
    sigemptyset(&sa.sa_mask);
    struct sigaction old;
    // The previous handler is saved, since signal settings belong to the whole process and outlive
    // this test.
    ASSERT_EQ(sigaction(SIGUSR2, &sa, &old), 0);

    HookRule rule;
    std::atomic<bool> haveThread{false};
    pthread_t socketThread{};
    rule.hook = [&](uint32_t, const char*, uint32_t) {
        if (!haveThread.load()) {
            // The hook runs on the socket thread, so this is its own id. It is stored before the
            // flag is raised, so whoever sees the flag also sees a valid id.
            socketThread = pthread_self();
            haveThread.store(true);
        }
    };
    start(false, &rule);
    connect(1);
    // The echo passes through the framing rule, which makes sure that the hook has run before the
    // id is used.
    EXPECT_TRUE(echoBarrier(*mgr, 1, 920).empty());
    ASSERT_TRUE(haveThread.load());

    std::atomic<bool> stopKilling{false};
    std::thread killer([&] {
        while (!stopKilling.load()) {
            pthread_kill(socketThread, SIGUSR2);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Traffic both ways while the signals rain, until one hit a select.
    const auto t0 = Clock::now();
    // Large enough to need several sends and reads, so signals can also fall in the middle of one
    // message.
    const std::string large = messageG(921, GameServerProcess::patternBytes(100000));
    uint32_t id = 1000;
    int rounds = 0;
    // Runs at least 20 rounds and then on until the log shows an interrupted select, because
    // nobody can time a signal to hit one. The 15 seconds keep the loop finite.
    while ((rounds < 20 || !engine::LogCapture::contains("__XX_SOCK_ERROR__ select err EINTR:")) &&
           msSince(t0) < 15000) {
        EXPECT_TRUE(echoBarrier(*mgr, 1, id++).empty()) << rounds;
        ASSERT_TRUE(mgr->SendMessage(1, large.data(), uint32_t(large.size())));
        Rec r;
        ASSERT_TRUE(nextRecord(*mgr, r));
        ASSERT_EQ(r.code, net::kRecvMessage);
        EXPECT_TRUE(r.msg == large) << rounds;
        ++rounds;
    }
    stopKilling.store(true);
    // Joined before the old handler returns: by default SIGUSR2 ends the process, so no further
    // signal may be sent after that.
    killer.join();
    sigaction(SIGUSR2, &old, nullptr);
    EXPECT_GT(g_signals.load(), 0);
    EXPECT_TRUE(engine::LogCapture::contains("__XX_SOCK_ERROR__ select err EINTR:" + std::to_string(EINTR)));
    EXPECT_FALSE(engine::LogCapture::contains("onDisconnected"));
    EXPECT_TRUE(echoBarrier(*mgr, 1, id).empty());
}

// select can only watch descriptors numbered below FD_SETSIZE, and a larger one would write
// outside its bit set. Such a connection must fail cleanly and leave the manager working.
TEST_F(SocketManagerTest, AConnectionBeyondTheDescriptorLimitOfSelectFailsAndTheNextOneWorks) {
    rlimit lim;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    const rlimit saved = lim;
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < rlim_t(FD_SETSIZE) + 64)
        GTEST_SKIP() << "descriptor limit " << lim.rlim_max << " below FD_SETSIZE";
    // Raises the soft limit just past FD_SETSIZE, so a socket with such a number can be opened at
    // all.
    if (lim.rlim_cur < rlim_t(FD_SETSIZE) + 64) {
        lim.rlim_cur = rlim_t(FD_SETSIZE) + 64;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
    }
    start();
    // Every number below FD_SETSIZE taken: the next socket lands above it.
    std::vector<int> fillers;
    for (;;) {
        // open gives the lowest free number, so repeating it fills every gap until the numbers
        // below FD_SETSIZE are used up.
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        fillers.push_back(fd);
        if (fd >= FD_SETSIZE - 1) break;
    }
    connect(1, net::kRecvConnectFailed);
    EXPECT_TRUE(engine::LogCapture::contains("[c++][SocketManager] connIndex:[1] sock:"));
    EXPECT_TRUE(engine::LogCapture::contains("beyond FD_SETSIZE:" + std::to_string(FD_SETSIZE)));
    EXPECT_TRUE(engine::LogCapture::contains("onConnectFailed connIndex:[1] address:[" + address() +
                                             "] connect failed."));
    // Frees the low numbers and puts the old limit back, so the next connection gets a usable
    // descriptor.
    for (int fd : fillers) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    connect(2);
    EXPECT_TRUE(echoBarrier(*mgr, 2, 930).empty());
}

// A listener that never accepts, its queue full: the kernel drops further
// connection requests, so a connect to it is never answered.
struct DeafListener {
    int fd = -1;
    uint16_t port = 0;
    // The client sockets stay open for the life of the object, as they are what keeps the
    // listener's queue full.
    std::vector<int> queued;
    bool start() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port is left at 0, so the kernel picks a free one; getsockname then writes it back
        // into the same address, which the connects below use.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 0) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        port = ntohs(a.sin_port);
        // Connect until one is not answered within 300 ms.
        for (int k = 0; k < 16; ++k) {
            // Non-blocking, so connect returns at once and the wait is left to poll with its own
            // limit.
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            queued.push_back(c);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            pollfd p{c, POLLOUT, 0};
            // 0 means that poll ran out of time: the connection was neither accepted nor refused,
            // which is the state the test needs. How many fit before that depends on the kernel,
            // so up to 16 are tried.
            if (::poll(&p, 1, 300) == 0) return true;
        }
        return false;
    }
    ~DeafListener() {
        for (int c : queued) ::close(c);
        if (fd >= 0) ::close(fd);
    }
};

TEST_F(SocketManagerTest, AConnectNobodyAnswersEndsAtTheConnectBound) {
    DeafListener deaf;
    ASSERT_TRUE(deaf.start());
    start();
    // In milliseconds. Without a bound of its own, the attempt would last as long as the system
    // keeps repeating its connection requests.
    mgr->setConnectTimeout(500);
    const auto t0 = Clock::now();
    ASSERT_TRUE(mgr->addConnect(1, "127.0.0.1", deaf.port));
    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvConnectFailed);
    EXPECT_EQ(r.conn, 1u);
    // Leaves 50 ms for timer rounding, and still shows that the failure came from the bound and
    // not from an immediate refusal.
    EXPECT_GE(msSince(t0), 450);
    EXPECT_TRUE(engine::LogCapture::contains("onConnectFailed connIndex:[1] address:[127.0.0.1:" +
                                             std::to_string(deaf.port) + "] connect failed."));
    // The thread is free again at once.
    connect(2);
    EXPECT_TRUE(echoBarrier(*mgr, 2, 940).empty());
}

}  // namespace
