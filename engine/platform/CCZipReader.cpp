/*
 * Walks a zip archive through one minizip handle, which holds the position in the directory and
 * the entry being read. Beside it the reader keeps its own entry count, index and open flag, and
 * checks them before calling minizip. Moving on, reopening or closing the archive first closes an
 * entry left open, so a caller that wants the checksum result must close the entry itself.
 */
#include "engine/platform/CCZipReader.h"

#include <minizip/unzip.h>

#include <cstring>

#include "engine/base/CCLog.h"

namespace engine {

namespace {
// The header stores the handle as void*, which keeps minizip's headers out of the files that
// include it.
unzFile handle(void* file) { return static_cast<unzFile>(file); }
}  // namespace

CCZipReader::~CCZipReader() {
    if (m_file) close();
}

bool CCZipReader::open(const std::string& path) {
    if (m_file) close();
    m_file = unzOpen64(path.c_str());
    if (!m_file) {
        log("CCZipReader: cannot open zip archive %s", path.c_str());
        return false;
    }
    unz_global_info64 info;
    // If the count cannot be read, the archive stays open but acts as one without entries.
    m_count = unzGetGlobalInfo64(handle(m_file), &info) == UNZ_OK ? info.number_entry : 0;
    m_index = 0;
    return true;
}

int CCZipReader::close() {
    if (!m_file) return UNZ_PARAMERROR;
    // The result of this close is dropped; only the code of unzClose is returned.
    if (m_entryOpen) closeCurrentEntry();
    int rc = unzClose(handle(m_file));
    m_file = nullptr;  // minizip frees the handle whatever unzClose reports
    return rc;
}

int CCZipReader::getGlobalInfo(uint64_t* entryCount) {
    if (!m_file) return UNZ_PARAMERROR;
    unz_global_info64 info;
    int rc = unzGetGlobalInfo64(handle(m_file), &info);
    if (rc == UNZ_OK && entryCount) *entryCount = info.number_entry;
    return rc;
}

uint64_t CCZipReader::entryCount() {
    uint64_t count = 0;
    return getGlobalInfo(&count) == UNZ_OK ? count : 0;
}

int CCZipReader::currentEntryInfo(char* name, size_t capacity, ZipEntryInfo* info) {
    if (!m_file || m_count == 0) {
        if (name && capacity > 0) name[0] = '\0';
        return UNZ_PARAMERROR;
    }
    bool wantName = name && capacity > 0;
    unz_file_info64 raw;
    // minizip leaves a name that fills the buffer unterminated: hand it one
    // byte less and terminate ourselves.
    uLong room = wantName ? static_cast<uLong>(capacity - 1) : 0;
    int rc = unzGetCurrentFileInfo64(handle(m_file), &raw, wantName ? name : nullptr, room, nullptr, 0, nullptr, 0);
    if (rc != UNZ_OK) {
        if (wantName) name[0] = '\0';
        return rc;
    }
    // With capacity 4 and the name "abcdef", room is 3, "abc" is kept with its terminator, and the
    // call ends in UNZ_PARAMERROR although info is filled.
    size_t copied = raw.size_filename < room ? raw.size_filename : room;
    if (wantName) name[copied] = '\0';
    if (info) {
        info->compressedSize = raw.compressed_size;
        info->uncompressedSize = raw.uncompressed_size;
        info->crc = static_cast<uint32_t>(raw.crc);
        info->compressionMethod = static_cast<int>(raw.compression_method);
        info->nameLength = static_cast<uint32_t>(raw.size_filename);
        info->isDirectory = false;
    }
    if (!wantName) return UNZ_OK;
    // A zero byte inside the name would make the caller see another name
    // than the one recorded (for example a folder instead of a file).
    if (std::strlen(name) != copied) return UNZ_BADZIPFILE;
    // A cut name may happen to end in "/", so the flag also requires that the whole name was
    // copied.
    if (info) info->isDirectory = copied > 0 && name[copied - 1] == '/' && copied == raw.size_filename;
    if (raw.size_filename > room) return UNZ_PARAMERROR;
    return UNZ_OK;
}

int CCZipReader::goToFirstEntry() {
    if (!m_file) return UNZ_PARAMERROR;
    if (m_entryOpen) closeCurrentEntry();
    if (m_count == 0) return UNZ_END_OF_LIST_OF_FILE;
    int rc = unzGoToFirstFile(handle(m_file));
    if (rc == UNZ_OK) m_index = 0;
    return rc;
}

int CCZipReader::goToNextEntry() {
    if (!m_file) return UNZ_PARAMERROR;
    if (m_entryOpen) closeCurrentEntry();
    // minizip itself walks on past the counted entries while headers follow.
    if (m_index + 1 >= m_count) return UNZ_END_OF_LIST_OF_FILE;
    int rc = unzGoToNextFile(handle(m_file));
    // The index advances only on success, to stay in step with minizip's position.
    if (rc == UNZ_OK) ++m_index;
    return rc;
}

int CCZipReader::openCurrentEntry() {
    if (!m_file || m_count == 0) return UNZ_PARAMERROR;
    if (m_entryOpen) closeCurrentEntry();
    int rc = unzOpenCurrentFile(handle(m_file));
    m_entryOpen = rc == UNZ_OK;
    return rc;
}

int CCZipReader::read(void* buffer, unsigned size) {
    if (!m_file || !m_entryOpen || !buffer) return UNZ_PARAMERROR;
    return unzReadCurrentFile(handle(m_file), buffer, size);
}

int CCZipReader::closeCurrentEntry() {
    if (!m_file || !m_entryOpen) return UNZ_PARAMERROR;
    // Cleared before the call, so the entry counts as closed even when minizip reports a checksum
    // error.
    m_entryOpen = false;
    return unzCloseCurrentFile(handle(m_file));
}

// None of the reader's other methods calls this; code that builds a path from an entry name has
// to.
bool CCZipReader::isSafeEntryName(const char* name) {
    if (!name || !*name || name[0] == '/') return false;
    if (std::strchr(name, '\\')) return false;
    for (const char* p = name; *p;) {
        const char* end = std::strchr(p, '/');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // Whole components are compared: "a/../b" is refused, while "..a" and "a..b" pass. After a
        // trailing "/" the loop stops at the terminator.
        if (len == 2 && p[0] == '.' && p[1] == '.') return false;
        if (!end) break;
        p = end + 1;
    }
    return true;
}

}  // namespace engine
