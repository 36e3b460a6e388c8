/*
 * Finds files by relative name and reads or writes them whole. A lookup copies the search state
 * under m_mutex, probes the disk unlocked, and caches its answer only if m_generation has not
 * moved. The methods that return file contents share readWhole, which does the lookup itself;
 * writing, removing and creating folders use the path as given, so a relative one is taken from
 * the current folder. The shared instance has a separate mutex for its creation and purge.
 */
#include "engine/platform/CCFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/CCLog.h"

namespace engine {

namespace {
std::mutex g_fileUtilsMutex;  // guards creation and purge of the instance
std::atomic<CCFileUtils*> g_fileUtils{nullptr};
std::atomic<unsigned> g_tempCounter{0};

std::string withSlash(std::string p) {
    // Empty stays empty, because resolveDir reads an empty search path as the resource root.
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}

std::string currentDir() {
    std::string buf(4096, '\0');
    // When the current folder cannot be determined, "/" stands in, so callers still get an
    // absolute path ending in a slash.
    if (!getcwd(&buf[0], buf.size())) return "/";
    buf.resize(strlen(buf.c_str()));
    return withSlash(buf);
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts as one.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A search path as it is searched: absolute, ending with "/".
std::string resolveDir(const std::string& searchPath, const std::string& root) {
    if (searchPath.empty()) return root;
    // With root "/app/", "res/" becomes "/app/res/" and "/data/" stays as it is.
    return searchPath[0] == '/' ? searchPath : root + searchPath;
}
}  // namespace

CCFileUtils* CCFileUtils::sharedFileUtils() {
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the constructed object. After the first call this path takes no lock.
    CCFileUtils* u = g_fileUtils.load(std::memory_order_acquire);
    if (u) return u;
    std::lock_guard<std::mutex> lock(g_fileUtilsMutex);
    // Another thread may have created the instance while this one waited. The mutex already gives
    // the ordering, so a relaxed load is enough.
    u = g_fileUtils.load(std::memory_order_relaxed);
    if (!u) {
        u = new CCFileUtils();
        g_fileUtils.store(u, std::memory_order_release);
    }
    return u;
}

void CCFileUtils::purgeFileUtils() {
    std::lock_guard<std::mutex> lock(g_fileUtilsMutex);
    delete g_fileUtils.exchange(nullptr, std::memory_order_acq_rel);
}

// The current folder is read at construction, so a later chdir does not move these defaults.
CCFileUtils::CCFileUtils() : m_resourceRoot(currentDir()), m_writablePath(currentDir() + "writable/") {}

// The caller must hold m_mutex. Both steps are needed: clearing drops stored answers, and the new
// generation stops a lookup already running from storing one based on the old paths.
void CCFileUtils::changedLocked() {
    m_cache.clear();
    ++m_generation;
}

void CCFileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> normalized;
    normalized.reserve(paths.size());
    for (const std::string& p : paths) normalized.push_back(withSlash(p));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_searchPaths.swap(normalized);
    changedLocked();
}

std::vector<std::string> CCFileUtils::getSearchPaths() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_searchPaths;
}

void CCFileUtils::addSearchPath(const std::string& path, bool front) {
    std::string p = withSlash(path);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_searchPaths.begin(), m_searchPaths.end(), p);
    if (it != m_searchPaths.end()) {
        // Nothing changes in these cases, so the cache and the generation are left alone.
        if (!front || it == m_searchPaths.begin()) return;
        // Removes every copy, since insertSearchPath can create duplicates: moving "a/" to the
        // front of [b/, a/, c/, a/] gives [a/, b/, c/]. The erase invalidates `it`, so the insert
        // below asks for begin() again.
        m_searchPaths.erase(std::remove(m_searchPaths.begin(), m_searchPaths.end(), p), m_searchPaths.end());
    }
    m_searchPaths.insert(front ? m_searchPaths.begin() : m_searchPaths.end(), p);
    changedLocked();
}

void CCFileUtils::insertSearchPath(const std::string& path, size_t index) {
    std::string p = withSlash(path);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The clamp keeps the iterator arithmetic below within the vector.
    index = std::min(index, m_searchPaths.size());
    m_searchPaths.insert(m_searchPaths.begin() + static_cast<std::ptrdiff_t>(index), p);
    changedLocked();
}

bool CCFileUtils::removeSearchPath(const std::string& path) {
    std::string p = withSlash(path);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto end = std::remove(m_searchPaths.begin(), m_searchPaths.end(), p);
    // An unmoved end means there was no match, so the cache survives.
    if (end == m_searchPaths.end()) return false;
    m_searchPaths.erase(end, m_searchPaths.end());
    changedLocked();
    return true;
}

void CCFileUtils::setResourceRoot(const std::string& dir) {
    // A relative folder is fixed against the current folder now: "data" set while in "/app" is
    // stored as "/app/data/".
    std::string root = dir.empty() ? currentDir() : withSlash(dir[0] == '/' ? dir : currentDir() + dir);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resourceRoot = root;
    changedLocked();
}

std::string CCFileUtils::getResourceRoot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resourceRoot;
}

std::string CCFileUtils::fullPathForFilename(const std::string& name) {
    if (name.empty() || isAbsolutePath(name)) return name;
    std::vector<std::string> paths;
    std::string root;
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto hit = m_cache.find(name);
        if (hit != m_cache.end()) return hit->second;
        // Copies, because the probing below runs without the lock and the members may change
        // meanwhile.
        paths = m_searchPaths;
        root = m_resourceRoot;
        generation = m_generation;
    }
    std::string found;
    for (const std::string& sp : paths) {
        std::string candidate = resolveDir(sp, root) + name;
        if (isRegularFile(candidate)) {
            found = candidate;
            break;
        }
    }
    if (found.empty() && isRegularFile(root + name)) found = root + name;
    // This hit is relative to the current folder, so the result stays a relative path.
    if (found.empty() && isRegularFile(name)) found = name;
    // Returning before the cache is touched lets a file that appears later be found.
    if (found.empty()) return name;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A change while we searched may have made this answer stale: then it
    // is still returned (it was right when asked) but not cached.
    if (generation == m_generation) m_cache[name] = found;
    return found;
}

std::string CCFileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeTo) const {
    if (isAbsolutePath(filename)) return filename;
    size_t slash = relativeTo.rfind('/');
    // The slash is kept: "bg.png" relative to "ui/menu.plist" gives "ui/bg.png". Without a slash
    // in relativeTo the filename comes back alone. The file system is not consulted.
    return (slash == std::string::npos ? std::string() : relativeTo.substr(0, slash + 1)) + filename;
}

void CCFileUtils::purgeCachedEntries() {
    std::lock_guard<std::mutex> lock(m_mutex);
    changedLocked();
}

bool CCFileUtils::isFileExist(const std::string& path) {
    if (path.empty()) return false;
    // A failed lookup hands the name back unchanged, so the result must still be checked on disk.
    return isRegularFile(isAbsolutePath(path) ? path : fullPathForFilename(path));
}

bool CCFileUtils::isDirectoryExist(const std::string& path) const {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CCFileUtils::readWhole(const std::string& path, std::string* out, bool logFailure) {
    out->clear();
    std::string full = isAbsolutePath(path) ? path : fullPathForFilename(path);
    int fd = full.empty() ? -1 : open(full.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // fstat asks about the opened descriptor, so the type and size belong to the very file being
    // read, even if the path is replaced meanwhile.
    bool ok = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_size > 0) {
        // Straight into the text: the size the file has now, then whatever
        // it grew by while being read (below).
        size_t want = static_cast<size_t>(st.st_size), got = 0;
        out->resize(want);
        while (got < want) {
            // read may deliver less than asked, so the loop continues from `got`. Zero means the
            // file shrank after fstat, and the resize below trims the unused tail.
            ssize_t n = read(fd, &(*out)[got], want - got);
            if (n > 0) {
                got += static_cast<size_t>(n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                ok = false;
                break;
            }
        }
        out->resize(got);
    }
    // Runs for size 0 as well, because some files, such as those under /proc, report 0 and still
    // have content. Usually the first read returns 0 and ends it.
    if (ok) {
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                out->append(buf, static_cast<size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                ok = false;
                break;
            }
        }
    }
    if (fd >= 0) close(fd);
    if (!ok) {
        // Drops a partly read file, so a failure never leaves half the data in *out.
        out->clear();
        if (logFailure) log("CCFileUtils: cannot read file '%s'", path.c_str());
    }
    return ok;
}

unsigned char* CCFileUtils::getFileData(const std::string& path, const char* mode, unsigned long* size) {
    if (size) *size = 0;
    std::string data;
    if (!readWhole(path, &data, true)) return nullptr;
    // The extra byte holds the terminating NUL and gives even an empty file a real buffer, which
    // sets it apart from the null of a failure.
    unsigned char* buf = new unsigned char[data.size() + 1];
    memcpy(buf, data.data(), data.size());
    buf[data.size()] = 0;
    if (size) *size = static_cast<unsigned long>(data.size());
    return buf;
}

std::string CCFileUtils::getFileString(const std::string& path) {
    std::string data;
    // The result is dropped, so an unreadable file and an empty one look alike here; readFile
    // tells them apart.
    readWhole(path, &data, true);
    return data;
}

bool CCFileUtils::readFile(const std::string& path, std::string* out) {
    std::string scratch;
    // With a null `out` the file is still read in full, and only success or failure is reported.
    return readWhole(path, out ? out : &scratch, true);
}

bool CCFileUtils::writeFile(const std::string& path, const std::string& data) {
    if (path.empty()) return false;
    size_t slash = path.rfind('/');
    // A path without a slash lies in the current folder, and a slash at 0 means the parent is "/";
    // neither needs creating.
    if (slash != std::string::npos && slash > 0 && !createDirectory(path.substr(0, slash))) return false;
    // Unique per process and call, so two threads writing the same file
    // never share a temporary.
    char suffix[48];
    // Process 1234 with counter 7 turns "save.dat" into "save.dat.tmp1234.7". Being in the same
    // folder keeps the rename below within one file system.
    snprintf(suffix, sizeof suffix, ".tmp%ld.%u", static_cast<long>(getpid()), g_tempCounter.fetch_add(1));
    std::string tmp = path + suffix;
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        log("CCFileUtils: cannot write file '%s'", path.c_str());
        return false;
    }
    size_t done = 0;
    bool ok = true;
    // write may take only part of the data, so it resumes at `done`. Empty data skips the loop and
    // produces an empty file.
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;
            break;
        }
    }
    // close can report a write error that came late, so it must succeed before the rename.
    if (close(fd) != 0) ok = false;
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        // Only the temporary is removed; a file already at `path` keeps its old content.
        unlink(tmp.c_str());
        log("CCFileUtils: cannot write file '%s'", path.c_str());
    }
    return ok;
}

bool CCFileUtils::removeFile(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

bool CCFileUtils::createDirectory(const std::string& path) {
    if (path.empty()) return false;
    if (isDirectoryExist(path)) return true;
    // Each prefix in turn; EEXIST is fine (another thread may race us).
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash: "/a/b" yields "/a", then "/a/b" when no
        // slash is left and pos becomes npos, which also ends the loop.
        pos = path.find('/', pos + 1);
        std::string prefix = path.substr(0, pos);
        if (prefix.empty() || isDirectoryExist(prefix)) continue;
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            log("CCFileUtils: cannot create folder '%s'", prefix.c_str());
            return false;
        }
    }
    // EEXIST is also reported when a plain file holds the name, so this last check decides.
    return isDirectoryExist(path);
}

std::string CCFileUtils::getWritablePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writablePath;
}

void CCFileUtils::setWritablePath(const std::string& dir) {
    // Unlike setResourceRoot, a relative folder is stored as relative and so follows the current
    // folder.
    std::string w = dir.empty() ? currentDir() + "writable/" : withSlash(dir);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writablePath = w;
}

void CCFileUtils::setEncryptSetting(int slot, const std::string& value) {
    // The range check keeps the index within the four entries of m_encrypt.
    if (slot < 0 || slot > 3) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_encrypt[slot] = value;
}

std::string CCFileUtils::getEncryptSetting(int slot) const {
    if (slot < 0 || slot > 3) return std::string();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_encrypt[slot];
}

}  // namespace engine
