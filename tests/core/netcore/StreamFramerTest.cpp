// Cutting a received stream into receive records: split reads, several
// messages per read, both framing rules, framing errors and back-pressure
// from a full receive queue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/net/CMessageQueue.h"
#include "core/net/MsgFormatG.h"
#include "core/net/MsgFormatT.h"
#include "core/net/NetLimits.h"
#include "core/net/NetRecord.h"
#include "core/net/SerializeBuffer.h"
#include "core/net/StreamFramer.h"
#include "engine/base/CCLog.h"

namespace {

using net::StreamFramer;

// Feeds byte streams to the framer in chosen pieces and compares the records that come out of the
// receive queue. A test copies bytes in with receive, calls frame to cut whole messages and post
// them, then empties the queue with drain. The framer and the queue share the flow control: bytes
// that cannot be posted yet stay pending, and wantsRead tells whether to read more. The results
// are kDone when nothing more can be cut for now, kBlocked when the queue is full and kBroken when
// the stream cannot continue.
struct Record {
    int32_t code;
    uint32_t conn;
    std::string message;
    bool operator==(const Record& o) const { return code == o.code && conn == o.conn && message == o.message; }
};

// Prints the size in place of the content, because messages hold binary headers and can be
// thousands of bytes long.
std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{" << r.code << "," << r.conn << "," << r.message.size() << " bytes}";
}

class StreamFramerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::LogCapture::start();
        engine::LogCapture::setEcho(false);
        install(net::kRecvRingSize);
    }
    void TearDown() override { engine::LogCapture::stop(); }

    // May be called again within a test: a new ring replaces the one from SetUp, and the queue
    // owns the buffer. It must come before any post, as records in the old ring are lost.
    void install(uint32_t ringSize) {
        ASSERT_TRUE(queue.Install(net::kRecvQueueType, new char[ringSize], ringSize));
    }

    // Simulates one read of `bytes` into the framer.
    static void receive(StreamFramer& f, const std::string& bytes) {
        // Checked before the copy, because writePtr has room for writeSpace() bytes only. commit
        // comes last, since it makes the copied bytes count as received.
        ASSERT_LE(bytes.size(), f.writeSpace());
        std::memcpy(f.writePtr(), bytes.data(), bytes.size());
        f.commit(uint32_t(bytes.size()));
    }

    std::vector<Record> drain() {
        std::vector<Record> out;
        // As large as the standard ring, so no record is cut short by the copy.
        std::vector<char> buf(net::kRecvRingSize);
        for (;;) {
            // Set up anew on each pass, because a successful peek overwrites length with the
            // record's size, which would shrink the capacity for the next one.
            MsgPackage pkg;
            pkg.data = buf.data();
            pkg.length = uint32_t(buf.size());
            if (queue.PeekMessage(net::kRecvQueueType, pkg, 0, CMessageQueue::kPeekCopy | CMessageQueue::kPeekRemove))
                break;
            Record r;
            const char* msg = nullptr;
            uint32_t len = 0;
            EXPECT_TRUE(net::NetRecord::readRecvRecord(pkg.data, pkg.length, r.code, r.conn, msg, len));
            r.message.assign(msg, len);
            out.push_back(r);
        }
        return out;
    }

    // Returns the complete message, header included, since that is what the framer puts in a
    // record. A refused body would give an empty string.
    static std::string g(uint32_t msgId, const std::string& body) {
        net::SerializeBuffer buf;
        uint32_t n = net::MsgFormatG::encode(buf, msgId, 1, 0, 0, body.data(), body.size());
        return std::string(buf.data(), n);
    }
    static std::string t(uint32_t msgId, const std::string& body) {
        net::SerializeBuffer buf;
        uint32_t n = net::MsgFormatT::encode(buf, msgId, 0, 0, body.data(), body.size());
        return std::string(buf.data(), n);
    }

    CMessageQueue queue;
};

TEST_F(StreamFramerTest, AMessageInReadsOfThreeTenAndTheRestIsOneRecord) {
    StreamFramer f;
    const std::string m = g(41, std::string(100, 'x'));
    // The message is 124 bytes, cut as 3 + 10 + 111. After 3 bytes the length is unknown; after 13
    // it is known, but the message is incomplete.
    const size_t cuts[] = {3, 10, m.size() - 13};
    size_t at = 0;
    for (size_t i = 0; i < 3; ++i) {
        receive(f, m.substr(at, cuts[i]));
        at += cuts[i];
        // kDone does not mean that a message came out: the first two calls return it with nothing
        // posted.
        ASSERT_EQ(f.frame(7, &net::MsgFormatG::frameRule(), queue), StreamFramer::kDone);
        if (i < 2) {
            EXPECT_TRUE(drain().empty()) << "after read " << i;
        }
    }
    EXPECT_EQ(drain(), std::vector<Record>({{0, 7, m}}));
    EXPECT_EQ(f.pending(), 0u);
}

TEST_F(StreamFramerTest, SeveralMessagesInOneReadArePostedInOrderAndATailWaits) {
    StreamFramer f;
    const std::string a = g(1, "first"), b = g(2, ""), c = g(3, std::string("a\0b", 3)), d = g(4, "later");
    // The message d is 24 + 5 = 29 bytes, so the 20 bytes sent here reveal its total, and the
    // missing 9 keep it pending.
    receive(f, a + b + c + d.substr(0, 20));
    ASSERT_EQ(f.frame(2, &net::MsgFormatG::frameRule(), queue), StreamFramer::kDone);
    EXPECT_EQ(drain(), std::vector<Record>({{0, 2, a}, {0, 2, b}, {0, 2, c}}));
    EXPECT_EQ(b.size(), 24u);  // L = 0: the header alone
    EXPECT_EQ(f.pending(), 20u);
    receive(f, d.substr(20));
    ASSERT_EQ(f.frame(2, &net::MsgFormatG::frameRule(), queue), StreamFramer::kDone);
    EXPECT_EQ(drain(), std::vector<Record>({{0, 2, d}}));
}

TEST_F(StreamFramerTest, FormatTStreamsFrameByTheirOwnTotal) {
    StreamFramer f;
    const std::string a = t(5, "abcd"), b = t(6, std::string(300, 'q'));
    EXPECT_EQ(a.size(), 20u);
    receive(f, a + b);
    ASSERT_EQ(f.frame(3, &net::MsgFormatT::frameRule(), queue), StreamFramer::kDone);
    EXPECT_EQ(drain(), std::vector<Record>({{0, 3, a}, {0, 3, b}}));
}

// With a null rule the message boundaries are simply those of the reads, so this suits only data
// that needs no framing.
TEST_F(StreamFramerTest, WithoutARuleTheBytesPresentAreOneMessage) {
    StreamFramer f;
    receive(f, "raw bytes");
    ASSERT_EQ(f.frame(1, nullptr, queue), StreamFramer::kDone);
    EXPECT_EQ(drain(), std::vector<Record>({{0, 1, "raw bytes"}}));
}

TEST_F(StreamFramerTest, ImpossibleLengthsBreakTheStreamInsteadOfDesynchronisingIt) {
    struct Case {
        const char* name;
        bool formatG;
        std::string header;
        const char* log;
    };
    // The bytes 9D FF 07 00 are 524189, and adding 24 gives 524213, one over the limit. In the
    // wrapping case 0xFFFFFFF0 + 24 would be 8 in 32 bits. The format G headers have five bytes
    // because its rule does not decide on four.
    const Case cases[] = {
        // L + 24 just beyond what the receive ring carries.
        {"G beyond the limit", true, std::string("\x9D\xFF\x07\x00\x00", 5),
         "Fatal: parsed body len bigger than limit: parsedLen:[524213] limit:[524212]"},
        // L near 2^32: 32-bit arithmetic would make it a short frame.
        {"G wrapping length", true, std::string("\xF0\xFF\xFF\xFF\x00", 5),
         "Fatal: parsed body len bigger than limit: parsedLen:[4294967304] limit:[524212]"},
        {"T below its header", false, std::string("\x00\x00\x00\x05", 4),
         "Fatal: parsed message header invalid connIndex:[9]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture::clear();
        StreamFramer f;
        const std::string good = c.formatG ? g(1, "ok") : t(1, "ok");
        receive(f, good + c.header + std::string(40, 'j'));
        net::IFrameRule* rule = c.formatG ? &net::MsgFormatG::frameRule() : &net::MsgFormatT::frameRule();
        EXPECT_EQ(f.frame(9, rule, queue), StreamFramer::kBroken);
        EXPECT_TRUE(engine::LogCapture::contains(c.log));
        EXPECT_EQ(drain(), std::vector<Record>({{0, 9, good}}));  // what came before still counts
        // The rest is discarded: after a bad length there is no way to tell where the next message
        // starts.
        EXPECT_EQ(f.pending(), 0u);
    }
    EXPECT_EQ(net::kMaxRecvMessage, 524212u);
}

TEST_F(StreamFramerTest, ADeclaredLengthBeyondTheDataWaitsAndIsNeverCutShort) {
    StreamFramer f;
    const std::string m = g(8, std::string(5000, 'w'));
    // 1000 of 5024 bytes. The declared length is within the limit, so the framer waits and keeps
    // asking for data.
    receive(f, m.substr(0, 1000));
    ASSERT_EQ(f.frame(1, &net::MsgFormatG::frameRule(), queue), StreamFramer::kDone);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(f.pending(), 1000u);
    EXPECT_TRUE(f.wantsRead());
}

TEST_F(StreamFramerTest, AFullQueueKeepsTheBytesAndStopsReadingUntilThereIsRoom) {
    install(1024);  // room for a few records only
    // The message limit follows from the ring: its largest record less the 8-byte receive prefix.
    // A message within it can be posted once the ring has room.
    StreamFramer f(4096, net::ringLargestRecord(1024) - net::kRecvPrefixSize);
    std::string stream;
    std::vector<Record> want;
    for (uint32_t i = 0; i < 30; ++i) {
        // Each message has its own letter and length, so a lost, repeated or swapped one shows in
        // the final comparison.
        const std::string m = g(i, std::string(60 + i, char('a' + i)));
        stream += m;
        want.push_back({0, 4, m});
    }
    // 2500 bytes exceed the 960-byte record area of the ring (1024 - 64), so the first pass has to
    // block.
    receive(f, stream.substr(0, 2500));
    std::vector<Record> got;
    size_t fed = 2500;
    int blockedPasses = 0;
    // The pass limit ends the loop if the framer stalls; the final comparison then fails instead
    // of the test hanging.
    for (int pass = 0; pass < 100 && got.size() < want.size(); ++pass) {
        const StreamFramer::Result r = f.frame(4, &net::MsgFormatG::frameRule(), queue);
        ASSERT_NE(r, StreamFramer::kBroken);
        if (r == StreamFramer::kBlocked) {
            ++blockedPasses;
            EXPECT_FALSE(f.wantsRead());
            EXPECT_GT(f.pending(), 0u);
        }
        // The consumer empties the queue between passes.
        std::vector<Record> some = drain();
        got.insert(got.end(), some.begin(), some.end());
        // Obeys wantsRead as a real reader must. The 455 bytes left over go in only after the
        // blocked messages have been posted.
        if (f.wantsRead() && fed < stream.size()) {
            const size_t n = std::min<size_t>(stream.size() - fed, f.writeSpace());
            receive(f, stream.substr(fed, n));
            fed += n;
        }
    }
    // Without this check the test could pass without ever having met a full queue.
    EXPECT_GT(blockedPasses, 0);
    EXPECT_EQ(got, want);  // nothing lost, nothing reordered
}

TEST_F(StreamFramerTest, AMessageAnEmptyQueueRefusesBreaksTheStream) {
    install(256);  // 192-byte record area
    // The limit is set far above what the ring can carry, so the length check lets the message
    // through and the queue itself refuses it.
    StreamFramer f(4096, 4096);
    // Move the empty ring's offsets to the middle.
    const std::string filler(96, 'f');
    // The 96 bytes and their 4-byte length move the offsets to 100, leaving 92 bytes behind them
    // and 100 in front.
    ASSERT_EQ(queue.PostMessage(net::kRecvQueueType, filler.data(), 96), 0);
    drain();
    const std::string m = g(1, std::string(100, 'x'));  // a 132-byte record: fits neither side of 100
    receive(f, m);
    // kBlocked would be wrong here: the queue is already empty, so no consumer could ever make
    // room and the stream would wait forever.
    EXPECT_EQ(f.frame(6, &net::MsgFormatG::frameRule(), queue), StreamFramer::kBroken);
    EXPECT_TRUE(engine::LogCapture::contains("Fatal: message len:[124] never fits the receive queue connIndex:[6]"));
}

TEST_F(StreamFramerTest, AFullBufferIsNotReadAgain) {
    StreamFramer f(64, 64);
    // 24 header bytes plus 40 of body. frame has not been called, so nothing has freed any space.
    receive(f, g(1, std::string(40, 'x')));  // 64 bytes: the buffer is full
    EXPECT_EQ(f.writeSpace(), 0u);
    EXPECT_FALSE(f.wantsRead());  // a read of 0 bytes would look like the peer closing
}

}  // namespace
