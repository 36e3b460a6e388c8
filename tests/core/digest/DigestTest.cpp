/*
 * Checks the MD5 routines, file hashing, clock arithmetic, encryption settings, blend helper and
 * folder creation directly from C++. Digests are compared with known vectors and with the system's
 * md5sum, so the code is not measured against itself. File tests work in a temporary folder that
 * is set as the resource root, while the settings tests clear the shared settings before and after
 * use. Clock tests use fixed inputs for the wrap at 2^32 and only loose bounds for the real time.
 */
#include <gtest/gtest.h>

#include "tests/support/Md5Vectors.h"
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/util/FuncHelperUtil.h"
#include "core/util/MD5Util.h"
#include "core/util/UserDefaultType.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/support/TestSupport.h"

using vorn_test::TempDir;

namespace {

typedef vorn_test::Md5Vector Rfc;
const auto& kRfc1321 = vorn_test::kRfc1321Md5;

// Func_bin2hex returns an array that the caller must free with delete[], so the text is copied
// into a string first.
std::string hexOf(const unsigned char* bytes, size_t n) {
    char* h = Func_bin2hex(bytes, n);
    std::string s(h);
    delete[] h;
    return s;
}

// The digest the system's own md5sum reports.
std::string md5sumOf(const std::string& path) {
    // md5sum prints the digest first and the file name after it, so the first 32 characters are
    // enough. A failed command gives shorter text, which the caller's length check turns down.
    std::string cmd = "md5sum '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "popen failed";
    char line[256] = {0};
    size_t n = fread(line, 1, sizeof line - 1, p);
    pclose(p);
    return std::string(line, n < 32 ? n : 32);
}

// Deterministic bytes, zeros included.
std::string generated(size_t n) {
    std::string s(n, '\0');
    // The start value must not be 0, because shifts and exclusive-ors of 0 stay 0 and every byte
    // would be the same. A fixed start gives the same content on each run.
    uint32_t x = 0x9E3779B9u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

class DigestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops any earlier instance before setting the root, so relative names such as
        // "packs/big.bin" are looked up under this test's own res folder.
        engine::CCFileUtils::purgeFileUtils();
        engine::CCFileUtils::sharedFileUtils()->setResourceRoot(dir.path() + "/res/");
    }
    // The root points into a folder that goes away with the test, so the instance holding it is
    // dropped too.
    void TearDown() override { engine::CCFileUtils::purgeFileUtils(); }
    TempDir dir;
};

}  // namespace

TEST(MD5RoutinesTest, SignReproducesTheRFC1321SuiteAndPrintsEachByte) {
    for (const Rfc& c : kRfc1321) {
        // MD5_sign writes to standard output as it works, so the output is captured around that
        // one call and compared below.
        testing::internal::CaptureStdout();
        std::string digest = MD5_sign(c.text, strlen(c.text));
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.digest, digest) << c.text;
        std::string expected;
        for (int i = 0; i < 16; ++i) {
            // Each byte is printed as decimal, colon, hex and a line break. The digits "d4" give
            // 13 * 16 + 4, so the line is "212:d4".
            std::string two = std::string(c.digest).substr(2 * i, 2);
            expected += std::to_string(std::stoi(two, nullptr, 16)) + ":" + two + "\n";
        }
        EXPECT_EQ(expected, printed) << c.text;
        // Room for 32 hex digits and the terminating zero; MD5_sign_r writes into the caller's
        // buffer instead of a shared one.
        char own[33];
        EXPECT_STREQ(c.digest, MD5_sign_r(c.text, strlen(c.text), own));
    }
}

TEST(MD5RoutinesTest, ContextRoutinesInPiecesAndTheirWipe) {
    const std::string text = kRfc1321[6].text;
    engine::MD5Context ctx;
    MD5_init(&ctx);
    // MD5 works on blocks of 64 bytes, which 7 does not divide, so the context has to carry
    // unfinished input between calls. The minimum keeps the last piece within the text.
    for (size_t i = 0; i < text.size(); i += 7) MD5_update(&ctx, text.data() + i, std::min<size_t>(7, text.size() - i));
    unsigned char out[16];
    MD5_fini(out, &ctx);
    EXPECT_EQ(kRfc1321[6].digest, hexOf(out, 16));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&ctx);
    // Finishing must leave every byte of the context at zero, so no trace of the input remains in
    // it.
    for (size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(0, p[i]);
}

TEST(MD5RoutinesTest, Bin2HexIsLowercaseHighNibbleFirst) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xf0, 0xff, 0xab, 0x10, 0x09};
    char* h = Func_bin2hex(bytes, sizeof bytes);
    // Seven bytes make 14 digits, and the 15th compared byte is the terminator. Small values keep
    // their leading zero: 0x09 becomes "09".
    EXPECT_EQ(0, memcmp(h, "000ff0ffab1009", 15));  // includes the terminating zero
    delete[] h;
    h = Func_bin2hex(bytes, 0);
    EXPECT_STREQ("", h);
    delete[] h;
}

TEST(MD5RoutinesTest, SignResultBufferBelongsToItsThread) {
    // All threads sign their own text at the same time and keep the pointer
    // they got; each text must stay its own digest, in its own buffer.
    const int kThreads = 4;
    std::vector<std::string> seen(kThreads);
    std::vector<const char*> buffers(kThreads);
    std::atomic<int> started{0}, finished{0};
    // Holds each thread until all four have arrived, so that their calls overlap. The deadline of
    // 30 seconds keeps a thread that fails to arrive from hanging the test.
    auto waitFor = [](std::atomic<int>& counter) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (counter.load() < kThreads && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    };
    std::vector<std::thread> threads;
    testing::internal::CaptureStdout();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen, &buffers, &started, &finished, &waitFor] {
            const Rfc& mine = kRfc1321[t + 1];
            ++started;
            waitFor(started);
            const char* r = nullptr;
            for (int i = 0; i < 200; ++i) {
                r = MD5_sign(mine.text, strlen(mine.text));
                // Stops at the first wrong digest, so that the bad text is what gets stored and
                // reported by the main thread.
                if (strcmp(r, mine.digest) != 0) break;
            }
            buffers[t] = r;
            // Copied while the thread is still running, because its buffer may be gone once the
            // thread ends. Only the pointer's value is used after the join.
            seen[t] = r;
            // Stay alive until all have read, so no thread's buffer is reused.
            ++finished;
            waitFor(finished);
        });
    }
    for (auto& th : threads) th.join();
    testing::internal::GetCapturedStdout();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(kRfc1321[t + 1].digest, seen[t]) << t;
        for (int u = 0; u < t; ++u) EXPECT_NE(buffers[t], buffers[u]) << t << " and " << u;
    }
}

TEST_F(DigestTest, MD5FileOfTenMegabytesMatchesMd5sum) {
    // Not a whole number of 64 KiB chunks, so the last read is short.
    std::string path = dir.write("res/packs/big.bin", generated(10 * 1024 * 1024 + 12345));
    std::string expected = md5sumOf(path);
    // Guards against a missing md5sum: an error text must not be taken for a digest.
    ASSERT_EQ(32u, expected.size());
    unsigned char raw[16];
    ASSERT_TRUE(FuncHelperUtil::MD5File(path.c_str(), raw));
    EXPECT_EQ(expected, hexOf(raw, 16));
    // A relative name goes through the file utilities' lookup.
    unsigned char viaLookup[16] = {0};
    ASSERT_TRUE(FuncHelperUtil::MD5File("packs/big.bin", viaLookup));
    EXPECT_EQ(0, memcmp(raw, viaLookup, 16));
}

TEST_F(DigestTest, MD5FileFailsWithoutAReadableFile) {
    mkdir((dir.path() + "/res").c_str(), 0755);
    // A folder that really exists under the root, so "folder" fails because it cannot be hashed
    // and not because it is missing.
    mkdir((dir.path() + "/res/folder").c_str(), 0755);
    std::string empty = dir.write("res/empty.txt", "");
    unsigned char out[16] = {0};
    // An empty file is valid input and has a digest of its own, which sets it apart from the
    // failures below.
    ASSERT_TRUE(FuncHelperUtil::MD5File(empty.c_str(), out));
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", hexOf(out, 16));

    const char* failing[] = {
        nullptr, "", "missing.bin", "folder",
        // Exists as a regular file, but reading it fails at once (EIO), so
        // it must not hash as empty content.
        "/proc/self/mem",
    };
    for (const char* path : failing) {
        unsigned char untouched[16];
        // The fill pattern shows that a failed call leaves the output alone, so callers have to
        // check the result before they use the bytes.
        memset(untouched, 0xAA, sizeof untouched);
        EXPECT_FALSE(FuncHelperUtil::MD5File(path, untouched)) << (path ? path : "(null)");
        for (unsigned char b : untouched) EXPECT_EQ(0xAA, b);
    }
}

TEST(ClockTest, TickCountArithmeticWrapsInThirtyTwoBits) {
    // The count is seconds * 1000 plus micros / 1000, cut to 32 bits. For 1 s and 999999 us this
    // is 1000 + 999 = 1999, with the fraction dropped. For 4294967 s and 296000 us it is
    // 4294967296, which wraps to 0.
    struct Case {
        uint64_t seconds, micros;
        uint32_t expected;
    } cases[] = {
        {0, 0, 0u},
        {1, 999999, 1999u},
        {4294967, 295999, 4294967295u},        // the last count before the wrap
        {4294967, 296000, 0u},                 // 2^32 ms
        {1700000000, 123456, static_cast<uint32_t>(1700000000123ull)},
        {0x1FFFFFFFFull, 5000, static_cast<uint32_t>(0x1FFFFFFFFull * 1000ull + 5)},  // past 32-bit seconds
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, FuncHelperUtil::tickCountAt(c.seconds, c.micros)) << c.seconds;
    // Differences across the wrap, modulo 2^32, are the elapsed time.
    uint32_t before = FuncHelperUtil::tickCountAt(4294966, 0);
    uint32_t after = FuncHelperUtil::tickCountAt(4294970, 250000);
    // The second count has wrapped to 2954 while the first is 4294966000. Unsigned subtraction
    // gives 2954 + 1296 = 4250, the true distance in milliseconds.
    EXPECT_EQ(4250u, static_cast<uint32_t>(after - before));
}

TEST(ClockTest, ClocksAgreeWithTheSystemTime) {
    // Read first and only in whole seconds, so the tick may be up to a second ahead even without
    // delay; the limit of 5000 leaves room for that.
    uint64_t nowMs = static_cast<uint64_t>(time(nullptr)) * 1000u;
    uint32_t tick = FuncHelperUtil::getTickCount();
    uint32_t mill = FuncHelperUtil::getCurrentMillSecond();
    EXPECT_LT(static_cast<uint32_t>(tick - static_cast<uint32_t>(nowMs)), 5000u);
    EXPECT_LE(std::abs(static_cast<int32_t>(mill - tick)), 1000);  // the same count, taken a moment apart
    EXPECT_LE(static_cast<uint32_t>(FuncHelperUtil::getCurrentTime() - static_cast<uint32_t>(nowMs / 1000)), 2u);
}

TEST(EncryptConfigTest, SlotsAndTheFileUtilitiesCopies) {
    // The settings are shared by the whole process, so the test starts from a cleared state.
    FuncHelperUtil::clearEncryptConfig();
    engine::CCFileUtils* fu = engine::CCFileUtils::sharedFileUtils();
    EXPECT_EQ("", FuncHelperUtil::getEncryptConfig(Default_Png_Encrypt_Postfix));
    FuncHelperUtil::setEncryptConfig(Default_Json_Encrypt_Key, "x");
    FuncHelperUtil::setEncryptConfig(Default_Json_Encrypt_Postfix, ".ej");
    EXPECT_EQ("x", FuncHelperUtil::getEncryptConfig(2));
    // Slots 0 to 3 are also copied into the file utilities, so both places must agree after each
    // change.
    EXPECT_EQ("x", fu->getEncryptSetting(2));
    EXPECT_EQ(".ej", fu->getEncryptSetting(0));
    FuncHelperUtil::setEncryptConfig(Default_Json_Encrypt_Key, nullptr);
    EXPECT_EQ("", FuncHelperUtil::getEncryptConfig(2));
    EXPECT_EQ("", fu->getEncryptSetting(2));
    EXPECT_EQ(".ej", FuncHelperUtil::getEncryptConfig(0));
    // Outside 0..3 only the map changes.
    FuncHelperUtil::setEncryptConfig(9, "nine");
    EXPECT_EQ("nine", FuncHelperUtil::getEncryptConfig(9));
    // Starts at 1 because slot 0 still holds ".ej" at this point.
    for (int slot = 1; slot < 4; ++slot) EXPECT_EQ("", fu->getEncryptSetting(slot)) << slot;
    FuncHelperUtil::clearEncryptConfig();
    EXPECT_EQ("", FuncHelperUtil::getEncryptConfig(0));
    EXPECT_EQ("", fu->getEncryptSetting(0));
    engine::CCFileUtils::purgeFileUtils();
}

namespace {
// Any node kind with setBlendFunc(const ccBlendFunc&) takes the template.
struct BlendProbe {
    engine::ccBlendFunc blend;
    int calls = 0;
    void setBlendFunc(const engine::ccBlendFunc& b) {
        blend = b;
        ++calls;
    }
};
}  // namespace

TEST(BlendFuncTest, SetsSourceAndDestinationAndIgnoresAMissingNode) {
    BlendProbe probe;
    FuncHelperUtil::setBlendFunc(&probe, engine::VORN_GL_SRC_ALPHA, engine::VORN_GL_ONE);
    EXPECT_EQ(1, probe.calls);
    EXPECT_EQ(0x0302u, probe.blend.src);
    EXPECT_EQ(1u, probe.blend.dst);
    // The cast gives the template a node type to work with; a bare nullptr would have none.
    FuncHelperUtil::setBlendFunc(static_cast<BlendProbe*>(nullptr), 1, 2);
}

TEST(CreateDirectoryTest, CreatesTheOneFolderThePathNamesOrLiesIn) {
    TempDir dir;
    const std::string base = dir.path();
    // A regular file that stands in the way in two of the cases below.
    dir.write("file.txt", "x");
    // The path is cut after its last separator and only that folder is created. So "/a/c.txt"
    // makes "a", "/b/" makes "b", and "/c" names nothing beyond the base, which already exists and
    // counts as success.
    struct Case {
        std::string path;
        bool result;
        std::string folder;  // exists afterwards ("" = nothing to check)
    } cases[] = {
        {base + "/a/c.txt", true, base + "/a"},
        {base + "/b/", true, base + "/b"},
        {base + "/b/", true, base + "/b"},     // already there
        {base + "/c", true, base},             // cut after the last "/": the base itself
        {base + "/w\\x.zip", true, base + "/w\\"},  // "\" separates too
        {base + "/m/n/o.txt", false, ""},      // parents are not created
        {base + "/file.txt/d/e", false, ""},   // a file where a folder should be
        {base + "/file.txt/", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, FuncHelperUtil::createDirectory(c.path)) << c.path;
        struct stat st;
        if (!c.folder.empty()) {
            EXPECT_TRUE(stat(c.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << c.folder;
        }
    }
    struct stat st;
    EXPECT_NE(0, stat((base + "/m").c_str(), &st)) << "nothing created for a missing parent";
    EXPECT_FALSE(FuncHelperUtil::createDirectory(static_cast<const char*>(nullptr)));
}

TEST(CreateDirectoryTest, ModeFollowsTheProcessMaskWhichStaysAsItWas) {
    TempDir dir;
    // The folder is requested with full rights and the process mask takes bits away: 0777 without
    // 027 leaves 0750.
    struct Case {
        mode_t mask, mode;
    } cases[] = {{022, 0755}, {027, 0750}, {077, 0700}};
    mode_t saved = umask(022);
    int n = 0;
    for (const Case& c : cases) {
        umask(c.mask);
        std::string folder = dir.path() + "/d" + std::to_string(n++);
        ASSERT_TRUE(FuncHelperUtil::createDirectory(folder + "/pack.zip"));
        // umask() can only be read by setting it, so the same value is set again and the returned
        // old one is compared.
        EXPECT_EQ(c.mask, umask(c.mask)) << "the mask is left alone";
        struct stat st;
        ASSERT_EQ(0, stat(folder.c_str(), &st));
        EXPECT_EQ(c.mode, st.st_mode & 07777) << std::oct << c.mask;
    }
    // The mask belongs to the whole process, so the earlier value is put back for the tests that
    // follow.
    umask(saved);
}
