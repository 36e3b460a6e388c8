// Unpacking an update pack (2,000 entries of 200 B to 3 KB in 40 folders)
// with ZipUnpacker against `unzip -o` on the same pack, in the same run:
//   into an empty folder (the first install of a pack);
//   over the installed files of the same pack (an update: every entry
//   replaces a file), target: within 2x of `unzip -o`.
// Before each timed iteration the destination is prepared (emptied, or
// filled with the installed files) and the file system is synced, so both
// sides replace files that are on the disk, as installed files are (the
// unpacker leaves its own files on the disk too).
// Runs on the disk under the build tree (not a memory file system); needs
// unzip on PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/update/ZipUnpacker.h"
#include "bench/UpdatePack.h"

namespace {

const int kPackEntries = 2000;

struct Fixture {
    std::string dir, pack;
    bool ok = false;

    Fixture() {
        // Beside the build tree: /tmp may be a memory file system.
        std::string base = std::filesystem::current_path().string() + "/vorn-bench-unpack-XXXXXX";
        std::vector<char> tmpl(base.begin(), base.end());
        tmpl.push_back('\0');
        if (!mkdtemp(tmpl.data())) return;
        dir = tmpl.data();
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

// Empties `folder`, or fills it with the installed pack; then syncs.
bool prepare(const std::string& folder, bool installed) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    bool ok = true;
    if (installed)
        ok = std::system(("unzip -o -q '" + fixture().pack + "' -d '" + folder + "'").c_str()) == 0;
    else
        ok = std::filesystem::create_directories(folder, ec);
    sync();
    return ok;
}

void unpackOurs(benchmark::State& state, bool installed) {
    Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("no fixture");
    const std::string folder = f.dir + "/ours";
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare(folder, installed)) state.SkipWithError("cannot prepare the folder");
        state.ResumeTiming();
        if (!ZipUnpacker::unpackAll(f.pack, folder)) state.SkipWithError("unpack failed");
    }
    state.SetItemsProcessed(state.iterations() * kPackEntries);
}

void unpackUnzip(benchmark::State& state, bool installed) {
    Fixture& f = fixture();
    if (!f.ok) return state.SkipWithError("no fixture");
    const std::string folder = f.dir + "/unzip";
    const std::string command = "unzip -o -q '" + f.pack + "' -d '" + folder + "'";
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare(folder, installed)) state.SkipWithError("cannot prepare the folder");
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    }
    state.SetItemsProcessed(state.iterations() * kPackEntries);
}

void BM_UnpackIntoEmpty(benchmark::State& state) { unpackOurs(state, false); }
void BM_UnzipIntoEmpty(benchmark::State& state) { unpackUnzip(state, false); }
void BM_UnpackOverInstalled(benchmark::State& state) { unpackOurs(state, true); }
void BM_UnzipOverInstalled(benchmark::State& state) { unpackUnzip(state, true); }

BENCHMARK(BM_UnpackIntoEmpty)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipIntoEmpty)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnpackOverInstalled)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipOverInstalled)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return vorn_bench::runWithRatios(argc, argv, [](const vorn_bench::Reporter& r) {
        // Time ratios: ours over the peer's (below 1: we are faster).
        r.printRatio("BM_UnpackIntoEmpty", "BM_UnzipIntoEmpty", "ZipUnpacker time / unzip -o, empty folder", "report");
        r.printRatio("BM_UnpackOverInstalled", "BM_UnzipOverInstalled",
                     "ZipUnpacker time / unzip -o, over installed files", "<= 2x");
    });
}
