// The update subsystem's heavy paths against the command-line tools, in the
// same run on the same files:
//   net::Downloader fetching a 256 MB file from a local nginx vs `curl`
//     (target: at least 0.9x curl's throughput);
//   FuncHelperUtil::MD5File of the same 256 MB vs `md5sum`;
//   ZipUnpacker on a 2,000-entry pack vs `unzip`.
// The files are generated in a temporary folder at start-up. Needs nginx,
// curl, md5sum and unzip on PATH.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchRatio.h"
#include "core/update/Downloader.h"
#include "core/update/ZipUnpacker.h"
#include "core/util/FuncHelperUtil.h"
#include "bench/UpdatePack.h"
#include "tests/servers/http/NginxServer.h"

namespace {

const int64_t kBigSize = 256ll * 1024 * 1024;
const int kPackEntries = 2000;

struct Fixture {
    std::unique_ptr<vorn_test::NginxServer> nginx;
    std::string dir;  // scratch folder for outputs
    std::string bigPath, bigUrl, pack;
    bool ok = false;

    Fixture() {
        vorn_test::NginxServer::Options options;
        options.https = false;
        nginx.reset(new vorn_test::NginxServer(options));
        if (!nginx->started()) {
            std::fprintf(stderr, "nginx: %s\n", nginx->error().c_str());
            return;
        }
        char tmpl[] = "/tmp/vorn-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        // 256 MB of varied bytes (a repeated 1 MB block of a simple generator).
        std::string block(1 << 20, '\0');
        uint32_t x = 2463534242u;
        for (char& c : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        bigPath = nginx->root() + "/big.bin";
        {
            std::ofstream out(bigPath, std::ios::binary);
            for (int64_t written = 0; written < kBigSize; written += static_cast<int64_t>(block.size()))
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        bigUrl = nginx->url("/big.bin");
        pack = dir + "/pack.zip";
        ok = vorn_bench::writeUpdatePack(pack, kPackEntries);
    }
    ~Fixture() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A peer tool's run: the command once per iteration.
void runCommand(benchmark::State& state, const std::string& command) {
    if (!fixture().ok) return state.SkipWithError("no fixture");
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError(command.c_str());
}

void BM_Downloader(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("no fixture");
    const std::string out = f.dir + "/ours.bin";
    for (auto _ : state) {
        net::Downloader downloader;
        downloader.append("big", f.bigUrl.c_str(), out.c_str());
        net::stDownloadUrl record;
        while (!downloader.peekDownloaded(record)) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (record.ret != 0) state.SkipWithError("download failed");
        while (!downloader.isFinished()) std::this_thread::yield();
    }
    state.SetBytesProcessed(state.iterations() * kBigSize);
}

void BM_CurlCommand(benchmark::State& state) {
    runCommand(state, "curl -s -o '" + fixture().dir + "/curl.bin' '" + fixture().bigUrl + "'");
    state.SetBytesProcessed(state.iterations() * kBigSize);
}

void BM_MD5File(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("no fixture");
    unsigned char digest[16];
    for (auto _ : state)
        if (!FuncHelperUtil::MD5File(f.bigPath.c_str(), digest)) state.SkipWithError("MD5File failed");
    state.SetBytesProcessed(state.iterations() * kBigSize);
}

void BM_Md5sumCommand(benchmark::State& state) {
    runCommand(state, "md5sum '" + fixture().bigPath + "' > /dev/null");
    state.SetBytesProcessed(state.iterations() * kBigSize);
}

void BM_ZipUnpacker(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("no fixture");
    for (auto _ : state)
        if (!ZipUnpacker::unpackAll(f.pack, f.dir + "/ours")) state.SkipWithError("unpack failed");
    state.SetItemsProcessed(state.iterations() * kPackEntries);
}

void BM_UnzipCommand(benchmark::State& state) {
    runCommand(state, "unzip -o -q '" + fixture().pack + "' -d '" + fixture().dir + "/unzip'");
    state.SetItemsProcessed(state.iterations() * kPackEntries);
}

BENCHMARK(BM_Downloader)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlCommand)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MD5File)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Md5sumCommand)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZipUnpacker)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipCommand)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        // Throughput ratios: the peer's time over ours (above 1: we are faster).
        r.printRatio("BM_CurlCommand", "BM_Downloader", "net::Downloader throughput vs curl", ">= 0.9x");
        r.printRatio("BM_Md5sumCommand", "BM_MD5File", "MD5File throughput vs md5sum", "report");
        r.printRatio("BM_UnzipCommand", "BM_ZipUnpacker", "ZipUnpacker throughput vs unzip", "report");
    });
}
