// Receiving compressed format-G messages: the client's path (framing into
// the receive queue, taking the record, decoding with inflate) against bare
// zlib uncompress of the same bodies into a ready buffer, side by side.
// Target: ours within 1.2x of bare zlib.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/net/CMessageQueue.h"
#include "core/net/DecodedMsg.h"
#include "core/net/MsgFormatG.h"
#include "core/net/NetLimits.h"
#include "core/net/NetRecord.h"
#include "core/net/StreamFramer.h"
#include "engine/base/CCLog.h"

namespace {

// Both benchmarks work through the same 32 messages per iteration, which fixture() builds once per
// body size and then shares. The client path reads them as one byte stream with headers, while the
// zlib path takes the compressed bodies directly. Each adds up the bytes it inflated and reports
// an error if the sum falls short of or exceeds the plain size, so a fast run that drops messages
// cannot pass. main() then pairs the results by benchmark name.
const int kMessages = 32;

// Text a game server sends: JSON-like records with repeating keys.
std::string body(size_t size, uint32_t seed) {
    std::string s;
    // The xorshift steps below can never leave zero, so the state must start nonzero; the + 1
    // covers a seed of 0.
    uint32_t x = seed * 2654435761u + 1;
    while (s.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s += "{\"id\":" + std::to_string(x % 100000) + ",\"name\":\"player" + std::to_string(x % 977) +
             "\",\"hp\":" + std::to_string(x % 5000) + ",\"pos\":[" + std::to_string(x % 640) + "," +
             std::to_string((x >> 8) % 480) + "]},";
    }
    // The loop overshoots by part of a record; cutting it back makes every body exactly size
    // bytes, even if the last record is broken off.
    s.resize(size);
    return s;
}

struct Fixture {
    std::vector<std::string> compressed;  // bodies
    std::string stream;                   // the messages back to back
    size_t plainBytes = 0;
};

const Fixture& fixture(size_t size) {
    static std::map<size_t, Fixture> all;
    // Map references survive later insertions, so a fixture handed out for 4096 stays valid once
    // 65536 is added.
    Fixture& f = all[size];
    if (!f.compressed.empty()) return f;
    for (int i = 0; i < kMessages; ++i) {
        const std::string plain = body(size, uint32_t(i + 1));
        // compress() needs the worst-case room on entry and overwrites len with the real packed
        // size, which the resize then applies.
        uLongf len = compressBound(uLong(plain.size()));
        std::string packed(len, '\0');
        compress(reinterpret_cast<Bytef*>(&packed[0]), &len, reinterpret_cast<const Bytef*>(plain.data()),
                 uLong(plain.size()));
        packed.resize(len);
        std::string header(24, '\0');
        // L counts the packed body only, without the 24 header bytes.
        const uint32_t L = uint32_t(packed.size()), mark = 1, flag = 1;
        std::memcpy(&header[0], &L, 4);  // little-endian host
        std::memcpy(&header[6], &mark, 2);
        header[8] = 3;
        std::memcpy(&header[16], &flag, 4);
        f.stream += header + packed;
        f.compressed.push_back(packed);
        f.plainBytes += plain.size();
    }
    return f;
}

void BM_ClientReceive(benchmark::State& state) {
    const Fixture& f = fixture(size_t(state.range(0)));
    engine::LogCapture::start();  // the decoder's lines, kept off the terminal
    engine::LogCapture::setEcho(false);
    CMessageQueue queue;
    queue.Install(net::kRecvQueueType, new char[net::kRecvRingSize], net::kRecvRingSize);
    net::StreamFramer framer;
    net::DecodedMsg decoded;
    uint64_t total = 0;
    for (auto _ : state) {
        size_t fed = 0;
        while (fed < f.stream.size()) {
            // A chunk is capped by the framer's free space, so a message may straddle two chunks.
            // frame() has to free space again, or n would be 0 and the loop would not advance.
            const uint32_t n = uint32_t(std::min<size_t>(f.stream.size() - fed, framer.writeSpace()));
            std::memcpy(framer.writePtr(), f.stream.data() + fed, n);
            framer.commit(n);
            fed += n;
            framer.frame(1, &net::MsgFormatG::frameRule(), queue);
            for (;;) {  // the main thread's side
                MsgPackage pkg;
                if (queue.PeekMessage(net::kRecvQueueType, pkg, 0, 0) != 0) break;
                int32_t code;
                uint32_t conn, len;
                const char* msg;
                net::NetRecord::readRecvRecord(pkg.data, pkg.length, code, conn, msg, len);
                if (net::MsgFormatG::decode(msg, len, decoded)) total += decoded.length;
                // msg was taken from pkg.data, so the record stays queued until decode has read
                // it.
                queue.RemoveMessage(net::kRecvQueueType);
            }
        }
        // Drops the captured lines each iteration so that they don't pile up over a long run.
        engine::LogCapture::clear();
    }
    engine::LogCapture::stop();
    // With 4096-byte bodies each iteration must add 32 * 4096 = 131072; a failed decode adds
    // nothing and shows up here.
    if (total != uint64_t(state.iterations()) * f.plainBytes) state.SkipWithError("bodies lost");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.plainBytes));
}

void BM_BareUncompress(benchmark::State& state) {
    const Fixture& f = fixture(size_t(state.range(0)));
    std::vector<Bytef> out(net::kInflateCapacity);
    uint64_t total = 0;
    for (auto _ : state) {
        for (const std::string& c : f.compressed) {
            // uncompress() takes the capacity in len and returns the inflated size there, so it is
            // reset for each body.
            uLongf len = uLongf(out.size());
            if (uncompress(out.data(), &len, reinterpret_cast<const Bytef*>(c.data()), uLong(c.size())) == Z_OK)
                total += len;
        }
    }
    if (total != uint64_t(state.iterations()) * f.plainBytes) state.SkipWithError("bodies lost");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.plainBytes));
}

BENCHMARK(BM_ClientReceive)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareUncompress)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        // These sizes must match the Arg values registered above, since they form the benchmark
        // names being looked up.
        for (const char* size : {"4096", "65536"})
            r.printRatio(
                std::string("BM_ClientReceive/") + size, std::string("BM_BareUncompress/") + size,
                vorn_bench::format("time ratio client receive / bare uncompress (medians), %s-byte bodies", size),
                "<= 1.2x");
    });
}
