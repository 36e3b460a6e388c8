/*
 * Checks the version and package values TeskPlatformHelper reports when no Java VM is set and
 * JniBridge settings take its place. The helper caches what it reads, so the order is always the
 * same: store settings, reset the cache, then read. The fixture clears settings and cache on both
 * sides of a test, because both are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/util/TeskPlatformHelper.h"
#include "engine/platform/JniBridge.h"

using engine::JniBridge;

namespace {

class TeskPlatformHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a VM set, Java would answer and the settings would be ignored.
        ASSERT_EQ(nullptr, JniBridge::getJavaVM());
        JniBridge::clearSettings();
        TeskPlatformHelper::resetCache();
    }
    void TearDown() override {
        JniBridge::clearSettings();
        TeskPlatformHelper::resetCache();
    }
};

struct Info {
    std::string versionName;
    int versionNo;
    std::string packageName;
    bool operator==(const Info& o) const {
        return versionName == o.versionName && versionNo == o.versionNo && packageName == o.packageName;
    }
};

// Three separate getter calls, not one snapshot; they agree as long as no one resets the cache in
// between.
Info read() {
    return {TeskPlatformHelper::getPackageVerionName(), TeskPlatformHelper::getPackageVersionNo(),
            TeskPlatformHelper::getPackageName()};
}

}  // namespace

TEST_F(TeskPlatformHelperTest, WithoutSettingsTheDebugDefaults) {
    Info info = read();
    EXPECT_EQ("1.0", info.versionName);
    EXPECT_EQ(1, info.versionNo);
    EXPECT_EQ("org.vorn.demo", info.packageName);
}

TEST_F(TeskPlatformHelperTest, SettingsAreReadOnceAndCached) {
    JniBridge::setSetting("versionName", "2.7.1");
    JniBridge::setSetting("versionCode", "271");
    JniBridge::setSetting("packageName", "com.example.game");
    // The fetch fixes all three values here, before versionName changes below.
    TeskPlatformHelper::prefetch();
    // Changes after the fetch are not seen until the cache is reset.
    JniBridge::setSetting("versionName", "9.9");
    Info first = read();
    EXPECT_EQ((Info{"2.7.1", 271, "com.example.game"}), first);
    TeskPlatformHelper::resetCache();
    EXPECT_EQ("9.9", TeskPlatformHelper::getPackageVerionName());
}

// Leading blanks are skipped, text without a number falls back to the default 1, and 99999999999
// is held at the int maximum.
TEST_F(TeskPlatformHelperTest, VersionCodeText) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"42", 42}, {" 7", 7}, {"-3", -3}, {"abc", 1}, {"", 1}, {"99999999999", 2147483647}};
    for (const Case& c : cases) {
        JniBridge::setSetting("versionCode", c.text);
        // Without this reset the first row's 42 would be served for all the others.
        TeskPlatformHelper::resetCache();
        EXPECT_EQ(c.value, TeskPlatformHelper::getPackageVersionNo()) << c.text;
    }
}

TEST_F(TeskPlatformHelperTest, ServedToAnyThread) {
    JniBridge::setSetting("versionName", "3.1");
    JniBridge::setSetting("versionCode", "31");
    JniBridge::setSetting("packageName", "org.example.threads");
    const Info expected{"3.1", 31, "org.example.threads"};
    // The reset happens while no worker is running. The second round skips prefetch, so four
    // threads may find the cache empty at once.
    for (bool prefetched : {true, false}) {
        TeskPlatformHelper::resetCache();
        if (prefetched) TeskPlatformHelper::prefetch();
        // Without the start-up fetch, the workers race to the first read.
        std::atomic<int> wrong{0};
        // Mismatches from up to 800 reads are added up in an atomic and judged once, after the
        // join.
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < 200; ++i)
                    if (!(read() == expected)) ++wrong;
            });
        for (std::thread& w : workers) w.join();
        EXPECT_EQ(0, wrong.load()) << prefetched;
    }
}
