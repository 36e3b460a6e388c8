#include "tests/fuzz/ReceivePath.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/net/CMessageQueue.h"
#include "core/net/DecodedMsg.h"
#include "core/net/MsgFormatG.h"
#include "core/net/MsgFormatT.h"
#include "core/net/NetLimits.h"
#include "core/net/NetRecord.h"
#include "core/net/StreamFramer.h"

namespace vorn_fuzz {

namespace {

// Small sizes so that wraps, back-pressure and limits are reached with
// short inputs.
const uint32_t kRing = 2048;
const uint32_t kCapacity = 4096;
const uint32_t kConn = 0x5A5A;

void check(bool ok) {
    if (!ok) std::abort();
}

void decodeBoth(const char* message, uint32_t length, net::DecodedMsg& g, net::DecodedMsg& t) {
    if (net::MsgFormatG::decode(message, length, g)) {
        check(g.body != nullptr || g.length == 0);
        if (!g.wasInflated) check(g.body >= message && uint64_t(g.body - message) + g.length <= length);
        else check(g.length <= net::kInflateCapacity);
        volatile char sink = 0;
        for (uint32_t i = 0; i < g.length; ++i) sink ^= g.body[i];  // every byte must be readable
        (void)sink;
    }
    if (net::MsgFormatT::decode(message, length, t)) {
        check(t.body >= message && uint64_t(t.body - message) + t.length <= length);
    }
}

// Takes everything queued; each record must be a whole code-0 message of
// the connection that the rule would frame to exactly that length.
int drain(CMessageQueue& queue, net::IFrameRule& rule, std::vector<char>& buf, net::DecodedMsg& g,
          net::DecodedMsg& t) {
    int count = 0;
    for (;;) {
        MsgPackage pkg;
        pkg.data = buf.data();
        pkg.length = uint32_t(buf.size());
        const int r = queue.PeekMessage(net::kRecvQueueType, pkg, 0, CMessageQueue::kPeekCopy | CMessageQueue::kPeekRemove);
        if (r == CCircleQueue::kEmpty) return count;
        check(r == 0);
        int32_t code = -1;
        uint32_t conn = 0, len = 0;
        const char* msg = nullptr;
        check(net::NetRecord::readRecvRecord(pkg.data, pkg.length, code, conn, msg, len));
        check(code == net::kRecvMessage && conn == kConn);
        uint64_t total = 0;
        check(rule.parseBufferLen(conn, msg, len, total) && total == len);
        // A private copy of exactly the message: reading past it is a report.
        std::vector<char> exact(msg, msg + len);
        decodeBoth(exact.data(), len, g, t);
        ++count;
    }
}

}  // namespace

int runReceivePath(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    net::IFrameRule& rule = (mode & 1) ? net::MsgFormatT::frameRule() : net::MsgFormatG::frameRule();
    const uint32_t readSize = 1 + (mode >> 1) % 97;  // bytes per simulated read
    const bool drainEachPass = (mode & 0x80) != 0;
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const size_t streamSize = size - 1;

    net::DecodedMsg g, t;
    {
        std::vector<char> raw(stream, stream + streamSize);  // exact size
        decodeBoth(raw.data(), uint32_t(raw.size()), g, t);
    }

    CMessageQueue queue;
    queue.Install(net::kRecvQueueType, new char[kRing], kRing);
    net::StreamFramer framer(kCapacity, net::ringLargestRecord(kRing) - net::kRecvPrefixSize);
    std::vector<char> buf(kRing);
    size_t fed = 0;
    int delivered = 0;
    int stalled = 0;
    while (fed < streamSize || framer.pending() > 0) {
        if (framer.wantsRead() && fed < streamSize) {
            uint32_t n = readSize;
            if (n > streamSize - fed) n = uint32_t(streamSize - fed);
            if (n > framer.writeSpace()) n = framer.writeSpace();
            std::memcpy(framer.writePtr(), stream + fed, n);
            framer.commit(n);
            fed += n;
        }
        const uint32_t before = framer.pending();
        const net::StreamFramer::Result r = framer.frame(kConn, &rule, queue);
        if (r == net::StreamFramer::kBroken) {
            check(framer.pending() == 0);
            break;
        }
        if (r == net::StreamFramer::kBlocked || drainEachPass) {
            const int got = drain(queue, rule, buf, g, t);
            check(r != net::StreamFramer::kBlocked || got > 0);  // blocked only by a non-empty queue
            delivered += got;
        }
        // Everything read and an unfinished message left: nothing more to do.
        if (fed >= streamSize && r == net::StreamFramer::kDone) break;
        stalled = framer.pending() == before && !framer.wantsRead() ? stalled + 1 : 0;
        check(stalled < 4);  // the loop always makes progress
    }
    delivered += drain(queue, rule, buf, g, t);
    return delivered;
}

}  // namespace vorn_fuzz
