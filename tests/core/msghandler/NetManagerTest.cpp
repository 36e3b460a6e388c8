// The network manager's frame pump with a recording delegate: one record per
// frame in the socket thread's order, the once-only init, the HTTP result
// path and the network-state callback.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/net/IMessageProtocolDelegate.h"
#include "core/net/MsgFormatG.h"
#include "core/net/NetLimits.h"
#include "core/net/NetManager.h"
#include "engine/base/CCInteger.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "tests/servers/GameServerProcess.h"
#include "tests/support/ScriptHost.h"

using vorn_test::GameServerProcess;
using vorn_test::ServerSend;

namespace {

using Clock = std::chrono::steady_clock;

// Turns each callback into one string, so a single vector comparison checks kind, arguments, order
// and count together. It implements both delegate interfaces, so the same object can be registered
// for socket or HTTP events.
struct Recorder : IMessageProtocolDelegate, net::IHttpProtocolDelegate {
    std::vector<std::string> calls;
    void process(uint32_t c, const char* m, uint32_t n) override {
        net::DecodedMsg d;
        // A message that fails to decode is recorded as "bad" instead of being skipped, so it
        // still shows up in the comparison. Connection 4 with message id 50 gives "msg 4 50".
        calls.push_back("msg " + std::to_string(c) + " " +
                        (net::MsgFormatG::decode(m, n, d) ? std::to_string(d.msgId) : "bad"));
    }
    void onConnectSuccess(uint32_t c) override { calls.push_back("ok " + std::to_string(c)); }
    void onConnectFail(uint32_t c) override { calls.push_back("fail " + std::to_string(c)); }
    void onConnectBroken(uint32_t c) override { calls.push_back("broken " + std::to_string(c)); }
    void onHttpResult(const net::HttpResult& r) override {
        calls.push_back("http " + std::to_string(r.status) + " " + r.text + " " + std::string(r.data, r.length));
    }
};

// The recorders are members, so they are destroyed only after TearDown has shut down and released
// the manager that holds pointers to them.
class NetManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Capturing starts before the reset and the manager's construction, so lines logged by
        // either are caught too.
        engine::LogCapture::start();
        vorn_test::resetEngineState();
        ASSERT_TRUE(server.started());
        net = new NetManager();
    }
    void TearDown() override {
        net->shutdown();
        net->release();
        vorn_test::resetEngineState();
        engine::LogCapture::stop();
    }
    void step() { engine::CCDirector::sharedDirector()->stepFrame(1.0f / 60); }
    // Waits until the receive queue holds at least `bytes` more than when freeBefore was read. No
    // frame may run meanwhile: a record taken out would distort the unsigned difference. The first
    // test waits for 12 + 2 * 38 = 88 bytes.
    bool waitQueued(uint32_t freeBefore, uint32_t bytes) {
        const auto t0 = Clock::now();
        while (freeBefore - net->socketManager().receiveQueueFree() < bytes) {
            // Turns a lost message into a failed assertion instead of a hang.
            if (Clock::now() - t0 > std::chrono::seconds(20)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    GameServerProcess server;
    NetManager* net = nullptr;
    Recorder first, second;
};

TEST_F(NetManagerTest, AConnectEventAndMessagesKeepTheSocketThreadsOrderOnePerFrame) {
    net->init(&first, false);
    net->init(&second, true);  // changes nothing
    // The first init's delegate keeps its place here too, which the empty second.calls below
    // confirms.
    net->registerSocketProtocolDelegate(&second);
    ASSERT_EQ(net->run(), 1);
    // Read before connecting, because the socket thread may queue the connected record at any
    // moment afterwards.
    const uint32_t freeBefore = net->socketManager().receiveQueueFree();
    ASSERT_TRUE(net->addConnect(4, server.host().c_str(), server.portG()));
    ASSERT_GT(server.waitAccept(), 0);
    ServerSend two;
    two.id = 50;
    two.body = "ab";
    two.count = 2;
    ASSERT_TRUE(server.send(two));
    // The connected record (length word + code + index) and two messages.
    ASSERT_TRUE(waitQueued(freeBefore, (4 + 8) + 2 * (4 + 8 + 24 + 2)));
    // All three records are already queued, so seeing just one call proves the limit per frame and
    // not a slow arrival.
    step();
    EXPECT_EQ(first.calls, std::vector<std::string>({"ok 4"}));
    step();
    step();
    // The fourth frame for three records finds nothing left and must add no call.
    step();
    EXPECT_EQ(first.calls, std::vector<std::string>({"ok 4", "msg 4 50", "msg 4 51"}));
    EXPECT_TRUE(second.calls.empty());

    // Without a delegate records are taken and nothing is called.
    net->unregisterSocketProtocolDelegate(&second);  // not the delegate: ignored
    net->unregisterSocketProtocolDelegate(&first);
    ASSERT_TRUE(net->removeConnect(4));
    EXPECT_EQ(net->IPforConnIndex(4), "");
}

TEST_F(NetManagerTest, HttpResultsReachEveryHttpDelegateOncePerFrame) {
    net->registerHttpProtocolDelegate(&first);
    net->registerHttpProtocolDelegate(&first);  // no duplicates
    net->registerHttpProtocolDelegate(&second);
    EXPECT_EQ(net->RequestHTTP_GET("http://127.0.0.1:1/x", 1), 0);  // accepted, never performed
    // Results are posted straight into the queue, so the test depends on no real transfer.
    ASSERT_TRUE(net->httpManager().postResult(200, "tag", "body", 4));
    ASSERT_TRUE(net->httpManager().postResult(404, "", "", 0));
    step();
    EXPECT_EQ(first.calls, std::vector<std::string>({"http 200 tag body"}));
    EXPECT_EQ(second.calls, first.calls);
    // Unregistering between the two frames means the queued 404 reaches only the first recorder.
    net->unregisterHttpProtocolDelegate(&second);
    step();
    EXPECT_EQ(first.calls.size(), 2u);
    // Text and body are both empty, which leaves the two separating spaces at the end.
    EXPECT_EQ(first.calls[1], "http 404  ");
    EXPECT_EQ(second.calls.size(), 1u);

    // A result larger than the reader's buffer is dropped with its line.
    char small[8];
    net::HttpResult r;
    ASSERT_TRUE(net->httpManager().postResult(200, "long text", "0123456789", 10));
    // The 10-byte body alone exceeds the 8-byte buffer. The pending count of 0 below shows that
    // the refused result is consumed, so it can't block later ones.
    EXPECT_EQ(net->httpManager().PeekMessage(small, sizeof small, r), -1);
    EXPECT_TRUE(engine::LogCapture::contains("Error: PeekMessage(http) buffer_len:[8] smaller than msg.length:["));
    EXPECT_EQ(net->httpManager().pendingCount(), 0);
}

TEST_F(NetManagerTest, NetworkStateChangesAreLoggedAndDownloadsNeedEveryArgument) {
    engine::CCInteger* state = new engine::CCInteger(3);
    engine::CCInteger* can = new engine::CCInteger(0);
    net->onReceiveNetworkStateChange(state, can);
    EXPECT_TRUE(engine::LogCapture::contains("[c++][NetManager]onReceiveNetworkStateChange: can_connect=0, state=3"));
    EXPECT_TRUE(engine::LogCapture::contains("[c++][NetManager]onReceiveNetworkStateChange: can_connect changed to 0"));
    EXPECT_FALSE(net->canConnect());
    EXPECT_EQ(net->lastNetworkState(), 3);
    // Without this the "changed to" line from the first call would still match below.
    engine::LogCapture::clear();
    // Same values again: only a real change of can_connect may log one.
    net->onReceiveNetworkStateChange(state, can);
    EXPECT_FALSE(engine::LogCapture::contains("changed to"));
    state->release();
    can->release();

    // Each call spoils a different argument: a null URL, an empty path, then an empty name.
    EXPECT_FALSE(net->Download(nullptr, "/tmp/x", "n"));
    EXPECT_FALSE(net->Download("http://127.0.0.1/x", "", "n"));
    EXPECT_FALSE(net->Download("http://127.0.0.1/x", "/tmp/x", ""));
}

}  // namespace
