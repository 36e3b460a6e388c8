// The two script-facing message handlers, driven from Lua through the real
// application host against the loopback game server: connection events,
// received messages (empty, binary, compressed, with the extra word), the
// one-record-per-frame pump, outgoing headers, the length checks, the log
// lines, indexes beyond the signed range, a server restart and the engine's
// exit.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/net/MsgProcessHandler.h"
#include "core/net/NetManager.h"
#include "core/net/VornMsgProcessHandler.h"
#include "engine/base/CCLog.h"
#include "tests/servers/GameServerProcess.h"
#include "tests/servers/http/NginxServer.h"
#include "tests/support/ScriptHost.h"

using vorn_test::GameServerProcess;
using vorn_test::ScriptHost;
using vorn_test::ServerSend;

namespace {

using Clock = std::chrono::steady_clock;

// Records every event with all its arguments; hex() shows binary data.
const char* kMain = R"(
events = {}
function hex(s)
  return (s:gsub(".", function(c) return string.format("%02x", string.byte(c)) end))
end
function record(...)
  events[#events + 1] = {...}
end
)";

// Gives each test its own server process and script host. The test thread runs the frames through
// `host`, and Lua's `events` table collects what the handlers report, so a test reads results by
// asking Lua for entries of that table.
class MsgHandlerTest : public ::testing::Test {
protected:
    // The fixture's members are already constructed here. If the server did not start, the test
    // body is skipped, but TearDown still runs and ends the capture.
    void SetUp() override {
        engine::LogCapture::start();
        ASSERT_TRUE(server.started());
    }
    void TearDown() override { engine::LogCapture::stop(); }

    // Asks Lua for the current length each time. Entries are only appended, so the number of an
    // earlier event stays valid.
    int events() { return std::stoi(host.eval("#events")); }
    // Both numbers count from 1 as in Lua: arg(2, 1) is the name of the second event. The result
    // is text, so numbers are compared as strings.
    std::string arg(int event, int index) {
        return host.eval("events[" + std::to_string(event) + "][" + std::to_string(index) + "]");
    }
    // Steps frames (the socket thread runs meanwhile) until pred holds, within a bound.
    bool stepUntil(const std::function<bool()>& pred, int boundMs = 20000) {
        const auto t0 = Clock::now();
        // The condition is tested before the first step, so one that already holds costs no frame.
        // The time limit is looked at between steps and does not interrupt one.
        while (!pred()) {
            if (Clock::now() - t0 > std::chrono::milliseconds(boundMs)) return false;
            host.step(1);
            // Gives the socket thread time to work; without the pause the loop would mostly spin
            // through empty frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Waits for at least n events, so an extra one does not hang the wait. A test that needs an
    // exact number steps some more frames and then compares events() itself.
    bool stepUntilEvents(int n) {
        return stepUntil([&] { return events() >= n; });
    }
    // Waits, without stepping a frame, until the receive queue holds `bytes` more.
    bool waitQueued(net::SocketManager& m, uint32_t freeBefore, uint32_t bytes) {
        const auto t0 = Clock::now();
        // Queued bytes show as lost free space. `freeBefore` must be read before the server sends,
        // and no frame may run meanwhile: if the free space grew beyond it, the unsigned
        // difference would wrap to a huge number and end the wait at once.
        while (freeBefore - m.receiveQueueFree() < bytes) {
            if (Clock::now() - t0 > std::chrono::seconds(20)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // The tests take an empty string as success, so comparing with "" prints any other text in the
    // failure.
    std::string run(const std::string& code) { return host.run(code); }
    // The ports are returned as text because they are spliced into Lua source.
    std::string g() const { return std::to_string(server.portG()); }
    std::string t() const { return std::to_string(server.portT()); }

    // Declared before `host`, so it is destroyed after it: the server process is still there while
    // the client side is taken down.
    GameServerProcess server;
    ScriptHost host{{{"scripts/main.lua", kMain}}};
};

TEST_F(MsgHandlerTest, FormatGEventsCarryBodiesWholeAndInflated) {
    // The script handler is registered before connecting, so the connect event has somewhere to
    // go.
    ASSERT_EQ(run("h = VornMsgProcessHandler:getInstance(); h:registerScriptHandler(record)\n"
                  "ok = h:connectToServer(3, '127.0.0.1', " + g() + ")"), "");
    EXPECT_EQ(host.eval("ok"), "true");
    ASSERT_TRUE(stepUntilEvents(1));
    EXPECT_EQ(host.eval("#events[1]"), "7");
    // A connect event has the same seven arguments as a message. The unused ones are filled with a
    // single space and zeros.
    for (int i = 1; i <= 7; ++i) {
        static const char* expected[] = {"connect_success", "3", " ", "0", "0", "0", "0"};
        EXPECT_EQ(arg(1, i), expected[i - 1]) << i;
    }
    const int conn = server.waitAccept();
    ASSERT_GT(conn, 0);

    ServerSend empty;
    empty.id = 10;
    ServerSend binary;
    binary.id = 11;
    binary.type = 5;
    // The length is given explicitly because the literal contains zero bytes, at which the
    // one-argument constructor would stop.
    binary.body = std::string("a\0b\0", 4);
    ServerSend packed;
    packed.id = 12;
    // Only a size is set here, and the server fills the body with its pattern. The script must see
    // the 1000 inflated bytes and the inflated length, not the compressed ones.
    packed.size = 1000;
    packed.compress = true;
    ServerSend extra;
    extra.id = 13;
    extra.body = "x";
    // Above 2^31, so an extra word passed on as a signed number would arrive negative.
    extra.extra = 0xfffffff0u;
    for (const ServerSend* m : {&empty, &binary, &packed, &extra}) ASSERT_TRUE(server.send(*m));
    // One connect event plus the four messages, which arrive in the order they were sent.
    ASSERT_TRUE(stepUntilEvents(5));

    // (name, index, data, length, id, type, extra)
    EXPECT_EQ(arg(2, 1), "netmsg");
    // An empty body reaches the script as a single space. Only the length argument, 0, tells it
    // from a real one-byte body.
    EXPECT_EQ(arg(2, 3), " ");
    EXPECT_EQ(arg(2, 4), "0");
    EXPECT_EQ(arg(2, 5), "10");
    // Compared as hex, which shows that both zero bytes came through Lua.
    EXPECT_EQ(host.eval("hex(events[3][3])"), "61006200");
    EXPECT_EQ(arg(3, 4), "4");
    EXPECT_EQ(arg(3, 6), "5");
    EXPECT_EQ(host.eval("hex(events[4][3]) == '" + GameServerProcess::toHex(GameServerProcess::patternBytes(1000)) +
                        "'"),
              "true");
    EXPECT_EQ(arg(4, 4), "1000");
    EXPECT_EQ(arg(5, 7), std::to_string(0xfffffff0u));
    EXPECT_EQ(arg(5, 2), "3");
}

TEST_F(MsgHandlerTest, MessagesThatArriveTogetherReachTheScriptOnePerFrameInOrder) {
    ASSERT_EQ(run("h = VornMsgProcessHandler:getInstance(); h:registerScriptHandler(record)\n"
                  "h:connectToServer(1, '127.0.0.1', " + g() + ")"), "");
    ASSERT_TRUE(stepUntilEvents(1));
    ASSERT_GT(server.waitAccept(), 0);

    // The C++ singleton is the object the script is using, so this is the queue that its messages
    // pass through.
    net::SocketManager& m = VornMsgProcessHandler::getInstance()->netManager()->socketManager();
    // Taken before the send, as the baseline for waitQueued.
    const uint32_t freeBefore = m.receiveQueueFree();
    ServerSend three;
    three.id = 20;
    three.body = "xyz";
    three.count = 3;
    three.mode = ServerSend::Mode::Together;
    ASSERT_TRUE(server.send(three));
    // Each record: length word, code and index, 24-byte header, body.
    ASSERT_TRUE(waitQueued(m, freeBefore, 3 * (4 + 8 + 24 + 3)));
    std::string ids;
    for (int frame = 1; frame <= 3; ++frame) {
        host.step(1);
        // Event 1 is the connect, so frame 1 must bring the count to exactly 2. A pump that
        // drained the queue in one frame would give 4.
        ASSERT_EQ(events(), 1 + frame) << "frame " << frame;
        ids += arg(1 + frame, 5) + " ";
    }
    EXPECT_EQ(ids, "20 21 22 ");
}

TEST_F(MsgHandlerTest, OutgoingFormatGHeadersAndLengthChecks) {
    // The first send happens before any connect, to show that it returns false and raises no
    // error.
    ASSERT_EQ(run("h = VornMsgProcessHandler:getInstance(); h:registerScriptHandler(record)\n"
                  "before = h:sendMessageToDefault(1, 1, 'x', 1)\n"
                  "h:connectToServer(3, '127.0.0.1', " + g() + ")"), "");
    EXPECT_EQ(host.eval("before"), "false");  // no connection yet
    ASSERT_TRUE(stepUntilEvents(1));
    ASSERT_GT(server.waitAccept(), 0);

    // The last argument is the number of bytes to send. 8 covers 'hi', the zero and 'there'; 2
    // sends just a prefix; 4 is more than 'abc' holds and -1 is negative, so both are refused. The
    // call to the default names no connection and goes to the one made above.
    ASSERT_EQ(run("h:setCurDistrict(9); h:setNetGroup(4)\n"
                  "r = {h:sendMessage(3, 300, 6, 'hi\\0there', 8), h:sendMessage(3, 301, 0, 'hi\\0there', 2),\n"
                  "     h:sendMessage(3, 302, 0, 'abc', 4), h:sendMessage(3, 303, 0, 'abc', -1),\n"
                  "     h:sendMessageToDefault(304, 2, '', 0), h:getNetGroup()}"),
              "");
    EXPECT_EQ(host.eval("table.concat({tostring(r[1]), tostring(r[2]), tostring(r[3]), tostring(r[4]), "
                        "tostring(r[5]), tostring(r[6])}, ' ')"),
              "true true false false true 4");
    EXPECT_TRUE(engine::LogCapture::contains("[c++][VornMsgProcessHandler] sendMessage: length 4 does not fit"));

    bool ok = false;
    auto got = server.received(3, 10, 0, &ok);
    ASSERT_TRUE(ok);
    // Five sends were tried and three arrive, so the refused ones put nothing on the wire. In the
    // list, 304 follows 301 directly.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, 300u);
    EXPECT_EQ(got[0].type, 6u);
    // District and group were set once on the handler and are written into the header of a message
    // that never mentions them.
    EXPECT_EQ(got[0].district, 9u);
    EXPECT_EQ(got[0].group, 4u);
    // The zero byte is part of the body, so the length argument rules and not a terminator.
    EXPECT_EQ(got[0].body, std::string("hi\0there", 8));
    EXPECT_EQ(got[1].body, "hi");
    EXPECT_EQ(got[2].id, 304u);
    EXPECT_EQ(got[2].body, "");
    EXPECT_EQ(got[2].length, 0u);
}

TEST_F(MsgHandlerTest, FormatTHandlerLogsIdsAndLengthsNeverBodies) {
    ASSERT_EQ(run("m = MsgProcessHandler:getInstance(); m:registerScriptHandler(record)\n"
                  "m:setUserId(77); m:setSessionId(88)\n"
                  "m:connectToServer(1, '127.0.0.1', " + t() + ")"), "");
    ASSERT_TRUE(stepUntilEvents(1));
    // This handler reports five arguments, not seven: name, index, data, length and message id.
    EXPECT_EQ(host.eval("#events[1]"), "5");
    EXPECT_EQ(arg(1, 1), "connect_success");
    EXPECT_EQ(arg(1, 3), " ");
    const int conn = server.waitAccept();
    ASSERT_GT(conn, 0);
    EXPECT_TRUE(engine::LogCapture::contains("[c++][MsgProcessHandler] add connect [127.0.0.1:" + t() + "] begin"));

    ASSERT_EQ(run("sent = m:sendMessage(1, 500, 'secret-token', 12)"), "");
    EXPECT_EQ(host.eval("sent"), "true");
    auto got = server.received(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].format, 't');
    EXPECT_EQ(got[0].id, 500u);
    // User and session come from the two setters called before the connect, not from the send
    // itself.
    EXPECT_EQ(got[0].user, 77u);
    EXPECT_EQ(got[0].session, 88u);
    EXPECT_EQ(got[0].body, "secret-token");
    // The line gives the size of the body in place of its text.
    EXPECT_TRUE(engine::LogCapture::contains("[c++][MsgProcessHandler] sendMessage:id=500, msg=<12 bytes>"));
    // Goes through the whole capture and not just the send line, so a body printed anywhere else
    // would be found too.
    for (const auto& line : engine::LogCapture::lines())
        EXPECT_EQ(line.text.find("secret-token"), std::string::npos) << line.text;

    ServerSend reply;
    reply.id = 9;
    reply.body = std::string("a\0c", 3);
    ASSERT_TRUE(server.send(reply));
    ASSERT_TRUE(stepUntilEvents(2));
    EXPECT_EQ(arg(2, 1), "netmsg");
    EXPECT_EQ(arg(2, 2), "1");
    // The zero in the middle must survive, so the check is on hex again.
    EXPECT_EQ(host.eval("hex(events[2][3])"), "610063");
    EXPECT_EQ(arg(2, 4), "3");
    EXPECT_EQ(arg(2, 5), "9");
    EXPECT_TRUE(engine::LogCapture::contains("[c++][MsgProcessHandler][process] receive data: , len=3, msgId=9"));

    // With the switch off the handler writes none of its lines.
    engine::LogCapture::clear();
    // Index 1 is still in use, so the second connect is refused. That covers a send and a failed
    // connect, both of which write a line while the switch is on.
    ASSERT_EQ(run("m:showNetworkLog(false); m:sendMessage(1, 501, 'x', 1); again = m:connectToServer(1, '127.0.0.1', " +
                  t() + ")"),
              "");
    EXPECT_EQ(host.eval("again"), "false");
    for (const auto& line : engine::LogCapture::lines())
        EXPECT_EQ(line.text.find("[c++][MsgProcessHandler]"), std::string::npos) << line.text;
}

TEST_F(MsgHandlerTest, ARefusedConnectKeepsTheDefaultIndexAndLogsTheFailure) {
    ASSERT_EQ(run("m = MsgProcessHandler:getInstance(); m:registerScriptHandler(record)\n"
                  "m:connectToServer(1, '127.0.0.1', " + t() + ")"), "");
    // Each connect is waited for before the next one starts, so the accept numbers can be matched
    // to indexes 1 and 2.
    ASSERT_TRUE(stepUntilEvents(1));
    const int first = server.waitAccept();
    ASSERT_EQ(run("m:connectToServer(2, '127.0.0.1', " + t() + ")"), "");
    ASSERT_TRUE(stepUntilEvents(2));
    const int second = server.waitAccept();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);

    // Two connects that must be refused at once: one reuses an index that is taken and the other
    // has an empty host. The send that follows shows where the default points after them.
    ASSERT_EQ(run("dup = m:connectToServer(1, '127.0.0.1', " + t() + ")\n"
                  "noHost = m:connectToServer(4, '', 1)\n"
                  "toDefault = m:sendMessageToDefault(600, 'd', 1)"),
              "");
    EXPECT_EQ(host.eval("dup"), "false");
    EXPECT_EQ(host.eval("noHost"), "false");
    EXPECT_TRUE(engine::LogCapture::contains("[c++][MsgProcessHandler] add connect [127.0.0.1:" + t() + "] failed"));
    // The default stays the last accepted index (2): index 0 may be another server.
    auto got = server.received(1, 10, second);
    // Only messages from the second connection are read, so a send that went to index 1 would not
    // be counted here.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 600u);
    EXPECT_EQ(MsgProcessHandler::getInstance()->defaultConnIndex(), 2u);
}

TEST_F(MsgHandlerTest, FailBreakAndReconnectAreReportedOnce) {
    // Before any connect nothing is there to reconnect or remove.
    ASSERT_EQ(run("h = VornMsgProcessHandler:getInstance(); h:registerScriptHandler(record)\n"
                  "early = {h:reconnectToServer(2), h:removeConnect(2)}"),
              "");
    // Both calls return false for an index that was never connected.
    EXPECT_EQ(host.eval("tostring(early[1]) .. tostring(early[2])"), "falsefalse");
    // Looks for an Android log line of error priority. A find result of 0 means that the text
    // starts with this prefix, which ends before the source line number, so the number is free to
    // change.
    bool assertLine = false;
    for (const auto& line : engine::LogCapture::lines())
        assertLine = assertLine || (line.kind == engine::LogKind::Android && line.priority == engine::ANDROID_LOG_ERROR &&
                                    line.text.find("sources/net/VornMsgProcessHandler function:reconnectToServer line:") == 0);
    EXPECT_TRUE(assertLine);

    // Nothing listens on the refused port: one "connect_fail".
    ASSERT_TRUE(server.refuse());
    // The script call itself succeeds; the refusal arrives later as an event.
    ASSERT_EQ(run("h:connectToServer(5, '127.0.0.1', " + g() + ")"), "");
    ASSERT_TRUE(stepUntilEvents(1));
    EXPECT_EQ(arg(1, 1), "connect_fail");
    EXPECT_EQ(arg(1, 2), "5");
    ASSERT_TRUE(server.listen());

    ASSERT_EQ(run("h:connectToServer(2, '127.0.0.1', " + g() + ")"), "");
    ASSERT_TRUE(stepUntilEvents(2));
    EXPECT_EQ(arg(2, 1), "connect_success");
    const int conn = server.waitAccept();
    // The server closes its side, and the client must notice that by itself.
    ASSERT_TRUE(server.closeConnection(conn));
    ASSERT_TRUE(stepUntilEvents(3));
    EXPECT_EQ(arg(3, 1), "connect_broken");
    EXPECT_EQ(arg(3, 2), "2");

    // Only the index is given, so the handler has to remember the address from the earlier
    // connect. The event that follows must carry the same index.
    ASSERT_EQ(run("again = h:reconnectToServer(2)"), "");
    EXPECT_EQ(host.eval("again"), "true");
    ASSERT_TRUE(stepUntilEvents(4));
    EXPECT_EQ(arg(4, 1), "connect_success");
    EXPECT_EQ(arg(4, 2), "2");
    // Extra frames give a repeated event the chance to show up before the exact count is checked.
    host.step(30);
    EXPECT_EQ(events(), 4);  // each happening once
}

TEST_F(MsgHandlerTest, ANewHandlerReplacesTheOldOne) {
    // The first handler counts its calls. It must stay at zero, because the second registration
    // takes its place before anything happens.
    ASSERT_EQ(run("old = 0\n"
                  "h = VornMsgProcessHandler:getInstance(); h:registerScriptHandler(function() old = old + 1 end)\n"
                  "h:registerScriptHandler(record)\n"
                  "h:connectToServer(1, '127.0.0.1', " + g() + ")"), "");
    ASSERT_TRUE(stepUntilEvents(1));
    EXPECT_EQ(host.eval("old"), "0");
    // The connection stays open, so the next message still arrives and is queued.
    ASSERT_EQ(run("h:unregisterScriptHandler()"), "");
    ASSERT_GT(server.waitAccept(), 0);
    net::SocketManager& q = VornMsgProcessHandler::getInstance()->netManager()->socketManager();
    const uint32_t freeBefore = q.receiveQueueFree();
    ServerSend m;
    m.id = 3;
    m.body = "z";
    ASSERT_TRUE(server.send(m));
    // One record with a one-byte body, 37 bytes in all. Seeing it queued first proves that the
    // pump had something to take.
    ASSERT_TRUE(waitQueued(q, freeBefore, 4 + 8 + 24 + 1));
    // The pump takes the message and, without a handler, calls nothing.
    ASSERT_TRUE(stepUntil([&] { return q.receiveQueueFree() == freeBefore; }));
    // Still just the connect event: the queue was emptied without a call into Lua.
    EXPECT_EQ(events(), 1);
}

TEST_F(MsgHandlerTest, AfterTheEngineExitsTheNetworkIsStoppedAndConnectsAreRefused) {
    ASSERT_EQ(run("h = VornMsgProcessHandler:getInstance(); h:registerScriptHandler(record)\n"
                  "h:connectToServer(1, '127.0.0.1', " + g() + ")"), "");
    ASSERT_TRUE(stepUntilEvents(1));
    ASSERT_GT(server.waitAccept(), 0);
    host.purge();
    // The singleton can still be asked for after the exit, but its network manager is null and its
    // script handler is 0. Code that runs this late must check the manager before using it.
    VornMsgProcessHandler* h = VornMsgProcessHandler::getInstance();
    EXPECT_EQ(h->netManager(), nullptr);
    EXPECT_EQ(h->scriptHandler(), 0);
    // Seen from the server, which shows that the socket was really closed and not just forgotten.
    EXPECT_TRUE(server.waitClosed());
    engine::LogCapture::clear();
    // Called from C++ and not through a script. The connect must return false and log the failure
    // even though there is no network manager.
    EXPECT_FALSE(h->connectToServer(2, "127.0.0.1", server.portG()));
    EXPECT_TRUE(engine::LogCapture::contains("[c++][VornMsgProcessHandler] add connect [127.0.0.1:" + g() +
                                             "] failed"));
}

TEST_F(MsgHandlerTest, AFinishedDownloadReachesTheScriptAsADownloadEvent) {
    vorn_test::NginxServer nginx(vorn_test::NginxServer::Options{false, 64 * 1024, ""});
    ASSERT_TRUE(nginx.started()) << nginx.error();
    nginx.writeFile("packs/a.bin", std::string(5000, 'a'));
    // The script handler must be registered on the same singleton whose network manager runs the
    // download, because the event comes back through it.
    ASSERT_EQ(run("h = VornMsgProcessHandler:getInstance(); h:registerScriptHandler(record)\n"
                  "h:connectToServer(1, '127.0.0.1', " + g() + ")"), "");
    ASSERT_TRUE(stepUntilEvents(1));

    NetManager* net = VornMsgProcessHandler::getInstance()->netManager();
    const std::string url = nginx.url("/packs/a.bin");
    const std::string path = host.dir().path() + "/a.bin";
    // A true result only means that the download was accepted; its end is reported later, by the
    // event.
    ASSERT_TRUE(net->Download(url.c_str(), path.c_str(), "pack-a"));
    ASSERT_TRUE(stepUntilEvents(2));
    EXPECT_EQ(arg(2, 1), "download");
    // A download belongs to no connection, so the index is 0. The data is the URL and the length
    // argument is the length of that URL, not of the file.
    EXPECT_EQ(arg(2, 2), "0");
    EXPECT_EQ(arg(2, 3), url);
    EXPECT_EQ(arg(2, 4), std::to_string(url.size()));
    // When the script gets the event, the file is already complete on disk.
    EXPECT_EQ(vorn_test::readFile(path), std::string(5000, 'a'));
}


TEST_F(MsgHandlerTest, ConnectionIndexesFromTwoToTheThirtyFirstReachScriptsUnsigned) {
    // 3000000000 is above 2^31 - 1. Held in a signed 32-bit integer it would become 3000000000 -
    // 2^32 = -1294967296.
    ASSERT_EQ(run("h = VornMsgProcessHandler:getInstance(); h:registerScriptHandler(record)\n"
                  "ok = h:connectToServer(3000000000, '127.0.0.1', " + g() + ")"), "");
    EXPECT_EQ(host.eval("ok"), "true");
    ASSERT_TRUE(stepUntilEvents(1));
    EXPECT_EQ(arg(1, 1), "connect_success");
    EXPECT_EQ(arg(1, 2), "3000000000");
    const int conn = server.waitAccept();
    ASSERT_GT(conn, 0);
    ASSERT_EQ(run("sent = h:sendMessage(3000000000, 41, 1, 'up', 2)"), "");
    EXPECT_EQ(host.eval("sent"), "true");
    // Reading from this connection shows that the large index was matched to the right socket on
    // the way out.
    auto got = server.received(1, 10, conn);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 41u);
    ServerSend m;
    m.conn = conn;
    m.id = 42;
    m.body = "down";
    ASSERT_TRUE(server.send(m));
    ASSERT_TRUE(stepUntilEvents(2));
    EXPECT_EQ(arg(2, 1), "netmsg");
    EXPECT_EQ(arg(2, 2), "3000000000");
    // Tested inside Lua as well, so the index is checked as a number and not just as text.
    EXPECT_EQ(host.eval("events[2][2] > 0"), "true");

    // The largest index too, on the format-T handler.
    ASSERT_EQ(run("m = MsgProcessHandler:getInstance(); m:registerScriptHandler(record)\n"
                  "m:connectToServer(4294967295, '127.0.0.1', " + t() + ")"), "");
    // Both handlers record into the same Lua table, so this connect is the third event.
    ASSERT_TRUE(stepUntilEvents(3));
    EXPECT_EQ(arg(3, 1), "connect_success");
    // This is 2^32 - 1, whose bits read as a signed number would be -1.
    EXPECT_EQ(arg(3, 2), "4294967295");
}

TEST_F(MsgHandlerTest, AReconnectWhileTheServerIsDownFailsAndOneAfterItsRestartSucceeds) {
    // A separate server, held by a pointer, because this test has to end the process halfway
    // through.
    std::unique_ptr<GameServerProcess> first(new GameServerProcess());
    ASSERT_TRUE(first->started());
    // Kept in a variable, as it is still needed after the first server object is gone.
    const uint16_t portG = first->portG();
    ASSERT_EQ(run("h = VornMsgProcessHandler:getInstance(); h:registerScriptHandler(record)\n"
                  "h:connectToServer(2, '127.0.0.1', " + std::to_string(portG) + ")"), "");
    ASSERT_TRUE(stepUntilEvents(1));
    EXPECT_EQ(arg(1, 1), "connect_success");
    ASSERT_GT(first->waitAccept(), 0);

    // The server goes down: its connections end with it.
    first->closeControl();
    // Waits for the process to end, so the port is no longer being served when the reconnect is
    // tried.
    ASSERT_TRUE(first->waitExit(10));
    first.reset();
    ASSERT_TRUE(stepUntilEvents(2));
    EXPECT_EQ(arg(2, 1), "connect_broken");
    EXPECT_EQ(arg(2, 2), "2");

    // Nothing listens now: the reconnect is reported failed, once.
    ASSERT_EQ(run("again = h:reconnectToServer(2)"), "");
    // True means that the attempt was started, not that it succeeded; the result comes as an
    // event.
    EXPECT_EQ(host.eval("again"), "true");
    ASSERT_TRUE(stepUntilEvents(3));
    EXPECT_EQ(arg(3, 1), "connect_fail");
    EXPECT_EQ(arg(3, 2), "2");
    // After a failed reconnect the index has no live connection, so a send must return false.
    ASSERT_EQ(run("lost = h:sendMessage(2, 1, 0, 'x', 1)"), "");
    EXPECT_EQ(host.eval("lost"), "false");

    // Restarted on the same port: the next reconnect gets through.
    GameServerProcess::Options o;
    o.portG = portG;
    GameServerProcess second(o);
    ASSERT_TRUE(second.started());
    // The reconnect uses the address stored with index 2, so a server on another port would never
    // be reached.
    ASSERT_EQ(second.portG(), portG);
    // With echo on, the server returns what it gets, so one send checks both directions of the new
    // connection.
    ASSERT_TRUE(second.setEcho(true));
    ASSERT_EQ(run("again = h:reconnectToServer(2)"), "");
    EXPECT_EQ(host.eval("again"), "true");
    ASSERT_TRUE(stepUntilEvents(4));
    EXPECT_EQ(arg(4, 1), "connect_success");
    EXPECT_EQ(arg(4, 2), "2");
    ASSERT_GT(second.waitAccept(), 0);
    ASSERT_EQ(run("sent = h:sendMessage(2, 77, 3, 'back', 4)"), "");
    EXPECT_EQ(host.eval("sent"), "true");
    ASSERT_TRUE(stepUntilEvents(5));
    EXPECT_EQ(arg(5, 1), "netmsg");
    EXPECT_EQ(host.eval("events[5][3]"), "back");
    // The id comes back together with the body, so the event belongs to the message sent after the
    // restart.
    EXPECT_EQ(arg(5, 5), "77");
    host.step(30);
    EXPECT_EQ(events(), 5);  // each happening once
}

}  // namespace
