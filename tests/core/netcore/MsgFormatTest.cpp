// Formats G and T: header bytes, size limits tied to the send ring, framing
// rules, decoding with its checks, compressed bodies and the log lines.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/net/CMessageQueue.h"
#include "core/net/MsgFormatG.h"
#include "core/net/MsgFormatT.h"
#include "core/net/NetLimits.h"
#include "core/net/NetRecord.h"
#include "core/net/SerializeBuffer.h"
#include "engine/base/CCLog.h"

namespace {

using net::DecodedMsg;
using net::MsgFormatG;
using net::MsgFormatT;
using net::SerializeBuffer;

// Pins down the byte layouts of the two message formats and of the queue records that carry them.
// Encoders write a header and body into a SerializeBuffer, and decoders turn received bytes into a
// DecodedMsg after checking the declared length against the bytes present. Format G has a 24-byte
// little-endian header whose length counts the body alone; format T has a 16-byte big-endian
// header whose length counts the whole message. The fixture captures the log for each test, since
// some checks look for exact log text. Hand-built messages let the decoders see lengths and flags
// that the encoders would not write.
class MsgFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::LogCapture::start();
        engine::LogCapture::setEcho(false);
    }
    void TearDown() override { engine::LogCapture::stop(); }
};

// Converts to unsigned bytes so that values such as 0xAB compare equal to the expected literals
// even where plain char is signed.
std::vector<uint8_t> u8(const char* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

// A format G message built by hand (little-endian fields).
std::string gMessage(uint32_t declaredLen, uint32_t type, uint32_t msgId, uint32_t flag, uint32_t extra,
                     const std::string& body) {
    // Fields not written below stay zero. declaredLen is independent of body.size(), which lets a
    // test declare more or less than it supplies.
    std::string m(24, '\0');
    auto put = [&](size_t at, uint32_t v, int width) {
        // Writes the lowest byte first and drops whatever exceeds the width: a msgId of 513
        // (0x0201) becomes 01 02 at offsets 10 and 11.
        for (int i = 0; i < width; ++i) m[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put(0, declaredLen, 4);
    put(6, 1, 2);
    put(8, type, 1);
    put(10, msgId, 2);
    put(16, flag, 4);
    put(20, extra, 4);
    return m + body;
}

std::string compress(const std::string& plain) {
    // compressBound gives the worst-case size. zlib then stores the real size in len, and the
    // resize below cuts the string to it.
    uLongf len = compressBound(uLong(plain.size()));
    std::string out(len, '\0');
    // The :: is needed because this helper hides zlib's function of the same name.
    EXPECT_EQ(::compress(reinterpret_cast<Bytef*>(&out[0]), &len, reinterpret_cast<const Bytef*>(plain.data()),
                         uLong(plain.size())),
              Z_OK);
    out.resize(len);
    return out;
}

TEST_F(MsgFormatTest, FormatGHeaderCarriesTheLowBitsLittleEndian) {
    SerializeBuffer buf;
    const std::string body("a\0b", 3);
    // Each argument is wider than its field, so the expected bytes show which bits survive. The
    // result is 24 header bytes plus 3 body bytes.
    ASSERT_EQ(MsgFormatG::encode(buf, 0x12345678, 0x1AB, 0x7FFF1234, 0x1CD, body.data(), body.size()), 27u);
    EXPECT_EQ(buf.length(), 27u);
    const std::vector<uint8_t> want = {3, 0, 0, 0,        // body length
                                       0x34, 0x12,        // district, low 16 bits
                                       1, 0,              // header mark
                                       0xAB,              // type, low 8 bits
                                       0xCD,              // net group, low 8 bits
                                       0x78, 0x56,        // message id, low 16 bits
                                       0, 0, 0, 0,        // reserved
                                       0, 0, 0, 0,        // body flag
                                       0, 0, 0, 0,        // extra
                                       'a', 0, 'b'};
    EXPECT_EQ(u8(buf.data(), 27), want);
    DecodedMsg d;
    ASSERT_TRUE(MsgFormatG::decode(buf.data(), 27, d));
    EXPECT_EQ(std::string(d.body, d.length), body);
    EXPECT_EQ(d.msgId, 0x5678u);
    EXPECT_EQ(d.type, 0xABu);
    EXPECT_EQ(d.extra, 0u);
    // The log prints the values as decoded, after truncation: 0xAB is 171 and 0x5678 is 22136.
    EXPECT_TRUE(engine::LogCapture::contains("c++ process pack >>>  [171_22136]"));
}

TEST_F(MsgFormatTest, FormatTHeaderIsBigEndian) {
    SerializeBuffer buf;
    // The length field holds 16 + 4 = 20, header included, unlike format G, which would store 4.
    ASSERT_EQ(MsgFormatT::encode(buf, 0x01020304, 0x0A0B0C0D, 7, "xyzw", 4), 20u);
    const std::vector<uint8_t> want = {0, 0, 0, 20, 1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 7,
                                       'x', 'y', 'z', 'w'};
    EXPECT_EQ(u8(buf.data(), 20), want);
    DecodedMsg d;
    ASSERT_TRUE(MsgFormatT::decode(buf.data(), 20, d));  // total 20 carries 4 bytes
    EXPECT_EQ(std::string(d.body, d.length), "xyzw");
    EXPECT_EQ(d.msgId, 0x01020304u);
}

// The largest message is what the send ring carries as one send record;
// anything longer is refused whole, never cut.
TEST_F(MsgFormatTest, BodiesUpToTheSendRingLimitAreSentLongerOnesRefused) {
    // The boundaries in the table derive from this value: 130976 + 24 and 130984 + 16 both make
    // 131000. If the constant changes, the table must change with it.
    EXPECT_EQ(net::kMaxSendMessage, 131000u);
    struct Case {
        bool formatG;
        uint64_t body;
        bool accepted;
    } cases[] = {
        {true, 0, true},          {true, 130976, true},  {true, 130977, false},
        {true, 131048, false},    {true, 131049, false}, {true, 1ull << 32, false},
        {false, 130984, true},    {false, 130985, false}, {false, 131056, false},
    };
    // Longer than the largest accepted body but far shorter than some refused lengths, so a
    // refusal has to come before the body is read. The 1ull << 32 case would become 0 if the
    // length were narrowed to 32 bits.
    const std::string body(131100, 'b');
    for (const Case& c : cases) {
        engine::LogCapture::clear();
        SerializeBuffer buf;
        const uint32_t n = c.formatG ? MsgFormatG::encode(buf, 1, 2, 0, 0, body.data(), c.body)
                                     : MsgFormatT::encode(buf, 1, 0, 0, body.data(), c.body);
        SCOPED_TRACE(c.body);
        if (!c.accepted) {
            EXPECT_EQ(n, 0u);
            EXPECT_TRUE(engine::LogCapture::contains("doSerializeMsg refused: body len:[" + std::to_string(c.body) +
                                                     "]"));
            continue;
        }
        const uint32_t header = c.formatG ? 24 : 16;
        ASSERT_EQ(n, header + c.body);
        // Exactly the declared bytes, and the record fits a fresh send ring.
        DecodedMsg d;
        ASSERT_TRUE(c.formatG ? MsgFormatG::decode(buf.data(), n, d) : MsgFormatT::decode(buf.data(), n, d));
        EXPECT_EQ(d.length, c.body);
        std::vector<char> staging(net::kSendStagingSize);
        const uint32_t rec = net::NetRecord::buildSendRecord(staging.data(), uint32_t(staging.size()), 9, buf.data(), n);
        // A send record is the connection number in 4 bytes followed by the message, so the
        // largest one is 131004 bytes.
        ASSERT_EQ(rec, n + 4);
        CMessageQueue mq;
        ASSERT_TRUE(mq.Install(net::kSendQueueType, new char[net::kSendRingSize], net::kSendRingSize));
        EXPECT_EQ(mq.PostMessage(net::kSendQueueType, staging.data(), rec), 0);
    }
}

TEST_F(MsgFormatTest, FramingRules) {
    // told means that the rule could decide, not that the frame is valid: a corrupt header is also
    // told, with kFrameCorrupt as its total. Format G decides only from the fifth byte on,
    // although its length field is 4 bytes; format T decides at 4.
    struct Case {
        bool formatG;
        std::vector<uint8_t> bytes;
        bool told;
        uint64_t total;
    } cases[] = {
        {true, {0, 0, 0, 0}, false, 0},                        // 4 bytes: not yet
        {true, {0, 0, 0, 0, 9}, true, 24},                      // L = 0
        {true, {0x10, 0x27, 0, 0, 0}, true, 10000 + 24},        // little-endian L
        {true, {0xFF, 0xFF, 0xFF, 0xFF, 0}, true, 0xFFFFFFFFull + 24},  // no 32-bit wrap
        {false, {0, 0, 0}, false, 0},
        {false, {0, 0, 0, 20}, true, 20},                       // big-endian total
        {false, {0, 0, 0, 16}, true, 16},
        {false, {0, 0, 0, 15}, true, net::kFrameCorrupt},       // shorter than its header
        {false, {0xFF, 0xFF, 0xFF, 0xFF}, true, 0xFFFFFFFFull},
    };
    for (const Case& c : cases) {
        uint64_t total = 0;
        const char* p = reinterpret_cast<const char*>(c.bytes.data());
        net::IFrameRule& rule = c.formatG ? MsgFormatG::frameRule() : MsgFormatT::frameRule();
        EXPECT_EQ(rule.parseBufferLen(1, p, uint32_t(c.bytes.size()), total), c.told);
        // total has no meaning until the rule has reported a length, so it is not checked for
        // short input.
        if (c.told) {
            EXPECT_EQ(total, c.total);
        }
    }
}

TEST_F(MsgFormatTest, DecodersRejectIncompleteHeadersAndDeclaredLengthsBeyondTheData) {
    struct Case {
        const char* name;
        bool formatG;
        std::string message;
        bool ok;
        uint32_t bodyLength;
    };
    // The explicit length 20 is needed because the literal contains zeros; without it the string
    // would end at the first byte.
    std::string t20("\0\0\0\x14\0\0\0\x05\0\0\0\0\0\0\0\0body", 20);
    // A declared length below the data is accepted and the surplus ignored: 2 declared with 4
    // present gives a 2-byte body. The huge case guards against wrapping, since 0xFFFFFFFF + 24 is
    // 23 in 32 bits and would seem to fit the 28 bytes present.
    const Case cases[] = {
        {"G empty body", true, gMessage(0, 1, 2, 0, 0, ""), true, 0},
        {"G header one short", true, gMessage(0, 1, 2, 0, 0, "").substr(0, 23), false, 0},
        {"G body one short", true, gMessage(5, 1, 2, 0, 0, "abcd"), false, 0},
        {"G huge declared", true, gMessage(0xFFFFFFFF, 1, 2, 0, 0, "abcd"), false, 0},
        {"G shorter than received", true, gMessage(2, 1, 2, 0, 0, "abcd"), true, 2},
        {"T total 20", false, t20, true, 4},
        {"T total below header", false, std::string("\0\0\0\x0f", 4) + t20.substr(4), false, 0},
        {"T total beyond data", false, std::string("\0\0\0\x15", 4) + t20.substr(4), false, 0},
        {"T header one short", false, t20.substr(0, 15), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size heap copy: reading a byte past it is an ASan report.
        std::unique_ptr<char[]> exact(new char[c.message.size() ? c.message.size() : 1]);
        std::memcpy(exact.get(), c.message.data(), c.message.size());
        DecodedMsg d;
        const uint32_t n = uint32_t(c.message.size());
        const bool ok = c.formatG ? MsgFormatG::decode(exact.get(), n, d) : MsgFormatT::decode(exact.get(), n, d);
        ASSERT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(d.length, c.bodyLength);
            std::string copy(d.body, d.length);  // touches every body byte
            EXPECT_EQ(copy.size(), c.bodyLength);
        }
    }
}

// The flag is compared as a whole value and not bit by bit: 3 and 0xFFFFFFFF both contain the bit
// of 2, yet they deliver no extra word and leave the body as it is.
TEST_F(MsgFormatTest, BodyFlagTwoDeliversTheExtraWordOtherFlagsDoNot) {
    struct Case {
        uint32_t flag, extra;
    } cases[] = {{0, 0}, {2, 0xCAFEBABE}, {3, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        const std::string m = gMessage(4, 9, 77, c.flag, 0xCAFEBABE, "body");
        DecodedMsg d;
        ASSERT_TRUE(MsgFormatG::decode(m.data(), uint32_t(m.size()), d)) << c.flag;
        EXPECT_EQ(d.extra, c.extra) << c.flag;
        EXPECT_EQ(std::string(d.body, d.length), "body");
    }
}

TEST_F(MsgFormatTest, CompressedBodiesInflateWithinTheCapAndLogTheirSizes) {
    std::string plain(262144, '\0');  // exactly the cap
    // A pattern that repeats only every 251 bytes shows up misplaced or missing blocks, which a
    // constant fill would hide.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = char((i * 31) % 251);
    const std::string packed = compress(plain);
    // The declared length is the compressed size, as that is what travels. Flag 1 marks the body
    // as compressed, and the extra word 99 must not come through, because only flag 2 delivers it.
    const std::string m = gMessage(uint32_t(packed.size()), 3, 513, 1, 99, packed);
    DecodedMsg d;
    ASSERT_TRUE(MsgFormatG::decode(m.data(), uint32_t(m.size()), d));
    EXPECT_TRUE(d.wasInflated);
    EXPECT_EQ(d.length, plain.size());
    EXPECT_TRUE(std::string(d.body, d.length) == plain);
    EXPECT_EQ(d.extra, 0u);
    EXPECT_TRUE(engine::LogCapture::contains("c++ process pack >>>  [3_513]"));
    EXPECT_TRUE(engine::LogCapture::contains("c++ is ready pack zip 262144 ... len " + std::to_string(packed.size())));
    EXPECT_TRUE(engine::LogCapture::contains("zip sucess len .. 262144"));
    // The same object decodes the next message into the buffer it kept.
    const char* kept = d.inflated.get();
    const std::string small = gMessage(uint32_t(compress("tiny").size()), 3, 1, 1, 0, compress("tiny"));
    ASSERT_TRUE(MsgFormatG::decode(small.data(), uint32_t(small.size()), d));
    EXPECT_EQ(std::string(d.body, d.length), "tiny");
    EXPECT_EQ(d.inflated.get(), kept);
}

TEST_F(MsgFormatTest, ABodyInflatingPastTheCapIsRejectedWithTheBufferError) {
    struct Case {
        const char* name;
        std::string body;
        int code;
    };
    // Running out of output room gives Z_BUF_ERROR, for one byte too many (262145) as for 8 MiB.
    // Input that is malformed or ends early gives Z_DATA_ERROR, so the two causes stay
    // distinguishable.
    const Case cases[] = {
        {"one byte past the cap", compress(std::string(262145, 'z')), Z_BUF_ERROR},
        {"a bomb", compress(std::string(8 << 20, '\0')), Z_BUF_ERROR},
        {"not zlib at all", std::string("garbage!garbage!"), Z_DATA_ERROR},
        {"cut short", compress(std::string(1000, 'q')).substr(0, 6), Z_DATA_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string m = gMessage(uint32_t(c.body.size()), 1, 1, 1, 0, c.body);
        DecodedMsg d;
        // The error lines go to standard output and not to the captured log. The comparison is
        // exact, so anything else printed during decode fails the test.
        testing::internal::CaptureStdout();
        const bool ok = MsgFormatG::decode(m.data(), uint32_t(m.size()), d);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        // A failed decode leaves no body pointer behind, so partly inflated data cannot be taken
        // for a message.
        EXPECT_EQ(d.body, nullptr);
        EXPECT_EQ(out, "c++ net zip error\nc++ net zip error [" + std::to_string(c.code) + "]\n");
    }
}

TEST_F(MsgFormatTest, RecordLayouts) {
    char rec[16];
    // The prefix is the code and the connection number, 4 bytes each, and the message follows at
    // offset 8. The record is therefore 8 + 4 = 12 bytes.
    net::NetRecord::writeRecvPrefix(rec, net::kRecvBroken, 0xA1B2C3D4);
    std::memcpy(rec + 8, "msg!", 4);
    int32_t code = 0;
    uint32_t conn = 0, len = 0;
    const char* msg = nullptr;
    ASSERT_TRUE(net::NetRecord::readRecvRecord(rec, 12, code, conn, msg, len));
    EXPECT_EQ(code, -99002);
    EXPECT_EQ(conn, 0xA1B2C3D4u);
    EXPECT_EQ(std::string(msg, len), "msg!");
    int32_t raw;
    std::memcpy(&raw, rec, 4);
    EXPECT_EQ(raw, -99002);  // native order, code first
    // Seven bytes cannot hold the 8-byte prefix, so the record is refused.
    EXPECT_FALSE(net::NetRecord::readRecvRecord(rec, 7, code, conn, msg, len));
    EXPECT_EQ(net::kRecvConnected, -99000);
    EXPECT_EQ(net::kRecvConnectFailed, -99001);

    CMessageQueue mq;
    ASSERT_TRUE(mq.Install(net::kRecvQueueType, new char[1024], 1024));
    // An event is a receive record with the prefix alone, which is why it reads back with a
    // message length of 0.
    ASSERT_EQ(net::NetRecord::postEvent(mq, net::kRecvConnected, 7), 0);
    char out[32];
    MsgPackage pkg;
    pkg.data = out;
    pkg.length = sizeof out;
    ASSERT_EQ(mq.PeekMessage(net::kRecvQueueType, pkg, 0, CMessageQueue::kPeekCopy | CMessageQueue::kPeekRemove), 0);
    ASSERT_TRUE(net::NetRecord::readRecvRecord(out, pkg.length, code, conn, msg, len));
    EXPECT_EQ(code, -99000);
    EXPECT_EQ(conn, 7u);
    EXPECT_EQ(len, 0u);

    char staging[12];
    // 4 bytes of connection number plus 8 of message fill the 12-byte staging area exactly. One
    // byte more would need 13, and the builder returns 0 instead of cutting the message.
    EXPECT_EQ(net::NetRecord::buildSendRecord(staging, sizeof staging, 5, "12345678", 8), 12u);
    EXPECT_EQ(net::NetRecord::buildSendRecord(staging, sizeof staging, 5, "123456789", 9), 0u);
    ASSERT_TRUE(net::NetRecord::readSendRecord(staging, 12, conn, msg, len));
    EXPECT_EQ(conn, 5u);
    EXPECT_EQ(std::string(msg, len), "12345678");
}

}  // namespace
