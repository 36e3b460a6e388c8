// Display width of UTF-8 text (str_utf8_str_len) on 1 MB of mixed text:
// ASCII, two-, three- and four-byte characters. Peer: a straightforward
// byte loop that counts non-continuation bytes, 2 for lead bytes of longer
// sequences (the same answer for valid text, without the cut-sequence
// checks). Reports bytes/s for both and the time ratio.
// Target: within 1.5x of the peer.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchRatio.h"
#include "core/base/TextHelpers.h"

namespace {

const std::string& mixedText() {
    static const std::string text = [] {
        const char* pieces[] = {"Hello, world. ", "\xC3\xA9\xC3\xA8\xC3\xBC ", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 ",
                                "\xF0\x9F\x98\x80 ", "level 42: ", "\xD0\x9F\xD1\x80\xD0\xB8 "};
        std::string s;
        unsigned x = 7;
        while (s.size() < (1u << 20)) {
            x = x * 1103515245u + 12345u;
            s += pieces[(x >> 16) % 6];
        }
        return s;  // about 1 MB, whole characters only
    }();
    return text;
}

int peerWidth(const char* text) {
    int width = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if ((*p & 0xC0) != 0x80) width += *p >= 0xC0 ? 2 : 1;
    return width;
}

void BM_PeerByteLoop(benchmark::State& state) {
    const std::string& text = mixedText();
    for (auto _ : state) benchmark::DoNotOptimize(peerWidth(text.c_str()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PeerByteLoop);

void BM_StrUtf8StrLen(benchmark::State& state) {
    const std::string& text = mixedText();
    if (str_utf8_str_len(text.c_str()) != peerWidth(text.c_str())) {
        state.SkipWithError("the two widths differ");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(str_utf8_str_len(text.c_str()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StrUtf8StrLen);

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        r.printRatio("BM_StrUtf8StrLen", "BM_PeerByteLoop",
                     vorn_bench::format("ratio %-20s / %-20s", "BM_StrUtf8StrLen", "BM_PeerByteLoop"), "<= 1.5x");
    });
}
