// The update subsystem's zip unpacker: incremental progress, folders that
// have no entries of their own, entries that try to leave the destination,
// symbolic links, damaged archives, and whole-file replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "core/update/ZipUnpacker.h"
#include "tests/core/download/DownloadTestUtil.h"
#include "tests/core/download/ZipBuilder.h"
#include "tests/support/TestSupport.h"

using vorn_test::buildZip;
using vorn_test::readFile;
using vorn_test::TempDir;
using vorn_test::pathExists;
using vorn_test::ZipItem;

namespace {


// Text that differs by number and varies in length, so swapped or cut entries are noticed. For 100
// it is "entry 100" plus three x, as 100 % 97 is 3; 0 and 97 get no filler.
std::string content(int i) { return "entry " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'x'); }

// Files under folder (at any depth) whose name starts with the unpacker's
// temporary prefix.
int leftoverTemps(const std::string& folder) {
    // The error code keeps the walk from throwing. A folder that cannot be opened gives 0, so
    // callers check files in it as well.
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().compare(0, 4, ".vu-") == 0) ++n;
    return n;
}

// Permission bits without the file type. A path that cannot be read gives 0, which no expected
// mode here equals.
mode_t modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(ZipUnpackerTest, UnpacksInStepsWithProgress) {
    TempDir dir;
    std::vector<ZipItem> items;
    // 250 entries spread over seven folders, d0 to d6, none of which has an entry of its own.
    for (int i = 0; i < 250; ++i) items.push_back({"d" + std::to_string(i % 7) + "/f" + std::to_string(i), content(i)});
    const std::string zip = dir.path() + "/pack.zip";
    ASSERT_TRUE(buildZip(zip, items));

    ZipUnpacker unpacker;
    ASSERT_TRUE(unpacker.open(zip, dir.path() + "/out"));
    // Starts with the state after open: the entry count is known before the first step.
    std::vector<std::pair<uint64_t, uint64_t>> progress{{unpacker.entriesDone(), unpacker.entryCount()}};
    ZipUnpacker::Status status;
    // A step handles up to 100 entries. The last one returns Done, which ends the loop before its
    // progress is recorded, hence the extra push after it. 250 entries give 100, 200 and 250.
    while ((status = unpacker.step(100)) == ZipUnpacker::InProgress)
        progress.push_back({unpacker.entriesDone(), unpacker.entryCount()});
    progress.push_back({unpacker.entriesDone(), unpacker.entryCount()});

    EXPECT_EQ(ZipUnpacker::Done, status);
    std::vector<std::pair<uint64_t, uint64_t>> expected{{0, 250}, {100, 250}, {200, 250}, {250, 250}};
    EXPECT_EQ(expected, progress);
    // A stride of 37 picks seven files, 0 to 222, and their remainders modulo 7 all differ, so
    // every folder is sampled once.
    for (int i = 0; i < 250; i += 37)
        EXPECT_EQ(content(i), readFile(dir.path() + "/out/d" + std::to_string(i % 7) + "/f" + std::to_string(i)));
}

TEST(ZipUnpackerTest, CreatesFoldersThatHaveNoEntryOrComeLater) {
    TempDir dir;
    const std::string zip = dir.path() + "/p.zip";
    // A file before its folder entry, and a file three levels down with no
    // folder entries at all (as many zip writers make them).
    ASSERT_TRUE(buildZip(zip, {{"a/x.txt", "x"}, {"a/", ""}, {"b/c/d/y.lua", "y"}, {"e/", ""}}));
    // Neither dest nor sub exists yet, so the unpacker has to create the destination itself,
    // including its parent.
    ASSERT_TRUE(ZipUnpacker::unpackAll(zip, dir.path() + "/dest/sub"));
    EXPECT_EQ("x", readFile(dir.path() + "/dest/sub/a/x.txt"));
    EXPECT_EQ("y", readFile(dir.path() + "/dest/sub/b/c/d/y.lua"));
    struct stat st;
    EXPECT_TRUE(stat((dir.path() + "/dest/sub/e").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

TEST(ZipUnpackerTest, RejectsEntriesThatLeaveTheDestination) {
    // Any ".." segment is refused, even in "a/../b", which would resolve to a place inside the
    // destination. Backslashes and drive prefixes are refused here too, although they mean nothing
    // special in Unix paths.
    const char* names[] = {"../x", "/abs", "a/../../x", "a/..", "..", "a\\..\\x", "C:/x", "c:x", "a/../b"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string zip = dir.path() + "/evil.zip";
        ASSERT_TRUE(buildZip(zip, {{"ok.txt", "fine"}, {name, "evil"}, {"later.txt", "never"}}));
        ZipUnpacker unpacker;
        // Opening succeeds, as the names are judged when their entry is reached. The destination
        // lies two levels deep so that an escaped file would still land inside the temporary
        // folder, for example "../x" in in/x.
        ASSERT_TRUE(unpacker.open(zip, dir.path() + "/in/dest"));
        // A step of 0 sets no limit on entries: it runs until the archive is done or an entry
        // fails.
        EXPECT_EQ(ZipUnpacker::Failed, unpacker.step(0));
        EXPECT_NE(std::string::npos, unpacker.error().find("leaves the destination"));
        EXPECT_FALSE(pathExists(dir.path() + "/in/x"));
        EXPECT_FALSE(pathExists(dir.path() + "/x"));
        EXPECT_FALSE(pathExists("/abs"));
        EXPECT_FALSE(pathExists(dir.path() + "/in/dest/later.txt"));
        EXPECT_EQ("fine", readFile(dir.path() + "/in/dest/ok.txt"));  // what came before stays whole
    }
}

TEST(ZipUnpackerTest, EntryNameRules) {
    // Dots matter only as a whole segment, so "a..b/c" passes. The longest accepted name has 511
    // characters. The explicit length 3 keeps the zero byte in the last name; from a plain literal
    // the string would end after "a".
    const std::pair<std::string, bool> cases[] = {
        {"a.txt", true},        {"a/b/c.txt", true},  {"a..b/c", true},    {"./a", true},  {"dir/", true},
        {"", false},            {"/a", false},        {"../a", false},     {"a/..", false}, {"a\\b", false},
        {"D:\\a", false},       {"z:", false},        {std::string(511, 'n'), true},     {std::string(512, 'n'), false},
        {std::string("a\0b", 3), false},
    };
    // Prints the length and not the name, since some names hold a zero byte or hundreds of
    // characters.
    for (const auto& c : cases) EXPECT_EQ(c.second, ZipUnpacker::isSafeEntryName(c.first)) << c.first.size();
}

TEST(ZipUnpackerTest, RejectsSymbolicLinks) {
    TempDir dir;
    const std::string zip = dir.path() + "/link.zip";
    // If the link were created, the second entry would be written through it to /etc/passwd.
    // Unpacking has to stop at the link itself.
    ASSERT_TRUE(buildZip(zip, {{"link", "/etc", true}, {"link/passwd", "owned"}}));
    EXPECT_FALSE(ZipUnpacker::unpackAll(zip, dir.path() + "/dest"));
    EXPECT_FALSE(pathExists(dir.path() + "/dest/link"));
}

TEST(ZipUnpackerTest, RejectsNamesLongerThanTheBuffer) {
    TempDir dir;
    const std::string zip = dir.path() + "/long.zip";
    // 300 + 1 + 300 makes 601 characters, over the limit of 511, although either part alone would
    // fit.
    ASSERT_TRUE(buildZip(zip, {{std::string(300, 'a') + "/" + std::string(300, 'b'), "x"}}));
    EXPECT_FALSE(ZipUnpacker::unpackAll(zip, dir.path() + "/dest"));
}

TEST(ZipUnpackerTest, DamagedArchivesFailWithoutHalfFiles) {
    TempDir dir;
    const std::string zip = dir.path() + "/p.zip";
    std::string big;
    // Digits with little regularity, so that a 40-character piece can be found again in the
    // archive. The largest product, 19999 * 7919, still fits an int.
    for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 10007);
    // Stored and not deflated, so the entry's text appears in the archive byte for byte and can be
    // searched for.
    ASSERT_TRUE(buildZip(zip, {{"keep.txt", "new keep"}, {"big.lua", big}}, /*deflate=*/false));
    std::string bytes = readFile(zip);
    dir.write("dest/big.lua", "old good file");

    // One flipped byte inside the stored data: the CRC check at the entry's
    // end fails, and the old file is left as it was.
    std::string flipped = bytes;
    size_t at = flipped.find(big.substr(1000, 40));
    ASSERT_NE(std::string::npos, at);
    // Inverts one bit and leaves the size as it was, so a size check would not notice it.
    flipped[at] ^= 0x20;
    dir.write("flipped.zip", flipped);
    EXPECT_FALSE(ZipUnpacker::unpackAll(dir.path() + "/flipped.zip", dir.path() + "/dest"));
    EXPECT_EQ("old good file", readFile(dir.path() + "/dest/big.lua"));
    EXPECT_EQ(0, leftoverTemps(dir.path() + "/dest"));

    // Deflated data overwritten in the middle: the stream may end early with
    // no inflate error, and the CRC is only checked after a complete read,
    // so the entry's size must give it away.
    ASSERT_TRUE(buildZip(dir.path() + "/d.zip", {{"big.lua", big}}));
    std::string damaged = readFile(dir.path() + "/d.zip");
    // Makes sure the loop below has something to overwrite: with more than 2000 bytes it covers at
    // least 500, from offset 500 to the middle.
    ASSERT_GT(damaged.size(), 2000u);
    // The damage begins after the entry's header and ends well before the central directory, so
    // open still succeeds and the fault shows when the entry is read.
    for (size_t i = 500; i < damaged.size() / 2; ++i) damaged[i] = '\xff';
    dir.write("damaged.zip", damaged);
    ZipUnpacker stepped;
    ASSERT_TRUE(stepped.open(dir.path() + "/damaged.zip", dir.path() + "/dest"));
    EXPECT_EQ(ZipUnpacker::Failed, stepped.step(0));
    // After a failure the unpacker tells which stage failed, on which entry and with what code, so
    // a caller can report it without parsing the error text.
    EXPECT_EQ(ZipUnpacker::kReadEntry, stepped.failure());
    EXPECT_EQ("big.lua", stepped.failedName());
    EXPECT_NE(0, stepped.failedCode());
    EXPECT_EQ("old good file", readFile(dir.path() + "/dest/big.lua"));
    EXPECT_EQ(0, leftoverTemps(dir.path() + "/dest"));

    // Cut in half: the central directory is gone.
    dir.write("cut.zip", bytes.substr(0, bytes.size() / 2));
    ZipUnpacker unpacker;
    EXPECT_FALSE(unpacker.open(dir.path() + "/cut.zip", dir.path() + "/dest"));
    EXPECT_EQ(ZipUnpacker::Failed, unpacker.status());
    // Opens again with an object whose last open failed; a missing file is refused in the same way
    // as a broken one.
    EXPECT_FALSE(unpacker.open(dir.path() + "/missing.zip", dir.path() + "/dest"));

    // The good archive replaces the old file whole.
    EXPECT_TRUE(ZipUnpacker::unpackAll(zip, dir.path() + "/dest"));
    EXPECT_EQ(big, readFile(dir.path() + "/dest/big.lua"));
}

TEST(ZipUnpackerTest, EntriesAreLoggedAndAnEmptyArchiveIsRefused) {
    TempDir dir;
    // minizip does not open an archive without entries.
    ASSERT_TRUE(buildZip(dir.path() + "/empty.zip", {}));
    ZipUnpacker unpacker;
    EXPECT_FALSE(unpacker.open(dir.path() + "/empty.zip", dir.path() + "/d"));

    // Static because the callback below captures nothing and could not reach a local variable
    // otherwise. It outlives the test, so it is cleared for repeated runs in one process.
    static std::vector<std::string> logged;
    logged.clear();
    ASSERT_TRUE(buildZip(dir.path() + "/two.zip", {{"a/", ""}, {"a/b", "b"}}));
    ASSERT_TRUE(ZipUnpacker::unpackAll(dir.path() + "/two.zip", dir.path() + "/d/",
                                       [](const std::string& p) { logged.push_back(p); }));
    // The callback gets destination plus entry name. The destination's closing slash is not
    // doubled, and a folder entry keeps its own.
    EXPECT_EQ((std::vector<std::string>{dir.path() + "/d/a/", dir.path() + "/d/a/b"}), logged);
}

TEST(ZipUnpackerTest, FoldersAndFilesFollowTheProcessMaskWhichStaysAsItWas) {
    TempDir dir;
    const std::string zip = dir.path() + "/p.zip";
    ASSERT_TRUE(buildZip(zip, {{"a/", ""}, {"b/c/x.txt", "x"}}));
    // umask sets the mask and returns the old one; it cannot be read without being set. So the
    // second call both reads the mask left by the unpacker and restores the first one, before any
    // assertion can leave the test.
    const mode_t before = umask(027);
    const bool unpacked = ZipUnpacker::unpackAll(zip, dir.path() + "/dest");
    const mode_t during = umask(before);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(027u, during);  // never changed, not even for a moment we could see
    // Folders are created with 0777 and files with 0666, less the mask: 0777 without 027 is 0750,
    // and 0666 without 027 is 0640. This holds for folders with an entry and for those made on the
    // way.
    for (const char* folder : {"/dest", "/dest/a", "/dest/b", "/dest/b/c"})
        EXPECT_EQ(0750u, modeOf(dir.path() + folder)) << folder;
    EXPECT_EQ(0640u, modeOf(dir.path() + "/dest/b/c/x.txt"));
}

TEST(ZipUnpackerTest, TemporaryNamesNeverCollideWithEntriesOrInstalledFiles) {
    TempDir dir;
    // An installed file and an entry with the names a fixed suffix would
    // use for the entries' temporary files.
    dir.write("dest/keep.tmp", "installed");
    const std::string zip = dir.path() + "/p.zip";
    // notes.tmp comes before notes on purpose: if notes were first written to "notes.tmp", it
    // would destroy the entry unpacked just before. In the same way keep would destroy the
    // installed keep.tmp.
    ASSERT_TRUE(buildZip(zip, {{"notes.tmp", "the entry notes.tmp"}, {"notes", "the entry notes"}, {"keep", "k"}}));
    ASSERT_TRUE(ZipUnpacker::unpackAll(zip, dir.path() + "/dest"));
    EXPECT_EQ("the entry notes.tmp", readFile(dir.path() + "/dest/notes.tmp"));
    EXPECT_EQ("the entry notes", readFile(dir.path() + "/dest/notes"));
    EXPECT_EQ("installed", readFile(dir.path() + "/dest/keep.tmp"));
    EXPECT_EQ("k", readFile(dir.path() + "/dest/keep"));
    EXPECT_EQ(0, leftoverTemps(dir.path() + "/dest"));
}

TEST(ZipUnpackerTest, AFailureInstallsTheEntriesBeforeItAndLeavesNoTemporaryFile) {
    TempDir dir;
    std::vector<ZipItem> items;
    for (int i = 0; i < 30; ++i) items.push_back({"d/f" + std::to_string(i), content(i)});
    std::string big;
    for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 10007);
    // The damaged entry is number 31, with 30 good ones before it and one after, so both sides of
    // the failure can be checked.
    items.push_back({"d/big.lua", big});
    items.push_back({"d/after", "after"});
    const std::string zip = dir.path() + "/p.zip";
    ASSERT_TRUE(buildZip(zip, items, /*deflate=*/false));
    std::string bytes = readFile(zip);
    size_t at = bytes.find(big.substr(1000, 40));
    ASSERT_NE(std::string::npos, at);
    bytes[at] ^= 0x20;
    dir.write("bad.zip", bytes);
    dir.write("dest/d/big.lua", "old");

    ZipUnpacker unpacker;
    ASSERT_TRUE(unpacker.open(dir.path() + "/bad.zip", dir.path() + "/dest"));
    EXPECT_EQ(ZipUnpacker::Failed, unpacker.step(0));
    EXPECT_EQ(ZipUnpacker::kReadEntry, unpacker.failure());
    // The failed entry is not counted: 30 done means exactly the entries before it.
    EXPECT_EQ(30u, unpacker.entriesDone());
    // The good entries must be in place under their final names although the same step ended in
    // failure, so files still waiting under temporary names have to be installed before it
    // returns.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(content(i), readFile(dir.path() + "/dest/d/f" + std::to_string(i)));
    EXPECT_EQ("old", readFile(dir.path() + "/dest/d/big.lua"));
    EXPECT_FALSE(pathExists(dir.path() + "/dest/d/after"));
    EXPECT_EQ(0, leftoverTemps(dir.path() + "/dest"));
}

TEST(ZipUnpackerTest, LargePacksInstallInBatchesAndReplaceInstalledFiles) {
    TempDir dir;
    std::vector<ZipItem> items;
    // Two full batches and five entries more, so the test passes a batch boundary twice and ends
    // with a partly filled batch, which must be installed as well.
    const int n = static_cast<int>(ZipUnpacker::kBatchEntries) * 2 + 5;
    for (int i = 0; i < n; ++i) items.push_back({"d" + std::to_string(i % 3) + "/f" + std::to_string(i), content(i)});
    const std::string zip = dir.path() + "/p.zip";
    ASSERT_TRUE(buildZip(zip, items));
    // Every eleventh file already exists with other content, so batches mix new files with
    // replacements.
    for (int i = 0; i < n; i += 11) dir.write("dest/d" + std::to_string(i % 3) + "/f" + std::to_string(i), "old");
    ASSERT_TRUE(ZipUnpacker::unpackAll(zip, dir.path() + "/dest"));
    // Checks all files and not a sample, since a mistake at a batch boundary could affect a single
    // entry.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(content(i), readFile(dir.path() + "/dest/d" + std::to_string(i % 3) + "/f" + std::to_string(i))) << i;
    EXPECT_EQ(0, leftoverTemps(dir.path() + "/dest"));
}
