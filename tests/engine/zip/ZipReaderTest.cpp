/*
 * Checks CCZipReader on archives built at run time in a temporary folder: what a walk through the
 * entries returns, and which code comes back for damaged files or calls out of order. A list of
 * Entry records goes into a writer, and the same list is the expected result on the way out. Some
 * tests alter bytes of the finished file before opening it. The reader works as a cursor: open the
 * archive, ask about the current entry, open it, read until 0, close it, then move on. The Python
 * writer needs python3 on the command path.
 */
#include <gtest/gtest.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/CCLog.h"
#include "engine/platform/CCZipReader.h"
#include "tests/support/TestSupport.h"

using engine::CCZipReader;
using engine::ZipEntryInfo;
using vorn_test::TempDir;

namespace {

// Serves both as input for the writers and as the expected result. A name ending in a slash stands
// for a folder, which carries no data.
struct Entry {
    std::string name;
    std::string data;
    bool stored;  // method 0 instead of deflate
};

// Deterministic bytes that deflate poorly (a linear congruential walk).
std::string noise(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the same seed gives the same
        // bytes on each run.
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a walk repeat after short periods,
        // which deflate could exploit.
        s[i] = static_cast<char>(seed >> 24);
    }
    return s;
}

// Appends the values 0 to 255 in order, repeats times. With 40 repeats that is 10240 bytes, enough
// for a second 8192-byte read.
std::string everyByte(int repeats) {
    std::string s;
    for (int r = 0; r < repeats; ++r)
        for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

std::vector<Entry> sampleEntries() {
    std::string text;
    // The lines add up to 122890 bytes, which is 15 full blocks of 8192 and a last one of 10.
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + " of the resource list\n";
    return {
        {"readme.txt", "hello zip\n", false},
        {"dir/", "", true},
        {"dir/binary.bin", everyByte(40), false},  // zero bytes all through
        {"dir/stored.dat", noise(20000, 7), true},
        {"big.txt", text, false},                  // many 8192-byte blocks
        {"empty.txt", "", false},
    };
}

// The archive written by minizip's own writer.
void writeWithMinizip(const std::string& path, const std::vector<Entry>& entries) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    // A failing ASSERT here leaves this helper only; the calling test runs on with whatever was
    // written.
    ASSERT_NE(nullptr, zf);
    for (const Entry& e : entries) {
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info);
        // Stored entries need method 0 as well as level 0. The last argument, 0, leaves out the
        // zip64 size fields, which entries this small do not need.
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                                e.stored ? 0 : Z_DEFLATED, e.stored ? 0 : Z_DEFAULT_COMPRESSION, 0));
        // An empty entry skips the write but is still opened and closed, so it gets its header
        // with size 0.
        if (!e.data.empty()) {
            ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())));
        }
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zf));
    }
    ASSERT_EQ(ZIP_OK, zipClose(zf, nullptr));
}

// The same archive written by an independent writer (Python's zipfile), so
// the reader is not only checked against the library it wraps.
void writeWithPython(const TempDir& dir, const std::string& path, const std::vector<Entry>& entries) {
    // Names are pasted into single-quoted Python strings, so they must hold no quote or backslash.
    // Contents travel through files instead, which lets them hold any byte without escaping.
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        // Files are named by index because an entry name such as "dir/" cannot name a file.
        std::string file = dir.write("py/" + std::to_string(i), entries[i].data);
        script += "z.writestr(zipfile.ZipInfo('" + entries[i].name + "', (2020, 1, 2, 3, 4, 6)), open('" + file +
                  "', 'rb').read(), " + (entries[i].stored ? "zipfile.ZIP_STORED" : "zipfile.ZIP_DEFLATED") +
                  ")\n";
    }
    // Closing writes the archive's directory; without it the file would have no end record to open
    // it by.
    script += "z.close()\n";
    std::string scriptPath = dir.write("py/make.py", script);
    std::string cmd = "python3 '" + scriptPath + "' '" + path + "'";
    ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
}

std::string readEntry(CCZipReader& zip, int* closeCode, int* blocks = nullptr) {
    std::string out;
    char buf[8192];
    int n;
    int count = 0;
    // read() gives the number of bytes delivered, 0 at the end of the entry and a negative code on
    // error, so the loop stops on both and the check below tells them apart.
    while ((n = zip.read(buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<size_t>(n));
        ++count;
    }
    // EXPECT rather than ASSERT, so the entry is closed and closeCode set even after a read error.
    EXPECT_EQ(0, n) << "read error";
    *closeCode = zip.closeCurrentEntry();
    if (blocks) *blocks = count;
    return out;
}

std::string fileBytes(const std::string& path) { return vorn_test::readFile(path); }

void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
}

}  // namespace

TEST(ZipReaderTest, ReadsEveryEntryInArchiveOrderFromEitherWriter) {
    TempDir dir;
    std::vector<Entry> entries = sampleEntries();
    for (const char* writer : {"minizip", "python"}) {
        SCOPED_TRACE(writer);
        std::string path = dir.path() + "/" + writer + ".zip";
        if (std::string(writer) == "minizip")
            writeWithMinizip(path, entries);
        else
            writeWithPython(dir, path, entries);

        CCZipReader zip;
        ASSERT_TRUE(zip.open(path));
        uint64_t count = 0;
        ASSERT_EQ(UNZ_OK, zip.getGlobalInfo(&count));
        ASSERT_EQ(entries.size(), count);
        EXPECT_EQ(entries.size(), zip.entryCount());

        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            SCOPED_TRACE(e.name);
            char name[512];
            ZipEntryInfo info;
            ASSERT_EQ(UNZ_OK, zip.currentEntryInfo(name, sizeof name, &info));
            EXPECT_EQ(e.name, name);
            EXPECT_EQ(e.name.size(), info.nameLength);
            EXPECT_EQ(e.name.back() == '/', info.isDirectory);
            EXPECT_EQ(e.data.size(), info.uncompressedSize);
            EXPECT_EQ(e.stored ? 0 : Z_DEFLATED, info.compressionMethod);
            // The stored checksum covers the uncompressed bytes, so it can be computed from the
            // entry's data whichever method was used.
            EXPECT_EQ(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                  static_cast<uInt>(e.data.size()))),
                      info.crc);
            if (!info.isDirectory) {
                ASSERT_EQ(UNZ_OK, zip.openCurrentEntry());
                EXPECT_TRUE(zip.isEntryOpen());
                int closeCode = -1;
                int blocks = 0;
                std::string data = readEntry(zip, &closeCode, &blocks);
                EXPECT_EQ(UNZ_OK, closeCode);  // the checksum matched
                EXPECT_EQ(e.data.size(), data.size());
                EXPECT_TRUE(e.data == data);
                // Rounds up, because each read but the last must fill the buffer: 10240 bytes give
                // 2 blocks, 20000 give 3, and an empty entry gives 0.
                EXPECT_EQ(static_cast<int>((e.data.size() + 8191) / 8192), blocks);
            }
            int next = zip.goToNextEntry();
            // Stepping past the last entry must report the end of the list, not an error.
            EXPECT_EQ(i + 1 < entries.size() ? UNZ_OK : UNZ_END_OF_LIST_OF_FILE, next);
        }

        // Back to the start: the first entry again.
        ASSERT_EQ(UNZ_OK, zip.goToFirstEntry());
        char name[512];
        ASSERT_EQ(UNZ_OK, zip.currentEntryInfo(name, sizeof name));
        EXPECT_STREQ("readme.txt", name);
        EXPECT_EQ(UNZ_OK, zip.close());
        EXPECT_FALSE(zip.isOpen());
    }
}

TEST(ZipReaderTest, OpenFailuresLeaveTheReaderClosed) {
    TempDir dir;
    std::string good = dir.path() + "/good.zip";
    writeWithMinizip(good, {{"a.txt", "a", false}});
    // Each path fails for a different reason. The cut file keeps the first 30 bytes of a good
    // archive, so it starts like a zip but has lost the directory at its end.
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing file", dir.path() + "/none.zip"},
        {"not a zip", dir.write("text.zip", "this is not a zip archive, only text")},
        {"empty file", dir.write("empty.zip", "")},
        {"truncated zip", dir.write("cut.zip", fileBytes(good).substr(0, 30))},
        {"a folder", dir.path()},
    };
    engine::LogCapture::start();
    engine::LogCapture::setEcho(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCZipReader zip;
        ASSERT_TRUE(zip.open(good));  // a failed open also drops the archive open before
        // Drops earlier lines, so the message found below must come from this open.
        engine::LogCapture::clear();
        EXPECT_FALSE(zip.open(c.path));
        EXPECT_FALSE(zip.isOpen());
        EXPECT_TRUE(engine::LogCapture::contains("CCZipReader: cannot open zip archive " + c.path));
        // A value no call would produce here, to show that a refused call leaves the output alone.
        uint64_t count = 99;
        char name[16] = "unchanged";
        char buf[16];
        EXPECT_EQ(UNZ_PARAMERROR, zip.getGlobalInfo(&count));
        EXPECT_EQ(99u, count);
        EXPECT_EQ(0u, zip.entryCount());
        EXPECT_EQ(UNZ_PARAMERROR, zip.currentEntryInfo(name, sizeof name));
        EXPECT_EQ(UNZ_PARAMERROR, zip.goToFirstEntry());
        EXPECT_EQ(UNZ_PARAMERROR, zip.goToNextEntry());
        EXPECT_EQ(UNZ_PARAMERROR, zip.openCurrentEntry());
        EXPECT_EQ(UNZ_PARAMERROR, zip.read(buf, sizeof buf));
        EXPECT_EQ(UNZ_PARAMERROR, zip.closeCurrentEntry());
        EXPECT_EQ(UNZ_PARAMERROR, zip.close());
    }
    // The capture settings are shared by the whole process, so they are put back for the tests
    // that follow.
    engine::LogCapture::setEcho(true);
    engine::LogCapture::stop();
}

TEST(ZipReaderTest, ReadingNeedsAnOpenEntry) {
    TempDir dir;
    std::string path = dir.path() + "/a.zip";
    writeWithMinizip(path, {{"a.txt", "abc", false}, {"b.txt", "def", false}});
    CCZipReader zip;
    ASSERT_TRUE(zip.open(path));
    char buf[8];
    EXPECT_EQ(UNZ_PARAMERROR, zip.read(buf, sizeof buf));
    EXPECT_EQ(UNZ_PARAMERROR, zip.closeCurrentEntry());
    ASSERT_EQ(UNZ_OK, zip.openCurrentEntry());
    // A null buffer is refused without disturbing the open entry: the next read still delivers the
    // first two bytes.
    EXPECT_EQ(UNZ_PARAMERROR, zip.read(nullptr, 4));
    EXPECT_EQ(2, zip.read(buf, 2));
    // Moving on closes the entry read half-way; the next one reads whole.
    ASSERT_EQ(UNZ_OK, zip.goToNextEntry());
    EXPECT_FALSE(zip.isEntryOpen());
    ASSERT_EQ(UNZ_OK, zip.openCurrentEntry());
    // Starts at a value other than UNZ_OK, so the success checked below has to come from the
    // close.
    int closeCode = -1;
    EXPECT_EQ("def", readEntry(zip, &closeCode));
    EXPECT_EQ(UNZ_OK, closeCode);
    // Destroyed with an entry open: closes both (the leak checker watches).
    ASSERT_EQ(UNZ_OK, zip.goToFirstEntry());
    ASSERT_EQ(UNZ_OK, zip.openCurrentEntry());
}

TEST(ZipReaderTest, NamesThatDoNotFitAreCutAndReported) {
    TempDir dir;
    struct Case {
        size_t length;
        int expected;
    } cases[] = {{510, UNZ_OK}, {511, UNZ_OK}, {512, UNZ_PARAMERROR}, {600, UNZ_PARAMERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string longName = std::string(c.length - 4, 'n') + ".txt";
        std::string path = dir.path() + "/long" + std::to_string(c.length) + ".zip";
        writeWithMinizip(path, {{longName, "x", false}});
        CCZipReader zip;
        ASSERT_TRUE(zip.open(path));
        // Eight extra bytes lie behind the 512 the reader is told about, and the fill shows
        // whether it wrote into them.
        char name[512 + 8];
        std::memset(name, '#', sizeof name);
        ZipEntryInfo info;
        EXPECT_EQ(c.expected, zip.currentEntryInfo(name, 512, &info));
        // The full length is reported even when the name was cut, so a caller can tell how much
        // room it needs.
        EXPECT_EQ(c.length, info.nameLength);
        // One byte goes to the terminator: a name of 511 just fits in 512, while one of 512 loses
        // its last character and is kept as 511.
        size_t kept = c.length < 512 ? c.length : 511;
        EXPECT_EQ(kept, std::strlen(name));  // always terminated inside the buffer
        EXPECT_EQ(longName.substr(0, kept), std::string(name));
        EXPECT_EQ('#', name[512]);  // nothing written past the capacity
    }
}

TEST(ZipReaderTest, ANameHoldingAZeroByteIsABadArchive) {
    TempDir dir;
    std::string path = dir.path() + "/nul.zip";
    writeWithMinizip(path, {{"evil/X.txt", "payload", false}});
    // Patch the name in the local and the central header: "evil/\0.txt".
    std::string bytes = fileBytes(path);
    size_t at = 0;
    int patched = 0;
    while ((at = bytes.find("evil/X.txt", at)) != std::string::npos) {
        // Index 5 is the X after "evil/". The patched text no longer matches, so the next find
        // moves on although at is not advanced.
        bytes[at + 5] = '\0';
        ++patched;
    }
    ASSERT_EQ(2, patched);
    writeBytes(path, bytes);
    CCZipReader zip;
    ASSERT_TRUE(zip.open(path));
    char name[512];
    ZipEntryInfo info;
    EXPECT_EQ(UNZ_BADZIPFILE, zip.currentEntryInfo(name, sizeof name, &info));
    EXPECT_FALSE(info.isDirectory);  // it must never pass for the folder "evil/"
}

TEST(ZipReaderTest, CorruptedDataFailsTheChecksumAtClose) {
    TempDir dir;
    std::string path = dir.path() + "/crc.zip";
    std::string data = "0123456789 stored bytes that the test will alter";
    // Stored, so the data stands in the file byte for byte and can be found and altered there; in
    // a deflated entry the search would fail.
    writeWithMinizip(path, {{"s.dat", data, true}});
    std::string bytes = fileBytes(path);
    size_t at = bytes.find(data);
    ASSERT_NE(std::string::npos, at);
    // Turns the '3' into an X. The length and the recorded checksum stay as they were, so reading
    // runs to the end and the mismatch shows when the entry is closed.
    bytes[at + 3] = 'X';
    writeBytes(path, bytes);
    CCZipReader zip;
    ASSERT_TRUE(zip.open(path));
    ASSERT_EQ(UNZ_OK, zip.openCurrentEntry());
    int closeCode = 0;
    std::string read = readEntry(zip, &closeCode);
    EXPECT_EQ(data.size(), read.size());
    EXPECT_EQ(UNZ_CRCERROR, closeCode);
}

// The walk ends after the entries the directory counts, although minizip
// would go on through further headers (an archive whose end record was
// altered to count fewer entries).
TEST(ZipReaderTest, TheWalkCoversTheCountedEntriesOnly) {
    TempDir dir;
    std::string path = dir.path() + "/three.zip";
    writeWithMinizip(path, {{"a.txt", "a", false}, {"b.txt", "b", false}, {"c.txt", "c", true}});
    const std::string original = fileBytes(path);
    // Searched from the back, since the end record closes the archive.
    const size_t end = original.rfind("PK\x05\x06");
    ASSERT_NE(std::string::npos, end);
    for (int counted : {3, 1, 0}) {
        SCOPED_TRACE(counted);
        std::string bytes = original;
        for (size_t at : {end + 8, end + 10}) {  // entries on this disk, entries in all
            // Both counts are two bytes with the low byte first, so a small count goes into the
            // first and the second is zero.
            bytes[at] = char(counted);
            bytes[at + 1] = 0;
        }
        writeBytes(path, bytes);
        CCZipReader zip;
        ASSERT_TRUE(zip.open(path));
        EXPECT_EQ(uint64_t(counted), zip.entryCount());
        int walked = 0;
        char name[512];
        for (int rc = zip.goToFirstEntry(); rc == UNZ_OK; rc = zip.goToNextEntry()) {
            ASSERT_EQ(UNZ_OK, zip.currentEntryInfo(name, sizeof name));
            EXPECT_EQ(std::string(1, char('a' + walked)) + ".txt", name);
            ++walked;
            // Stops a walk that would not end by itself.
            ASSERT_LE(walked, 3);
        }
        EXPECT_EQ(counted, walked);
        // With a count of 0 the loop body did not run, so nothing has filled name yet; the empty
        // string must come from the refused currentEntryInfo() itself.
        if (counted == 0) {
            EXPECT_EQ(UNZ_END_OF_LIST_OF_FILE, zip.goToFirstEntry());
            EXPECT_EQ(UNZ_PARAMERROR, zip.currentEntryInfo(name, sizeof name));
            EXPECT_STREQ("", name);
            EXPECT_EQ(UNZ_PARAMERROR, zip.openCurrentEntry());
        }
    }
}

// A ".." is refused as a whole path part, even in "dir/..", which would stay inside the target,
// while "..a/b" and "a../b" pass because the dots are part of a longer name. An empty name, a
// leading slash and a backslash are refused too.
TEST(ZipReaderTest, SafeEntryNames) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.txt", true},          {"dir/", true},          {"dir/sub/a.png", true}, {"..a/b", true},
        {"a../b", true},          {"dir/.hidden", true},   {"", false},             {"/etc/passwd", false},
        {"../a", false},          {"dir/../../a", false},  {"dir/..", false},       {"..", false},
        {"dir\\..\\a", false},    {"a\\b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.safe, CCZipReader::isSafeEntryName(c.name)) << c.name;
    EXPECT_FALSE(CCZipReader::isSafeEntryName(nullptr));
}
