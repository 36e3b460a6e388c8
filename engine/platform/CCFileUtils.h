#pragma once
// File lookup and access.
//
// Lookup: a relative name is tried under each search path in order, then
// under the resource root, then as given (relative to the current folder);
// the first existing regular file wins. Absolute names ("/...") are used as
// they are. When nothing exists the name comes back unchanged.
//
// Search paths are stored as given plus a trailing "/"; a relative one is
// resolved against the resource root at lookup time, so changing the root
// moves it. An empty search path stands for the resource root itself.
//
// Found names are cached; every change of the search paths or the resource
// root empties the cache (purgeCachedEntries() does so by hand, e.g. after
// a file appeared in a folder that is searched earlier than where it was
// found before). Misses are never cached.
//
// Threads: downloaders change the search paths from worker threads while
// the main thread looks names up. One mutex (m_mutex) guards the search
// paths, the resource root, the cache, the writable path and the encryption
// settings; file-system checks run outside it, and a result is cached only
// if no change happened meanwhile.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class CCFileUtils {
public:
    static CCFileUtils* sharedFileUtils();
    // Deletes the instance; the next sharedFileUtils() starts from defaults.
    // Call only when no other thread uses it.
    static void purgeFileUtils();

    void setSearchPaths(const std::vector<std::string>& paths);
    std::vector<std::string> getSearchPaths() const;
    // Appends, or puts at the front. A path already present is not added
    // again; with front it is moved to the front instead.
    void addSearchPath(const std::string& path, bool front = false);
    // Inserts at index (0 = front; past the end appends), every time, also
    // when the path is already present.
    void insertSearchPath(const std::string& path, size_t index);
    // Removes every occurrence; false when absent.
    bool removeSearchPath(const std::string& path);

    // Folder relative names and relative search paths are resolved against.
    // Default: the current folder. Stored absolute and ending with "/".
    void setResourceRoot(const std::string& dir);
    std::string getResourceRoot() const;

    std::string fullPathForFilename(const std::string& name);
    // The folder of relativeTo (a file path) joined with filename; an
    // absolute filename is returned as it is.
    std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeTo) const;
    void purgeCachedEntries();

    // Existence of a regular file, by full path or through the lookup.
    bool isFileExist(const std::string& path);
    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }
    bool isDirectoryExist(const std::string& path) const;

    // Whole file (relative names go through the lookup). The buffer comes
    // from new[] (the caller delete[]s it) and carries one NUL byte after the
    // data, not counted in *size. An empty file gives a non-null buffer and
    // size 0; an unreadable one gives null and size 0 (logged). `mode` is
    // accepted for compatibility: files are always read as bytes.
    unsigned char* getFileData(const std::string& path, const char* mode, unsigned long* size);
    // Whole file as bytes; empty when unreadable.
    std::string getFileString(const std::string& path);
    bool readFile(const std::string& path, std::string* out);
    // Writes through a temporary file renamed into place, so readers never
    // see half a file. Creates missing parent folders.
    bool writeFile(const std::string& path, const std::string& data);
    bool removeFile(const std::string& path);
    // Creates the folder and its missing parents; true when it exists after.
    bool createDirectory(const std::string& path);

    // Always ends with "/". Default: "<current folder>/writable/" (not
    // created until something writes there). An empty dir restores it.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& dir);

    // Four encryption-setting texts, slots 0..3 (empty at start); other slots
    // are ignored on set and read as empty.
    void setEncryptSetting(int slot, const std::string& value);
    std::string getEncryptSetting(int slot) const;

    CCFileUtils(const CCFileUtils&) = delete;
    CCFileUtils& operator=(const CCFileUtils&) = delete;

private:
    CCFileUtils();
    ~CCFileUtils() = default;
    void changedLocked();
    bool readWhole(const std::string& path, std::string* out, bool logFailure);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_searchPaths;
    std::string m_resourceRoot;
    std::string m_writablePath;
    std::unordered_map<std::string, std::string> m_cache;
    uint64_t m_generation = 0;  // bumped by every lookup-affecting change
    std::string m_encrypt[4];
};

}  // namespace engine
