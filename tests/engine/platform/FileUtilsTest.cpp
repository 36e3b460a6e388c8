#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"
#include "tests/support/TestSupport.h"

using namespace engine;

namespace {
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CCFileUtils::purgeFileUtils();
        fu = CCFileUtils::sharedFileUtils();
        root = dir.path() + "/";
        fu->setResourceRoot(root);
    }
    void TearDown() override { CCFileUtils::purgeFileUtils(); }

    vorn_test::TempDir dir;
    std::string root;
    CCFileUtils* fu = nullptr;
};
}  // namespace

TEST_F(FileUtilsTest, SearchOrderSearchPathsThenRootThenAsGiven) {
    struct Case {
        std::vector<const char*> holders;  // folders (under the root) that hold the file; "" = the root
        const char* winner;                // expected folder, null = not found
    };
    const Case cases[] = {
        {{"a", "b", ""}, "a"},
        {{"b", ""}, "b"},
        {{"a", ""}, "a"},
        {{""}, ""},
        {{"c"}, nullptr},  // c is not searched
        {{}, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "f" + std::to_string(n++) + ".txt";
        SCOPED_TRACE(name);
        for (const char* h : c.holders) dir.write(std::string(h) + (*h ? "/" : "") + name, h);
        fu->setSearchPaths({"a", root + "b"});  // one relative, one absolute
        std::string found = fu->fullPathForFilename(name);
        if (c.winner)
            EXPECT_EQ(root + c.winner + (*c.winner ? "/" : "") + name, found);
        else
            EXPECT_EQ(name, found);  // unchanged when nowhere
    }
    EXPECT_EQ((std::vector<std::string>{"a/", root + "b/"}), fu->getSearchPaths());
}

TEST_F(FileUtilsTest, NameAsGivenIsRelativeToTheCurrentFolder) {
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    dir.write("cwd/here.txt", "x");
    ASSERT_EQ(0, chdir((root + "cwd").c_str()));
    fu->setResourceRoot(root + "elsewhere");
    EXPECT_EQ("here.txt", fu->fullPathForFilename("here.txt"));
    EXPECT_TRUE(fu->isFileExist("here.txt"));
    ASSERT_EQ(0, chdir(cwd));
}

TEST_F(FileUtilsTest, FrontInsertionAndDuplicates) {
    fu->setSearchPaths({"x", "y/"});
    fu->insertSearchPath("z", 0);
    fu->insertSearchPath("x", 1);  // inserted again although present
    fu->insertSearchPath("w", 99);  // past the end appends
    EXPECT_EQ((std::vector<std::string>{"z/", "x/", "x/", "y/", "w/"}), fu->getSearchPaths());
    fu->addSearchPath("y");  // present: not added again
    fu->addSearchPath("v");
    fu->addSearchPath("w", true);  // present: moved to the front
    EXPECT_EQ((std::vector<std::string>{"w/", "z/", "x/", "x/", "y/", "v/"}), fu->getSearchPaths());
    EXPECT_TRUE(fu->removeSearchPath("x/"));
    EXPECT_FALSE(fu->removeSearchPath("x"));
    EXPECT_EQ((std::vector<std::string>{"w/", "z/", "y/", "v/"}), fu->getSearchPaths());
}

TEST_F(FileUtilsTest, EveryPathChangeInvalidatesTheCache) {
    dir.write("low/f.txt", "low");
    dir.write("high/f.txt", "high");
    dir.write("r2/low/f.txt", "r2");
    struct Change {
        const char* what;
        void (*apply)(CCFileUtils*, const std::string& root);
        const char* expected;  // folder under the root
    };
    const Change changes[] = {
        {"insert", [](CCFileUtils* f, const std::string&) { f->insertSearchPath("high", 0); }, "high/"},
        {"add front", [](CCFileUtils* f, const std::string&) { f->addSearchPath("high", true); }, "high/"},
        {"set", [](CCFileUtils* f, const std::string&) { f->setSearchPaths({"high", "low"}); }, "high/"},
        {"remove", [](CCFileUtils* f, const std::string&) { f->removeSearchPath("low"); }, ""},
        {"root", [](CCFileUtils* f, const std::string& r) { f->setResourceRoot(r + "r2"); }, "r2/low/"},
    };
    dir.write("f.txt", "root");
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        fu->setResourceRoot(root);
        fu->setSearchPaths({"low"});
        ASSERT_EQ(root + "low/f.txt", fu->fullPathForFilename("f.txt"));  // now cached
        c.apply(fu, root);
        EXPECT_EQ(root + c.expected + "f.txt", fu->fullPathForFilename("f.txt"));
    }
}

TEST_F(FileUtilsTest, PurgeCachedEntriesPicksUpNewFiles) {
    dir.write("low/f.txt", "low");
    fu->setSearchPaths({"high", "low"});
    EXPECT_EQ(root + "low/f.txt", fu->fullPathForFilename("f.txt"));
    dir.write("high/f.txt", "high");
    EXPECT_EQ(root + "low/f.txt", fu->fullPathForFilename("f.txt"));  // cached answer
    fu->purgeCachedEntries();
    EXPECT_EQ(root + "high/f.txt", fu->fullPathForFilename("f.txt"));
    // A miss is not cached: a file that appears later is found.
    EXPECT_EQ("g.txt", fu->fullPathForFilename("g.txt"));
    dir.write("low/g.txt", "g");
    EXPECT_EQ(root + "low/g.txt", fu->fullPathForFilename("g.txt"));
}

TEST_F(FileUtilsTest, AbsoluteNamesAndDirectories) {
    dir.write("a/sub/file.txt", "x");
    fu->setSearchPaths({"a"});
    EXPECT_EQ("/no/such/file", fu->fullPathForFilename("/no/such/file"));
    EXPECT_TRUE(fu->isAbsolutePath("/x"));
    EXPECT_FALSE(fu->isAbsolutePath("x/y"));
    EXPECT_FALSE(fu->isAbsolutePath(""));
    EXPECT_TRUE(fu->isFileExist(root + "a/sub/file.txt"));
    EXPECT_TRUE(fu->isFileExist("sub/file.txt"));
    EXPECT_FALSE(fu->isFileExist("sub"));  // a folder is not a file
    EXPECT_EQ("sub", fu->fullPathForFilename("sub"));
    EXPECT_FALSE(fu->isFileExist(root + "a"));
    EXPECT_TRUE(fu->isDirectoryExist(root + "a/sub"));
    EXPECT_FALSE(fu->isFileExist(""));
    EXPECT_EQ(root + "a/sub/other.png", fu->fullPathFromRelativeFile("other.png", root + "a/sub/file.txt"));
    EXPECT_EQ("/abs.png", fu->fullPathFromRelativeFile("/abs.png", root + "a/sub/file.txt"));
    EXPECT_EQ("x.png", fu->fullPathFromRelativeFile("x.png", "noslash"));
}

TEST_F(FileUtilsTest, ReadingFiles) {
    const std::string binary("a\0b\xff\n", 5);
    dir.write("res/bin.dat", binary);
    dir.write("res/empty.txt", "");
    dir.write("res/folder/x", "x");
    fu->setSearchPaths({"res"});

    unsigned long size = 99;
    unsigned char* data = fu->getFileData("bin.dat", "rb", &size);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(binary.size(), size);
    EXPECT_EQ(binary, std::string(reinterpret_cast<char*>(data), size));
    EXPECT_EQ(0, data[size]);  // terminated for text parsers
    delete[] data;

    data = fu->getFileData(root + "res/empty.txt", "r", &size);
    ASSERT_NE(nullptr, data);  // empty is readable
    EXPECT_EQ(0u, size);
    delete[] data;

    LogCapture::start();
    LogCapture::setEcho(false);
    for (const std::string& bad : {std::string("missing.txt"), root + "res/folder", std::string()}) {
        SCOPED_TRACE(bad);
        size = 99;
        EXPECT_EQ(nullptr, fu->getFileData(bad, "rb", &size));
        EXPECT_EQ(0u, size);
        std::string out = "junk";
        EXPECT_FALSE(fu->readFile(bad, &out));
        EXPECT_EQ("", out);
        EXPECT_EQ("", fu->getFileString(bad));
    }
    bool logged = LogCapture::contains("missing.txt");
    LogCapture::stop();
    EXPECT_TRUE(logged);

    std::string out;
    EXPECT_TRUE(fu->readFile("bin.dat", &out));
    EXPECT_EQ(binary, out);
    EXPECT_EQ(binary, fu->getFileString("bin.dat"));
}

TEST_F(FileUtilsTest, WritingFiles) {
    std::string target = root + "new/deep/file.bin";
    EXPECT_TRUE(fu->writeFile(target, std::string("x\0y", 3)));
    EXPECT_EQ(std::string("x\0y", 3), vorn_test::readFile(target));
    EXPECT_TRUE(fu->writeFile(target, "second"));
    EXPECT_EQ("second", vorn_test::readFile(target));
    EXPECT_TRUE(fu->removeFile(target));
    EXPECT_FALSE(fu->isFileExist(target));
    EXPECT_TRUE(fu->createDirectory(root + "m/n/o/"));
    EXPECT_TRUE(fu->isDirectoryExist(root + "m/n/o"));
    dir.write("plain", "p");
    LogCapture::start();
    LogCapture::setEcho(false);
    EXPECT_FALSE(fu->createDirectory(root + "plain/sub"));  // a file is in the way
    EXPECT_FALSE(fu->writeFile(root + "plain/sub/f", "x"));
    LogCapture::stop();
}

TEST_F(FileUtilsTest, WritablePathAndResourceRootEndWithASlash) {
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    std::string here = std::string(cwd) + "/";
    CCFileUtils::purgeFileUtils();
    fu = CCFileUtils::sharedFileUtils();
    EXPECT_EQ(here + "writable/", fu->getWritablePath());
    EXPECT_EQ(here, fu->getResourceRoot());
    fu->setWritablePath(root + "w");
    EXPECT_EQ(root + "w/", fu->getWritablePath());
    fu->setWritablePath(root + "w2/");
    EXPECT_EQ(root + "w2/", fu->getWritablePath());
    fu->setWritablePath("");
    EXPECT_EQ(here + "writable/", fu->getWritablePath());
    fu->setResourceRoot("rel");
    EXPECT_EQ(here + "rel/", fu->getResourceRoot());
}

TEST_F(FileUtilsTest, EncryptSettingSlots) {
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ("", fu->getEncryptSetting(slot));
    for (int slot = -1; slot <= 4; ++slot) fu->setEncryptSetting(slot, "key" + std::to_string(slot));
    EXPECT_EQ("", fu->getEncryptSetting(-1));
    EXPECT_EQ("", fu->getEncryptSetting(4));
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ("key" + std::to_string(slot), fu->getEncryptSetting(slot));
    CCFileUtils::purgeFileUtils();
    EXPECT_EQ("", CCFileUtils::sharedFileUtils()->getEncryptSetting(0));
}

TEST_F(FileUtilsTest, ConcurrentPathChangesWhileTheMainThreadLooksUp) {
    // Two folders hold the same file name; one worker keeps putting the
    // second in front of the first and taking it out again, others do the
    // same with folders of their own, while the main thread keeps looking
    // up. Every answer must be one of the two files, no insertion may be
    // lost, and once the workers are done the answer must follow the paths.
    dir.write("a/f.txt", "a");
    dir.write("b/f.txt", "b");
    const int workers = 3, rounds = 300;
    for (int w = 1; w < workers; ++w) dir.write("w" + std::to_string(w) + "/only" + std::to_string(w) + ".txt", "w");
    fu->setSearchPaths({"a"});

    std::atomic<int> running{workers};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            CCFileUtils* f = CCFileUtils::sharedFileUtils();
            // Worker 0 puts "b" in front of "a" and takes it out again; the
            // others do the same with a folder of their own.
            std::string own = w == 0 ? "b" : "w" + std::to_string(w);
            for (int r = 0; r < rounds; ++r) {
                f->insertSearchPath(own, 0);
                f->removeSearchPath(own);
            }
            f->insertSearchPath(own, 0);  // this one stays
            running.fetch_sub(1);
        });
    }
    int lookups = 0;
    while (running.load() > 0 || lookups < 100) {
        std::string p = fu->fullPathForFilename("f.txt");
        ++lookups;
        if (p != root + "a/f.txt" && p != root + "b/f.txt") {
            ADD_FAILURE() << p;  // no early return: the workers must be joined
            break;
        }
    }
    for (std::thread& t : threads) t.join();

    std::vector<std::string> paths = fu->getSearchPaths();
    EXPECT_EQ(1, std::count(paths.begin(), paths.end(), "b/"));
    for (int w = 1; w < workers; ++w) {
        std::string own = "w" + std::to_string(w) + "/";
        EXPECT_EQ(1, std::count(paths.begin(), paths.end(), own)) << own;
        EXPECT_EQ(root + own + "only" + std::to_string(w) + ".txt",
                  fu->fullPathForFilename("only" + std::to_string(w) + ".txt"));
    }
    // "b" stayed in front of "a".
    EXPECT_EQ(root + "b/f.txt", fu->fullPathForFilename("f.txt"));
    fu->setSearchPaths({"a"});
    EXPECT_EQ(root + "a/f.txt", fu->fullPathForFilename("f.txt"));
}

TEST_F(FileUtilsTest, LookupsAfterAChangeNeverSeeTheOldAnswer) {
    // A worker toggles "b" in front of "a" just as the main thread starts
    // looking up a name not cached since the last change (a miss, so the
    // change lands in the middle of a search), then waits for a round without
    // changes, in which the main thread looks that name up again: the answer
    // must follow the current paths. A result computed before a change and
    // cached after it would show up there.
    const int names = 16, changes = 1000;
    auto name = [](int round) { return "n" + std::to_string(round % names) + ".txt"; };
    for (int i = 0; i < names; ++i) {
        dir.write("a/" + name(i), "a");
        dir.write("b/" + name(i), "b");
    }
    fu->setSearchPaths({"a"});
    std::atomic<int> started{0}, done{0}, freshStarting{-1}, roundsDone{0};
    std::atomic<bool> finished{false};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::atomic<bool> stopped{false};  // the main thread gave up (a failure)
    auto waitFor = [&](const std::function<bool()>& cond) {
        while (!cond() && !stopped.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    };
    std::thread worker([&] {
        CCFileUtils* f = CCFileUtils::sharedFileUtils();
        for (int c = 0; c < changes && !stopped.load(); ++c) {
            int round = roundsDone.load();
            waitFor([&] { return freshStarting.load() >= round; });
            started.fetch_add(1);
            if (c % 2 == 0)
                f->insertSearchPath("b", 0);
            else
                f->removeSearchPath("b");
            done.fetch_add(1);
            int after = roundsDone.load();
            waitFor([&] { return roundsDone.load() >= after + 2; });  // one full round without changes
        }
        finished.store(true);
    });
    int checked = 0;
    auto lookUp = [&](const std::string& n) {
        int s0 = started.load(), d0 = done.load();
        std::string p = fu->fullPathForFilename(n);
        if (s0 == d0 && started.load() == s0) {  // no change in flight, none during
            // After an odd number of changes "b" is in front.
            EXPECT_EQ(root + (d0 % 2 ? "b/" : "a/") + n, p) << "after change " << d0;
            ++checked;
        }
    };
    for (int round = 0; !finished.load() && std::chrono::steady_clock::now() < deadline; ++round) {
        if (round > 0) lookUp(name(round - 1));  // the previous round's fresh name, again
        freshStarting.store(round);
        lookUp(name(round));  // not looked up for `names` rounds: a miss
        roundsDone.store(round + 1);
        if (::testing::Test::HasFailure()) break;
    }
    stopped.store(true);
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);
    EXPECT_GT(checked, changes);
}
