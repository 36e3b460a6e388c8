/*
 * Unpacks a zip archive entry by entry through minizip, writing each file under a temporary name
 * and renaming it into place later. open() prepares the archive and step() then drives the loop:
 * unpackCurrent() checks and writes the current entry and queues it in m_pending, and commit()
 * renames what is queued. m_done counts the entries handled and is also the index stored with a
 * queued one, so a failed rename can set it back. A failed unpacking ends in fail(), which records
 * the reason and closes the archive; failures of a single entry pass through failEntry(), which
 * commits the queue first.
 */
#include "core/update/ZipUnpacker.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

// Under the process's own file-creation mask (changing it would be
// process-wide, and this runs on download threads).
bool makeOne(const std::string& folder) {
    // errno is tested before isFolder() can change it. An existing folder counts as success
    // because another thread may have made it since the caller looked; an existing plain file does
    // not.
    return mkdir(folder.c_str(), 0777) == 0 || (errno == EEXIST && isFolder(folder));
}

const char kTempPrefix[] = ".vu-";
const int kTempRandom = 10;
const int kTempTries = 32;

// The address separates two unpackers seeded at the same clock tick, and the process id separates
// two processes.
uint64_t randomSeed(const void* self) {
    uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    reinterpret_cast<uintptr_t>(self) ^ (static_cast<uint64_t>(getpid()) << 32);
    try {
        std::random_device device;
        seed ^= (static_cast<uint64_t>(device()) << 32) | device();
    } catch (...) {
        // No random device: the clock and the address alone.
    }
    return seed;
}

// write() may take only part of the data: of 8192 bytes it may accept 4096, and the loop then
// offers the other 4096. A return of 0 counts as a failure, so the loop cannot spin without
// progress.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// The Unix mode sits in the upper 16 bits of the external attributes, which is meaningful only
// when the host byte says Unix. For example, 0xA1FF0000 shifts to 0xA1FF, whose type bits 0xA000
// are S_IFLNK.
bool isSymlinkEntry(const unz_file_info64& info) {
    if ((info.version >> 8) != kHostUnix) return false;
    return ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

}  // namespace

// The search for "/" starts at position 1 so that the root of an absolute path is not taken as an
// empty level. For "/a/b/c" the loop makes "/a" and "/a/b", and the last line makes the full path.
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
    // Compares whole components, so "a/../b" is refused at its second one while "a..b" passes.
    // With "<=" a trailing "/" gives one last empty component, after which start lies past the end
    // and the loop stops.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

ZipUnpacker::~ZipUnpacker() { close(); }

// May be called repeatedly: the handle is nulled and the queue emptied. Files still queued are
// deleted, not installed, so commit() must come first when they are to be kept.
void ZipUnpacker::close() {
    discardPending();
    if (m_zip) unzClose(static_cast<unzFile>(m_zip));
    m_zip = nullptr;
}

void ZipUnpacker::discardPending() {
    for (const Pending& p : m_pending) ::unlink(p.temp.c_str());
    m_pending.clear();
    m_pendingTemps.clear();
    m_pendingBytes = 0;
}

// The temporary file lies in the target's own folder because rename() cannot cross file systems.
int ZipUnpacker::createTemp(const std::string& folder, std::string* path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < kTempTries; ++attempt) {
        std::string name = folder + "/" + kTempPrefix;
        // sizeof counts the terminating zero, so 37 - 1 = 36 characters are drawn from.
        for (int i = 0; i < kTempRandom; ++i) name += kLetters[m_random() % (sizeof kLetters - 1)];
        // Exclusive: never an existing file, whatever its name.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *path = name;
            return fd;
        }
        // Only a name already in use is worth another try; a full disk or a missing permission
        // would fail again under a new name.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool ZipUnpacker::commit() {
    if (m_pending.empty()) return true;
    // Durable before an installed file is replaced: one pass over the file
    // system, or each file.
    bool replaces = false;
    for (const Pending& p : m_pending) replaces = replaces || p.replaces;
    int dir = replaces ? ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    bool synced = !replaces || (dir >= 0 && ::syncfs(dir) == 0);
    if (dir >= 0) ::close(dir);
    if (!synced) {
        for (const Pending& p : m_pending) {
            int fd = ::open(p.temp.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
        }
    }
    // Renaming in archive order lets the later of two entries with the same target win.
    for (size_t i = 0; i < m_pending.size(); ++i) {
        if (::rename(m_pending[i].temp.c_str(), m_pending[i].full.c_str()) == 0) continue;
        // Copied, because the erase and discardPending() destroy the element. The entries before i
        // are already renamed and leave the list, so only the rest is deleted. With indices 5 to 9
        // queued and 7 failing, 5 and 6 stay installed, the files of 7 to 9 are removed and m_done
        // becomes 7.
        const Pending failed = m_pending[i];
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(i));
        discardPending();
        m_done = failed.index;
        return fail(kWriteFailed, failed.entry, "cannot install " + failed.entry);
    }
    m_pending.clear();
    m_pendingTemps.clear();
    m_pendingBytes = 0;
    return true;
}

// When the commit itself fails, its rename error is the one recorded, and the entry's own error is
// dropped.
bool ZipUnpacker::failEntry(Failure kind, const std::string& name, const std::string& why, int code) {
    if (!commit()) return false;
    return fail(kind, name, why, code);
}

// Returns false in every case, so callers can return its result directly.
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
    // Stays Failed until the entry count is known, so that each early return below leaves a state
    // in which step() does nothing.
    m_status = Failed;
    m_folder = folder;
    // The folder remembered from an earlier archive may have been deleted since, so it has to be
    // checked again.
    m_lastFolder.clear();
    m_random.seed(randomSeed(this));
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
    // With maxEntries <= 0 the loop ends only through the returns inside it.
    for (int n = 0; maxEntries <= 0 || n < maxEntries; ++n) {
        if (!unpackCurrent()) return m_status;
        ++m_done;
        // Tested before moving on, because minizip reports an error when asked to go past the last
        // entry.
        if (m_done == m_count) {
            if (!commit()) return m_status;
            m_status = Done;
            close();
            return m_status;
        }
        // Bounds the queue in long steps: step(0) on 2500 small files commits after 1000, after
        // 2000 and at the end. A step of 100 entries can reach only the byte limit here.
        if ((m_pending.size() >= kBatchEntries || m_pendingBytes >= kBatchBytes) && !commit()) return m_status;
        if (unzGoToNextFile(static_cast<unzFile>(m_zip)) != UNZ_OK) {
            failEntry(kNextEntry, "", "cannot move to the next entry");
            return m_status;
        }
    }
    // What a step reports done is in place when it returns.
    commit();
    // The result of commit() needs no test, since a failure has already set m_status to Failed.
    return m_status;
}

bool ZipUnpacker::unpackCurrent() {
    unzFile zip = static_cast<unzFile>(m_zip);
    char name[kNameBuffer];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return failEntry(kReadInfo, "", "cannot read an entry");
    // A name that did not fit, or that holds a zero byte, is not the name
    // the archive records.
    if (info.size_filename >= sizeof name || std::strlen(name) != info.size_filename)
        return failEntry(kReadInfo, "", "entry name too long or not text");
    const std::string entry(name, info.size_filename);
    if (!isSafeEntryName(entry)) return failEntry(kUnsafeEntry, entry, "entry leaves the destination: " + entry);
    if (isSymlinkEntry(info)) return failEntry(kUnsafeEntry, entry, "entry is a symbolic link: " + entry);

    const std::string full = m_folder + entry;
    if (m_log) m_log(full);
    // The target is a temporary file of the batch (an archive cannot know
    // the names, but be sure): install the batch first.
    if (m_pendingTemps.count(full) && !commit()) return false;
    // A folder entry is created at once and never queued, so it does not count towards the batch
    // limits.
    if (entry.back() == '/') {
        if (!createFolders(full)) return failEntry(kCreateFolder, full, "cannot create " + full);
        return true;
    }
    // Entries of one folder usually follow each other: its check is made once.
    const std::string folder = full.substr(0, full.rfind('/'));
    if (folder != m_lastFolder) {
        if (!createFolders(folder)) return failEntry(kCreateFolder, folder, "cannot create the folder of " + full);
        m_lastFolder = folder;
    }

    if (unzOpenCurrentFile(zip) != UNZ_OK) return failEntry(kOpenEntry, entry, "cannot open entry " + entry);
    std::string tmp;
    int out = createTemp(folder, &tmp);
    if (out < 0) {
        unzCloseCurrentFile(zip);
        return failEntry(kOpenDestination, full, "cannot create a temporary file for " + full);
    }
    // A failure with readError still 0 comes from writing and is reported as kWriteFailed; a
    // nonzero readError means bad archive data and is reported as kReadEntry.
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
        ok = writeAll(out, buffer, static_cast<size_t>(n));
        read += static_cast<uint64_t>(n);
    }
    // Closing the entry checks its CRC, but only after a complete read: a
    // damaged stream that ends early must be caught by its size.
    const int closed = unzCloseCurrentFile(zip);
    // Looked at only after a complete copy: when the loop stopped early, the first error is kept
    // and the size would not match anyway.
    if (ok && (closed != UNZ_OK || read != info.uncompressed_size)) {
        readError = closed != UNZ_OK ? closed : UNZ_CRCERROR;
        ok = false;
    }
    if (::close(out) != 0) ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        if (readError) return failEntry(kReadEntry, entry, "cannot unpack " + entry, readError);
        return failEntry(kWriteFailed, entry, "cannot unpack " + entry);
    }
    struct stat installed;
    // m_done is still this entry's own index, as step() raises it only after this method returns.
    // lstat() does not follow links, so a link at the target counts as replaced even when it
    // points nowhere.
    m_pending.push_back({tmp, full, entry, m_done, ::lstat(full.c_str(), &installed) == 0});
    m_pendingTemps.insert(tmp);
    m_pendingBytes += read;
    return true;
}

// The unpacker is local, so the reason for a failure reaches the log but not the caller.
bool ZipUnpacker::unpackAll(const std::string& zipPath, const std::string& folder, EntryLogFn log) {
    ZipUnpacker unpacker;
    unpacker.setEntryLog(log);
    if (!unpacker.open(zipPath, folder)) return false;
    return unpacker.step(0) == Done;
}
