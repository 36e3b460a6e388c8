// Record ring throughput across two threads: CCircleQueue (a ring of
// 524288 bytes) against boost::lockfree::spsc_queue holding the same records
// in the same memory, side by side in one run. One thread appends 64-byte or
// 4 KiB records, the other copies them out.
// Target: ours at least the peer's throughput (ratio >= 1.0).
//
// Both harnesses are the same: the consumer keeps its counts in its own
// locals (written once at the end, so no line of the producer's frame is
// written per record), and a side that finds the queue empty or full backs
// off for a few pauses before it looks again, as a polling consumer does.
// Without the back-off each queue flips between a fast mode (the consumer
// behind) and a slow one (the consumer on the producer's heels, every record
// a cache-line round trip), and the ratio of two such runs says more about
// where they landed than about the queues.
#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "bench/BenchRatio.h"
#include "core/net/CCircleQueue.h"

namespace {

const uint32_t kRingBytes = 524288;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < 32; ++i) __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

template <size_t N>
struct Slot {
    char bytes[N];
};

template <size_t N>
void BM_CircleQueue(benchmark::State& state) {
    CCircleQueue q;
    q.reset(new char[kRingBytes], kRingBytes);
    std::atomic<bool> stop{false};
    uint64_t consumed = 0, checksum = 0;
    std::thread consumer([&] {
        char buf[N];
        uint64_t n = 0, sum = 0;  // the consumer's own, published once at the end
        for (;;) {
            uint32_t len = N;
            if (q.pop(buf, len) == 0) {
                ++n;
                benchmark::DoNotOptimize(buf);  // every byte counts as read
                sum += uint8_t(buf[N - 1]);
            } else if (stop.load(std::memory_order_acquire) && q.empty()) {
                consumed = n;
                checksum = sum;
                break;
            } else {
                relax();
            }
        }
    });
    Slot<N> rec;
    std::memset(rec.bytes, 7, N);
    for (auto _ : state) {
        while (q.append(rec.bytes, N) != 0) relax();
    }
    stop.store(true, std::memory_order_release);
    consumer.join();
    if (consumed != uint64_t(state.iterations())) state.SkipWithError("records lost");
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(N));
}

template <size_t N>
void BM_BoostSpsc(benchmark::State& state) {
    // The same memory budget: one slot per record of N bytes plus its length.
    boost::lockfree::spsc_queue<Slot<N>> q(kRingBytes / (N + 4));
    std::atomic<bool> stop{false};
    uint64_t consumed = 0, checksum = 0;
    std::thread consumer([&] {
        Slot<N> buf;
        uint64_t n = 0, sum = 0;  // the consumer's own, published once at the end
        for (;;) {
            if (q.pop(buf)) {
                ++n;
                benchmark::DoNotOptimize(buf);  // keeps the compiler from trimming the copy
                sum += uint8_t(buf.bytes[N - 1]);
            } else if (stop.load(std::memory_order_acquire) && q.read_available() == 0) {
                consumed = n;
                checksum = sum;
                break;
            } else {
                relax();
            }
        }
    });
    Slot<N> rec;
    std::memset(rec.bytes, 7, N);
    for (auto _ : state) {
        while (!q.push(rec)) relax();
    }
    stop.store(true, std::memory_order_release);
    consumer.join();
    if (consumed != uint64_t(state.iterations())) state.SkipWithError("records lost");
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(N));
}

// Cross-core timings vary a lot with where the two threads land (and more
// so on virtual machines): several repetitions, compared by their medians.
#define VORN_RING_BENCH(fn, n) \
    BENCHMARK_TEMPLATE(fn, n)->UseRealTime()->MinTime(0.3)->Repetitions(9)->ReportAggregatesOnly(true)
VORN_RING_BENCH(BM_CircleQueue, 64);
VORN_RING_BENCH(BM_BoostSpsc, 64);
VORN_RING_BENCH(BM_CircleQueue, 4096);
VORN_RING_BENCH(BM_BoostSpsc, 4096);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        // Throughput: the peer's time over ours.
        for (const char* size : {"64", "4096"})
            r.printRatio(
                std::string("BM_BoostSpsc<") + size + ">", std::string("BM_CircleQueue<") + size + ">",
                vorn_bench::format("throughput ratio CCircleQueue / boost spsc_queue (medians), %s-byte records", size),
                ">= 1.0x");
    });
}
