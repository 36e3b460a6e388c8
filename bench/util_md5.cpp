// MD5 of a 64 MB buffer: the engine's digest helper (which the core's MD5
// routines and MD5File use) against OpenSSL's MD5, side by side in one run.
// Target: ours within 1.5x of OpenSSL's time. The ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "engine/platform/CCMD5.h"

namespace {

const size_t kSize = 64u * 1024u * 1024u;

const std::vector<unsigned char>& buffer() {
    static std::vector<unsigned char> data = [] {
        std::vector<unsigned char> v(kSize);
        uint32_t x = 0x2545F491u;
        for (size_t i = 0; i < v.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            v[i] = static_cast<unsigned char>(x);
        }
        return v;
    }();
    return data;
}

unsigned char g_ours[16], g_openssl[16];

void BM_MD5_Ours(benchmark::State& state) {
    const std::vector<unsigned char>& data = buffer();
    for (auto _ : state) {
        engine::md5(data.data(), data.size(), g_ours);
        benchmark::DoNotOptimize(g_ours);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(BM_MD5_Ours)->Unit(benchmark::kMillisecond);

void BM_MD5_OpenSSL(benchmark::State& state) {
    const std::vector<unsigned char>& data = buffer();
    for (auto _ : state) {
        unsigned int length = 0;
        EVP_Digest(data.data(), data.size(), g_openssl, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(g_openssl);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(BM_MD5_OpenSSL)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_MD5_Ours", "BM_MD5_OpenSSL", "ratio BM_MD5_Ours / BM_MD5_OpenSSL", "<= 1.5x");
        std::printf("digests %s\n", std::memcmp(g_ours, g_openssl, 16) == 0 ? "agree" : "DIFFER");
    });
}
