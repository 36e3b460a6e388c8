#include "core/update/ZipUnpacker.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/CCLog.h"

namespace {

const size_t kNameBuffer = 512;  // names of 512 bytes or more are refused
const unsigned kBlock = 8192;
const uLong kHostUnix = 3;      // "version made by" high byte of Unix archivers

bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeOne(const std::string& folder) {
    mode_t old = umask(0);
    int rc = mkdir(folder.c_str(), 0777);
    int err = errno;
    umask(old);
    return rc == 0 || (err == EEXIST && isFolder(folder));
}

bool isSymlinkEntry(const unz_file_info64& info) {
    if ((info.version >> 8) != kHostUnix) return false;
    return ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

}  // namespace

bool ZipUnpacker::createFolders(const std::string& folder) {
    if (folder.empty()) return false;
    if (isFolder(folder)) return true;
    // Every level from the first missing one down.
    for (size_t pos = folder.find('/', 1); pos != std::string::npos; pos = folder.find('/', pos + 1)) {
        std::string level = folder.substr(0, pos);
        if (!isFolder(level) && !makeOne(level)) return false;
    }
    return isFolder(folder) || makeOne(folder);
}

bool ZipUnpacker::isSafeEntryName(const std::string& name) {
    if (name.empty() || name.size() >= kNameBuffer) return false;
    if (name[0] == '/') return false;
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) return false;
    if (name.size() >= 2 && name[1] == ':' && isalpha(static_cast<unsigned char>(name[0]))) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

ZipUnpacker::~ZipUnpacker() { close(); }

void ZipUnpacker::close() {
    if (m_zip) unzClose(static_cast<unzFile>(m_zip));
    m_zip = nullptr;
}

bool ZipUnpacker::fail(Failure kind, const std::string& name, const std::string& why, int code) {
    m_error = why;
    m_failure = kind;
    m_failedName = name;
    m_failedCode = code;
    m_status = Failed;
    engine::log("[c++][unzip] %s", why.c_str());
    close();
    return false;
}

bool ZipUnpacker::open(const std::string& zipPath, const std::string& folder) {
    close();
    m_done = m_count = 0;
    m_error.clear();
    m_failure = kNoFailure;
    m_failedName.clear();
    m_failedCode = 0;
    m_status = Failed;
    m_folder = folder;
    m_lastFolder.clear();
    if (m_folder.empty() || m_folder.back() != '/') m_folder += "/";
    unzFile zip = unzOpen64(zipPath.c_str());
    if (!zip) return fail(kOpenArchive, zipPath, "cannot open " + zipPath);
    m_zip = zip;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return fail(kOpenArchive, zipPath, "cannot read the directory of " + zipPath);
    if (!createFolders(m_folder)) return fail(kCreateFolder, m_folder, "cannot create " + m_folder);
    m_count = global.number_entry;
    m_status = m_count == 0 ? Done : InProgress;
    if (m_count == 0) close();
    return true;
}

ZipUnpacker::Status ZipUnpacker::step(int maxEntries) {
    if (m_status != InProgress) return m_status;
    for (int n = 0; maxEntries <= 0 || n < maxEntries; ++n) {
        if (!unpackCurrent()) return m_status;
        ++m_done;
        if (m_done == m_count) {
            m_status = Done;
            close();
            return m_status;
        }
        if (unzGoToNextFile(static_cast<unzFile>(m_zip)) != UNZ_OK) {
            fail(kNextEntry, "", "cannot move to the next entry");
            return m_status;
        }
    }
    return m_status;
}

bool ZipUnpacker::unpackCurrent() {
    unzFile zip = static_cast<unzFile>(m_zip);
    char name[kNameBuffer];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return fail(kReadInfo, "", "cannot read an entry");
    // A name that did not fit, or that holds a zero byte, is not the name
    // the archive records.
    if (info.size_filename >= sizeof name || std::strlen(name) != info.size_filename)
        return fail(kReadInfo, "", "entry name too long or not text");
    const std::string entry(name, info.size_filename);
    if (!isSafeEntryName(entry)) return fail(kUnsafeEntry, entry, "entry leaves the destination: " + entry);
    if (isSymlinkEntry(info)) return fail(kUnsafeEntry, entry, "entry is a symbolic link: " + entry);

    const std::string full = m_folder + entry;
    if (m_log) m_log(full);
    if (entry.back() == '/') {
        if (!createFolders(full)) return fail(kCreateFolder, full, "cannot create " + full);
        return true;
    }
    // Entries of one folder usually follow each other: its check is made once.
    const std::string folder = full.substr(0, full.rfind('/'));
    if (folder != m_lastFolder) {
        if (!createFolders(folder)) return fail(kCreateFolder, folder, "cannot create the folder of " + full);
        m_lastFolder = folder;
    }

    if (unzOpenCurrentFile(zip) != UNZ_OK) return fail(kOpenEntry, entry, "cannot open entry " + entry);
    const std::string tmp = full + ".tmp";
    FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
        unzCloseCurrentFile(zip);
        return fail(kOpenDestination, full, "cannot create " + tmp);
    }
    bool ok = true;
    int readError = 0;
    uint64_t read = 0;
    char buffer[kBlock];
    while (ok) {
        int n = unzReadCurrentFile(zip, buffer, kBlock);
        if (n == 0) break;
        if (n < 0) {
            readError = n;
            ok = false;
            break;
        }
        ok = std::fwrite(buffer, 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
        read += static_cast<uint64_t>(n);
    }
    // Closing the entry checks its CRC, but only after a complete read: a
    // damaged stream that ends early must be caught by its size.
    const int closed = unzCloseCurrentFile(zip);
    if (ok && (closed != UNZ_OK || read != info.uncompressed_size)) {
        readError = closed != UNZ_OK ? closed : UNZ_CRCERROR;
        ok = false;
    }
    if (std::fclose(out) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), full.c_str()) != 0) ok = false;
    if (!ok) {
        std::remove(tmp.c_str());
        if (readError) return fail(kReadEntry, entry, "cannot unpack " + entry, readError);
        return fail(kWriteFailed, entry, "cannot unpack " + entry);
    }
    return true;
}

bool ZipUnpacker::unpackAll(const std::string& zipPath, const std::string& folder, EntryLogFn log) {
    ZipUnpacker unpacker;
    unpacker.setEntryLog(log);
    if (!unpacker.open(zipPath, folder)) return false;
    return unpacker.step(0) == Done;
}
