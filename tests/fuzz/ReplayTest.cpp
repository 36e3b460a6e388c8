// Replays the committed fuzz corpus through the receive path under the
// normal sanitized run; any over-read, overflow or broken invariant fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/CCLog.h"
#include "tests/fuzz/ReceivePath.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(NetcoreFuzzReplayTest, EveryCorpusInputPassesTheReceivePath) {
    const std::string dir = vorn_test::sourceDir() + "/tests/fuzz/corpus/netcore";
    // std::filesystem rather than readdir: a 32-bit readdir without
    // large-file support gives up (EOVERFLOW) on the 64-bit directory offsets
    // that ext4 hands to a 64-bit caller (qemu-arm runs the armhf suite as one).
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name[0] != '.') names.push_back(name);
    }
    EXPECT_FALSE(ec) << dir << ": " << ec.message();
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 8u) << dir;
    engine::LogCapture::start();
    engine::LogCapture::setEcho(false);
    int delivered = 0;
    testing::internal::CaptureStdout();  // zip error lines of the compressed cases
    for (const std::string& name : names) {
        const std::string bytes = vorn_test::readFile(dir + "/" + name);
        delivered += vorn_fuzz::runReceivePath(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        engine::LogCapture::clear();
    }
    testing::internal::GetCapturedStdout();
    engine::LogCapture::stop();
    EXPECT_GT(delivered, 0);  // the corpus reaches the decoders, not only the framer
}

}  // namespace
