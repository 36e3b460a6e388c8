// Fuzz target: the engine's zip reader (CCZipReader) on arbitrary archive
// bytes, walking every entry the way its callers do: information and name
// (into a 512-byte buffer and a 16-byte one), the name check, and a full
// read of each entry in blocks of varying size. Invariants: names are
// always terminated within their buffer, a name that fits is reported with
// its recorded length, a read never gives more than it was asked for, and
// an entry never yields more bytes than it records as its size.
#include <cstring>
#include <string>

#include <minizip/unzip.h>

#include "engine/platform/CCZipReader.h"
#include "tests/fuzz/FuzzSupport.h"

using vorn_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn_fuzz::quietLog();
    const std::string zip = vorn_fuzz::scratchDir() + "/reader.zip";
    check(vorn_fuzz::writeFile(zip, data, size), "cannot write the archive");

    engine::CCZipReader reader;
    if (!reader.open(zip)) return 0;
    const uint64_t count = reader.entryCount();
    const unsigned block = 1 + unsigned(size % 4096);
    char buffer[4096];
    uint64_t walked = 0;
    for (int rc = reader.goToFirstEntry(); rc == UNZ_OK; rc = reader.goToNextEntry()) {
        check(++walked <= count, "more entries walked than the directory counts");
        char small[16];
        engine::ZipEntryInfo smallInfo;
        int smallRc = reader.currentEntryInfo(small, sizeof small, &smallInfo);
        check(std::memchr(small, '\0', sizeof small) != nullptr, "name not terminated in a small buffer");
        if (smallRc == UNZ_OK) check(std::strlen(small) == smallInfo.nameLength, "short name cut");

        char name[512];
        engine::ZipEntryInfo info;
        int infoRc = reader.currentEntryInfo(name, sizeof name, &info);
        check(std::memchr(name, '\0', sizeof name) != nullptr, "name not terminated");
        if (infoRc != UNZ_OK) continue;
        check(std::strlen(name) == info.nameLength, "name length differs from the recorded one");
        check(!info.isDirectory || (info.nameLength > 0 && name[info.nameLength - 1] == '/'),
              "a folder whose name does not end in /");
        (void)engine::CCZipReader::isSafeEntryName(name);
        if (info.isDirectory || reader.openCurrentEntry() != UNZ_OK) continue;
        uint64_t total = 0;
        for (;;) {
            int n = reader.read(buffer, block);
            if (n <= 0) break;
            check(unsigned(n) <= block, "read gave more than asked for");
            total += unsigned(n);
            check(total <= info.uncompressedSize, "entry yields more than its recorded size");
        }
        reader.closeCurrentEntry();
        check(!reader.isEntryOpen(), "entry still open after closing");
    }
    reader.close();
    check(!reader.isOpen(), "reader still open after closing");
    return 0;
}
