// Fuzz target: the update-pack unpacker (ZipUnpacker, step by step, and
// PackUnpack, the download thread's one-shot unpacking) on arbitrary archive
// bytes, unpacking into a scratch folder. Invariants:
//   - nothing appears outside the destination folder (the archive is the
//     only other file of the scratch folder);
//   - every entry reported unpacked is there: a folder as a folder, a file
//     as a file holding the data of the last entry of that name (size and
//     CRC as the archive records them);
//   - after a complete unpack the destination holds nothing else (no
//     temporary or stray files).
// The archive's own listing comes from minizip directly, not from the code
// under test. The input size picks the mode: a multiple of 4 unpacks with
// PackUnpack, otherwise ZipUnpacker steps 1 + size % 3 entries at a time.
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/update/PackUnpack.h"
#include "core/update/ZipUnpacker.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using vorn_fuzz::check;

struct Entry {
    std::string name;  // normalised: no empty or "." components
    bool folder = false;
    uint64_t size = 0;
    uint32_t crc = 0;
};

// "a//b/./c/" -> "a/b/c"; folder is whether the name ended in "/".
std::string normalise(const std::string& raw) {
    std::string out;
    size_t start = 0;
    while (start <= raw.size()) {
        size_t end = raw.find('/', start);
        if (end == std::string::npos) end = raw.size();
        std::string part = raw.substr(start, end - start);
        if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return out;
}

// The entries as minizip lists them, in archive order, as many as the
// directory counts (minizip would walk on through further headers); stops
// at the first one it cannot read (the unpacker fails there too).
std::vector<Entry> listArchive(const std::string& zip) {
    std::vector<Entry> entries;
    unzFile z = unzOpen64(zip.c_str());
    if (!z) return entries;
    unz_global_info64 global;
    const uint64_t count = unzGetGlobalInfo64(z, &global) == UNZ_OK ? global.number_entry : 0;
    for (int rc = count ? unzGoToFirstFile(z) : UNZ_END_OF_LIST_OF_FILE; rc == UNZ_OK && entries.size() < count;
         rc = unzGoToNextFile(z)) {
        char name[512];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        if (info.size_filename >= sizeof name) break;
        std::string raw(name, info.size_filename);
        Entry e;
        e.folder = !raw.empty() && raw.back() == '/';
        e.name = normalise(raw);
        e.size = info.uncompressed_size;
        e.crc = static_cast<uint32_t>(info.crc);
        entries.push_back(e);
    }
    unzClose(z);
    return entries;
}

bool fileCrc(const std::string& path, uint64_t* size, uint32_t* crc) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uLong c = crc32(0, nullptr, 0);
    uint64_t n = 0;
    unsigned char buf[8192];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        c = crc32(c, buf, static_cast<uInt>(got));
        n += got;
    }
    std::fclose(f);
    *size = n;
    *crc = static_cast<uint32_t>(c);
    return true;
}

// The first `done` entries of the archive must be in place.
void checkDone(const std::string& out, const std::vector<Entry>& entries, size_t done, bool complete) {
    check(done <= entries.size(), "more entries reported unpacked than the archive lists");
    // The entry of each name that was written last decides its content.
    std::map<std::string, const Entry*> last;
    for (size_t i = 0; i < done; ++i) last[entries[i].name] = &entries[i];
    std::set<std::string> expected;
    for (const auto& kv : last) {
        const Entry& e = *kv.second;
        if (e.name.empty()) continue;  // the destination itself
        const std::string full = out + "/" + e.name;
        struct stat st;
        check(lstat(full.c_str(), &st) == 0, "reported unpacked but missing: " + e.name);
        if (e.folder) {
            check(S_ISDIR(st.st_mode), "folder entry is not a folder: " + e.name);
        } else {
            check(S_ISREG(st.st_mode), "file entry is not a regular file: " + e.name);
            uint64_t size = 0;
            uint32_t crc = 0;
            check(fileCrc(full, &size, &crc), "cannot read unpacked " + e.name);
            check(size == e.size && crc == e.crc, "unpacked data differs from the entry: " + e.name);
        }
        for (size_t p = e.name.find('/'); p != std::string::npos; p = e.name.find('/', p + 1))
            expected.insert(e.name.substr(0, p) + "/");
        expected.insert(e.folder ? e.name + "/" : e.name);
    }
    if (!complete) return;
    for (const std::string& p : vorn_fuzz::listTree(out))
        check(expected.count(p) == 1, "stray file after a complete unpack: " + p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    vorn_fuzz::clearScratch();
    const std::string root = vorn_fuzz::scratchDir();
    const std::string zip = root + "/pack.zip";
    const std::string out = root + "/a/b/out";
    check(vorn_fuzz::writeFile(zip, data, size), "cannot write the archive");
    const std::vector<Entry> entries = listArchive(zip);

    if (size % 4 == 0) {
        bool ok = PackUnpack::unpack(zip, out);
        if (ok) checkDone(out, entries, entries.size(), true);
    } else {
        ZipUnpacker unpacker;
        if (unpacker.open(zip, out)) {
            ZipUnpacker::Status st;
            int stepSize = 1 + int(size % 3);
            int rounds = 0;
            while ((st = unpacker.step(stepSize)) == ZipUnpacker::InProgress) {
                check(unpacker.entriesDone() <= unpacker.entryCount(), "done beyond the entry count");
                check(++rounds < 1000000, "unpacking does not end");
            }
            check(st != ZipUnpacker::Done || unpacker.entriesDone() == unpacker.entryCount(),
                  "done before every entry");
            if (st == ZipUnpacker::Done) check(unpacker.entryCount() <= entries.size(), "entry count beyond the listing");
            checkDone(out, entries, size_t(unpacker.entriesDone()), st == ZipUnpacker::Done);
        }
    }

    for (const std::string& p : vorn_fuzz::listTree(root))
        check(p == "pack.zip" || p == "a/" || p == "a/b/" || p.compare(0, 8, "a/b/out/") == 0,
              "written outside the destination: " + p);
    return 0;
}
