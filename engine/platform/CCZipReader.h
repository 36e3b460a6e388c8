#pragma once
// Reads zip archives entry by entry (a thin layer over minizip's unzip
// interface, which does the work).
//
// Use: open(), then entryCount(); the first entry is current after open.
// For each entry: currentEntryInfo() for its name, then either skip it
// (a folder entry's name ends in "/") or openCurrentEntry(), read() in
// blocks until it gives 0, closeCurrentEntry(); then goToNextEntry() until
// it gives UNZ_END_OF_LIST_OF_FILE.
//
// Results are minizip's codes as it gives them (UNZ_OK = 0, negative codes
// for errors; read() gives a byte count, 0 at the end, or a negative code),
// with two additions of this layer, both UNZ_PARAMERROR: calling anything
// but open() while no archive is open, and reading while no entry is open.
// closeCurrentEntry() gives UNZ_CRCERROR when the whole entry was read and
// its checksum does not match, so callers that copy an entry must check it.
//
// Entry names come from the archive, i.e. from outside: an entry name is
// neither trusted as a path nor as a C string of the length it claims (see
// currentEntryInfo and isSafeEntryName).
//
// The walk covers exactly the entries the directory counts (entryCount()),
// even when further headers follow in the archive: an archive that counts
// no entries has no current entry (currentEntryInfo and openCurrentEntry
// give UNZ_PARAMERROR, goToFirstEntry UNZ_END_OF_LIST_OF_FILE).
//
// One reader is used by one thread at a time; different readers are
// independent (each has its own handle), so several may run on different
// threads at once.
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

struct ZipEntryInfo {
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t crc = 0;
    int compressionMethod = 0;  // 0 stored, 8 deflated
    // The name's length as the archive records it (may exceed the buffer).
    uint32_t nameLength = 0;
    bool isDirectory = false;  // the whole name was read and ends in "/"
};

class CCZipReader {
public:
    CCZipReader() = default;
    // Closes the archive (and an open entry).
    ~CCZipReader();

    // Opens an archive, closing the one open before. False when the file is
    // missing or not a zip archive (logged); the reader is then closed.
    bool open(const std::string& path);
    bool isOpen() const { return m_file != nullptr; }
    // Closes the archive; UNZ_PARAMERROR when none is open.
    int close();

    // The number of entries of the central directory.
    int getGlobalInfo(uint64_t* entryCount);
    // As getGlobalInfo; 0 when no archive is open or the information fails.
    uint64_t entryCount();

    // Information on the current entry. The name is copied into `name`
    // (capacity bytes, typically 512) and always terminated. A name that
    // does not fit is cut to capacity - 1 bytes and gives UNZ_PARAMERROR
    // (info->nameLength holds the recorded length); a name holding a zero
    // byte gives UNZ_BADZIPFILE. `name` or `info` may be null.
    int currentEntryInfo(char* name, size_t capacity, ZipEntryInfo* info = nullptr);
    int goToFirstEntry();
    // UNZ_END_OF_LIST_OF_FILE after the last entry.
    int goToNextEntry();

    int openCurrentEntry();
    // Up to `size` bytes of the open entry: the count read, 0 at its end, or
    // a negative code.
    int read(void* buffer, unsigned size);
    int closeCurrentEntry();
    bool isEntryOpen() const { return m_entryOpen; }

    // True for a relative name that stays inside the folder it is unpacked
    // to: not empty, not starting with "/", no "\" and no ".." component.
    static bool isSafeEntryName(const char* name);

    CCZipReader(const CCZipReader&) = delete;
    CCZipReader& operator=(const CCZipReader&) = delete;

private:
    void* m_file = nullptr;  // minizip's unzFile
    bool m_entryOpen = false;
    uint64_t m_count = 0;  // entries the directory counts, read at open
    uint64_t m_index = 0;  // of the current entry
};

}  // namespace engine
