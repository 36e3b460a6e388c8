// The connection manager against the loopback game server: connections,
// breaks, re-opening, removal, framing of real socket reads and the
// receive queue's back-pressure. Records are read from the manager's receive
// queue the way the frame pump reads them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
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
const int kBoundMs = 10000;

int64_t msSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

struct Rec {
    int32_t code = -1;
    uint32_t conn = 0;
    std::string msg;
};

// Takes the next receive record, waiting for the socket thread up to a bound.
bool nextRecord(net::SocketManager& m, Rec& out, int timeoutMs = kBoundMs) {
    static std::vector<char> buffer(net::kRecvRingSize);
    const auto t0 = Clock::now();
    for (;;) {
        uint32_t conn = 0;
        int32_t code = -1;
        const int n = m.PeekMessage(buffer.data(), uint32_t(buffer.size()), conn, code);
        if (code != -1) {
            out.code = code;
            out.conn = conn;
            out.msg.assign(buffer.data(), size_t(n));
            return true;
        }
        if (msSince(t0) > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool waitLog(const std::string& text, int timeoutMs = kBoundMs) {
    const auto t0 = Clock::now();
    while (!engine::LogCapture::contains(text)) {
        if (msSince(t0) > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int countLog(const std::string& text) {
    int n = 0;
    for (const auto& line : engine::LogCapture::lines())
        if (line.text.find(text) != std::string::npos) ++n;
    return n;
}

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
    EXPECT_TRUE(m.SendMessage(conn, msg.data(), uint32_t(msg.size())));
    Rec r;
    while (nextRecord(m, r)) {
        if (r.code == net::kRecvMessage && r.conn == conn && r.msg == msg) return before;
        before.push_back(r);
    }
    ADD_FAILURE() << "no echo on connection " << conn;
    return before;
}

class SocketManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::LogCapture::start();
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(server.setEcho(true));
        host = server.host();
        port = server.portG();
    }
    void TearDown() override {
        mgr.reset();
        engine::LogCapture::stop();
    }
    net::SocketManager& start(bool autoReconnect = false, net::IFrameRule* rule = &net::MsgFormatG::frameRule()) {
        mgr.reset(new net::SocketManager);
        mgr->init(autoReconnect);
        mgr->registerConnectProcessDelegate(rule);
        EXPECT_EQ(mgr->RunThread(), 1);
        return *mgr;
    }
    // Adds a connection and takes its record, which must be `code`.
    void connect(uint32_t index, int32_t code = net::kRecvConnected) {
        ASSERT_TRUE(mgr->addConnect(index, host.c_str(), port));
        Rec r;
        ASSERT_TRUE(nextRecord(*mgr, r));
        EXPECT_EQ(r.code, code);
        EXPECT_EQ(r.conn, index);
    }
    std::string address() const { return host + ":" + std::to_string(port); }

    GameServerProcess server;
    std::string host;
    uint16_t port = 0;
    std::unique_ptr<net::SocketManager> mgr;
};

TEST_F(SocketManagerTest, ConnectsAnswersAddressQueriesAndRefusesDuplicateIndexes) {
    mgr.reset(new net::SocketManager);
    EXPECT_EQ(mgr->RunThread(), 0);  // queues not installed yet
    mgr->init(false);
    mgr->registerConnectProcessDelegate(&net::MsgFormatG::frameRule());
    ASSERT_TRUE(mgr->addConnect(1, host.c_str(), port));
    EXPECT_FALSE(mgr->addConnect(1, host.c_str(), port));  // still waiting to be opened
    EXPECT_TRUE(engine::LogCapture::contains("adding socket has find connindex[1]"));
    ASSERT_EQ(mgr->RunThread(), 1);

    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvConnected);
    EXPECT_EQ(r.conn, 1u);
    EXPECT_TRUE(r.msg.empty());
    EXPECT_GT(server.waitAccept(), 0);
    EXPECT_TRUE(engine::LogCapture::contains("onConnect connIndex:[1] address:[" + address() + "] connected success."));

    EXPECT_FALSE(mgr->addConnect(1, host.c_str(), port));
    EXPECT_TRUE(engine::LogCapture::contains("client socket has find connindex[1]"));
    EXPECT_EQ(mgr->IPforConnIndex(1), host);
    EXPECT_EQ(mgr->PortForConnIndex(1), port);
    EXPECT_EQ(mgr->IPforConnIndex(2), "");
    EXPECT_EQ(mgr->PortForConnIndex(2), 0);
    mgr->lock();
    net::ClientSocket* sock = mgr->getConnectByIndex(1);
    ASSERT_NE(sock, nullptr);
    EXPECT_TRUE(sock->connected());
    EXPECT_EQ(mgr->getConnectByIndex(2), nullptr);
    mgr->unlock();

    // A message goes out whole; an unknown index is refused.
    const std::string msg = messageG(300, std::string("a\0b", 3));
    EXPECT_FALSE(mgr->SendMessage(2, msg.data(), uint32_t(msg.size())));
    ASSERT_TRUE(mgr->SendMessage(1, msg.data(), uint32_t(msg.size())));
    auto got = server.received(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 300u);
    EXPECT_EQ(got[0].type, 7u);
    EXPECT_EQ(got[0].body, std::string("a\0b", 3));
}

TEST_F(SocketManagerTest, SendRefusesMessagesLargerThanTheSendQueueCarries) {
    start();
    connect(1);
    ASSERT_TRUE(server.setEcho(false));
    std::string big = messageG(5, std::string(net::kMaxSendMessage - net::MsgFormatG::kHeaderSize, 'x'));
    ASSERT_EQ(big.size(), size_t(net::kMaxSendMessage));
    std::string tooBig = big + "y";
    EXPECT_FALSE(mgr->SendMessage(1, tooBig.data(), uint32_t(tooBig.size())));
    EXPECT_TRUE(engine::LogCapture::contains("bigger than limit:[131000]"));
    ASSERT_TRUE(mgr->SendMessage(1, big.data(), uint32_t(big.size())));
    auto got = server.received(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].length, net::kMaxSendMessage - net::MsgFormatG::kHeaderSize);
    EXPECT_EQ(got[0].body, big.substr(net::MsgFormatG::kHeaderSize));
}

TEST_F(SocketManagerTest, AConnectToNothingListeningFailsOnce) {
    start();
    ASSERT_TRUE(server.refuse());
    connect(1, net::kRecvConnectFailed);
    EXPECT_TRUE(engine::LogCapture::contains("onConnectFailed connIndex:[1] address:[" + address() + "] connect failed."));
    EXPECT_TRUE(engine::LogCapture::contains("onConnectFailed erase connIndex:[1] from m_reconnectingMap."));
    EXPECT_EQ(mgr->IPforConnIndex(1), host);  // kept for a later reConnect
    EXPECT_EQ(mgr->PortForConnIndex(1), port);

    ASSERT_TRUE(server.listen());
    connect(2);  // the very next record: no second failure for 1
    EXPECT_TRUE(echoBarrier(*mgr, 2, 900).empty());
    EXPECT_EQ(countLog("reconnet to"), 0);
}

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
    EXPECT_FALSE(mgr->SendMessage(1, "x", 1));

    const auto t0 = Clock::now();
    mgr->reConnect(1, 1);
    EXPECT_TRUE(engine::LogCapture::contains("reConnect found connIndex:[1] from m_disconnectedMap"));
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_GE(msSince(t0), 1000);
    EXPECT_EQ(r.code, net::kRecvConnected);
    EXPECT_EQ(r.conn, 1u);
    EXPECT_GT(server.waitAccept(), first);
    EXPECT_TRUE(engine::LogCapture::contains("_check_reconnecting connIndex:1 1th reconnet to " + address() +
                                             " after 1 secs"));
    EXPECT_TRUE(echoBarrier(*mgr, 1, 901).empty());  // broken exactly once

    // The disconnected record is gone: once removed, nothing answers for 1.
    mgr->removeConnect(1);
    EXPECT_EQ(mgr->IPforConnIndex(1), "");
}

TEST_F(SocketManagerTest, ReConnectOfAnUnknownOrPendingIndexDoesNothingMore) {
    start();
    connect(1);
    connect(2);
    mgr->reConnect(42, 1);
    EXPECT_TRUE(engine::LogCapture::contains("reConnect connIndex:[42] delaySecs:[1]"));
    EXPECT_FALSE(engine::LogCapture::contains("reConnect add connIndex:[42]"));

    const int c1 = server.waitAccept();
    ASSERT_GT(server.waitAccept(), 0);
    ASSERT_TRUE(server.closeConnection(c1));
    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvBroken);
    mgr->reConnect(1, 1);
    ASSERT_TRUE(waitLog("_check_reconnecting add connIndex:[1] to m_reconnectingMap"));
    mgr->reConnect(1, 1);
    EXPECT_TRUE(engine::LogCapture::contains("reConnect found connIndex:[1] from m_reconnectingMap"));
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvConnected);
    EXPECT_EQ(r.conn, 1u);
    EXPECT_TRUE(echoBarrier(*mgr, 2, 902).empty());
    EXPECT_TRUE(echoBarrier(*mgr, 1, 903).empty());
    EXPECT_EQ(countLog("reconnet to"), 1);
    EXPECT_EQ(countLog("reConnect add connIndex:[1]"), 1);
}

TEST_F(SocketManagerTest, RemoveConnectOfALiveConnectionPostsNothing) {
    start();
    connect(1);
    connect(2);
    const int c1 = server.waitAccept();
    ASSERT_GT(server.waitAccept(), 0);

    EXPECT_TRUE(mgr->removeConnect(1));
    EXPECT_EQ(mgr->getConnectByIndex(1), nullptr);  // at once
    EXPECT_EQ(mgr->IPforConnIndex(1), "");
    EXPECT_FALSE(mgr->SendMessage(1, "x", 1));
    EXPECT_TRUE(engine::LogCapture::contains("old maxsock:"));
    EXPECT_TRUE(engine::LogCapture::contains("new maxsock:"));
    EXPECT_TRUE(server.waitClosed(c1));  // the socket thread closed it
    EXPECT_TRUE(echoBarrier(*mgr, 2, 904).empty());
    EXPECT_FALSE(engine::LogCapture::contains("onDisconnected connIndex:[1]"));

    connect(1);  // the index is free again
}

TEST_F(SocketManagerTest, SendRecordsOfARemovedIndexAreDroppedNotBlocking) {
    start();
    connect(1);
    connect(2);
    ASSERT_TRUE(server.setEcho(false));
    server.waitAccept();
    const int c2 = server.waitAccept();
    const std::string m1 = messageG(1, "to one");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(mgr->SendMessage(1, m1.data(), uint32_t(m1.size())));
    mgr->removeConnect(1);
    const std::string m2 = messageG(2, "to two");
    ASSERT_TRUE(mgr->SendMessage(2, m2.data(), uint32_t(m2.size())));
    auto got = server.received(1, 10, c2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, "to two");
    EXPECT_TRUE(engine::LogCapture::contains("drop send record connIndex:[1]"));
}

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

    ASSERT_TRUE(server.refuse());
    const auto t0 = Clock::now();
    ASSERT_TRUE(server.closeConnection(c2));
    ASSERT_TRUE(nextRecord(*mgr, r, 20000));
    EXPECT_EQ(r.code, net::kRecvConnectFailed);
    EXPECT_EQ(r.conn, 1u);
    EXPECT_GE(msSince(t0), 3000);  // three attempts, a second apart
    for (const char* n : {"1th", "2th", "3th"})
        EXPECT_TRUE(engine::LogCapture::contains(std::string("reconnect ") + n + " failed")) << n;
    EXPECT_FALSE(engine::LogCapture::contains("reconnect 4th failed"));
    EXPECT_EQ(countLog("reconnet to"), 4);
    EXPECT_EQ(mgr->IPforConnIndex(1), host);
}

TEST_F(SocketManagerTest, AutoReconnectFirstConnectFailureGivesNeitherEventNorRetry) {
    start(true);
    ASSERT_TRUE(server.refuse());
    ASSERT_TRUE(mgr->addConnect(1, host.c_str(), port));
    ASSERT_TRUE(waitLog("onConnectFailed connIndex:[1]"));
    ASSERT_TRUE(server.listen());
    connect(2);
    // A retry would come a second after the failure and now succeed.
    const auto t0 = Clock::now();
    uint32_t id = 905;
    while (msSince(t0) < 1500) EXPECT_TRUE(echoBarrier(*mgr, 2, id++).empty());
    EXPECT_EQ(countLog("reconnet to"), 0);
    // The address is kept, so the script can still re-open it.
    EXPECT_EQ(mgr->IPforConnIndex(1), host);
    mgr->reConnect(1, 1);
    Rec r;
    ASSERT_TRUE(nextRecord(*mgr, r));
    EXPECT_EQ(r.code, net::kRecvConnected);
    EXPECT_EQ(r.conn, 1u);
}

struct FramingCase {
    const char* name;
    ServerSend send;
    int records;
};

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
    uint32_t id = 100;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.send.id = id;
        c.send.type = 9;
        ASSERT_TRUE(server.send(c.send));
        const std::string body = GameServerProcess::patternBytes(size_t(c.send.size));
        for (int k = 0; k < c.records; ++k) {
            Rec r;
            ASSERT_TRUE(nextRecord(*mgr, r));
            ASSERT_EQ(r.code, net::kRecvMessage);
            net::DecodedMsg d;
            ASSERT_TRUE(net::MsgFormatG::decode(r.msg.data(), uint32_t(r.msg.size()), d));
            EXPECT_EQ(d.msgId, id + uint32_t(k));
            EXPECT_EQ(d.type, 9u);
            EXPECT_EQ(d.wasInflated, c.send.compress);
            EXPECT_EQ(std::string(d.body, d.length), body);
        }
        id += 100;
    }
    EXPECT_TRUE(echoBarrier(*mgr, 1, 906).empty());
}

TEST_F(SocketManagerTest, FormatTConnectionsFrameByTheirOwnRule) {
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
        ASSERT_EQ(r.msg.size(), 20u);
        net::DecodedMsg d;
        ASSERT_TRUE(net::MsgFormatT::decode(r.msg.data(), uint32_t(r.msg.size()), d));
        EXPECT_EQ(d.msgId, 70 + k);
        EXPECT_EQ(std::string(d.body, d.length), "abcd");
    }
}

TEST_F(SocketManagerTest, AnImpossibleLengthClosesTheConnectionAsBroken) {
    start();
    uint32_t index = 1;
    for (bool garbage : {false, true}) {
        SCOPED_TRACE(garbage ? "garbage header" : "overlong header");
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
        ++index;
    }
}

// Waits until the receive ring has less than `free` bytes of room.
void waitRingBelow(net::SocketManager& m, uint32_t free) {
    const auto t0 = Clock::now();
    while (m.receiveQueueFree() >= free) {
        ASSERT_LT(msSince(t0), kBoundMs) << "the receive queue never filled";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST_F(SocketManagerTest, AFullReceiveQueueStallsReadingAndLosesNothing) {
    const int kSize = 20000;  // a record of 20036 bytes: the ring holds 26
    const uint32_t kRecord = kSize + 24 + 8 + 4;
    const std::string body = GameServerProcess::patternBytes(kSize);
    start();

    // 3 MB, far more than the ring and the receive buffer hold: the server
    // is slowed by TCP while the ring is full.
    connect(1);
    ASSERT_GT(server.waitAccept(), 0);
    ServerSend flood;
    flood.id = 1000;
    flood.size = kSize;
    flood.count = 150;
    flood.wait = false;
    ASSERT_TRUE(server.send(flood));
    waitRingBelow(*mgr, kRecord);

    // Then 25 messages, and a burst of 10 in one write that one read takes
    // whole while the ring has room for one: the other 9 wait in the
    // receive buffer with nothing left in the socket to wake the reader.
    auto drain = [&](uint32_t index, uint32_t firstId, int count) {
        for (int k = 0; k < count; ++k) {
            Rec r;
            ASSERT_TRUE(nextRecord(*mgr, r)) << index << " " << k;
            ASSERT_EQ(r.code, net::kRecvMessage) << k;
            ASSERT_EQ(r.conn, index);
            net::DecodedMsg d;
            ASSERT_TRUE(net::MsgFormatG::decode(r.msg.data(), uint32_t(r.msg.size()), d)) << k;
            ASSERT_EQ(d.msgId, firstId + uint32_t(k));
            ASSERT_EQ(std::string(d.body, d.length), body) << k;
        }
    };
    drain(1, 1000, 150);
    connect(2);
    ASSERT_GT(server.waitAccept(), 0);
    ServerSend first = flood;
    first.id = 2000;
    first.count = 25;
    first.wait = true;
    ASSERT_TRUE(server.send(first));
    waitRingBelow(*mgr, net::kRecvRingSize - 64 - 25 * kRecord + 1);
    ServerSend burst = first;
    burst.id = 2025;
    burst.count = 10;
    burst.mode = ServerSend::Mode::Together;
    ASSERT_TRUE(server.send(burst));
    waitRingBelow(*mgr, kRecord);
    drain(2, 2000, 35);

    EXPECT_TRUE(echoBarrier(*mgr, 1, 907).empty());  // both still connected, in step
    EXPECT_TRUE(echoBarrier(*mgr, 2, 908).empty());
}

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
    EXPECT_TRUE(idle.stop(0));
}

}  // namespace
