// Replays a fuzz target's committed corpus through its libFuzzer entry in the
// normal sanitized run: the seeds and every input that once found a fault.
// A broken invariant aborts the target, an over-read or overflow is a
// sanitizer report; either fails the suite.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

TEST(FuzzCorpusReplay, EveryCorpusInputRunsClean) {
    const std::string dir = VORN_FUZZ_CORPUS;
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty()) << "no corpus for " << VORN_FUZZ_NAME << " in " << dir;
    if (LLVMFuzzerInitialize) {
        int argc = 1;
        char name[] = VORN_FUZZ_NAME;
        char* args[] = {name, nullptr};
        char** argv = args;
        LLVMFuzzerInitialize(&argc, &argv);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string bytes = vorn_test::readFile(dir + "/" + name);
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
}

}  // namespace
