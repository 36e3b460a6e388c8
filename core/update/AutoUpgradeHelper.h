#pragma once
// Keeps the client's loose resource files in step with a server.
//
// Folders and files (writable = the file utilities' writable path):
//   writable + "upgrade/"             downloaded files, under their relative
//                                     paths (created at start-up)
//   writable + "downtemp/"            the downloaded version file
//   "local_upgrade_list.xml"          the packaged list (search paths; read only)
//   writable + "upgrade/localUpgrade" the saved list (no extension)
//
// Version file (downloaded, XML): the first element is the root (name not
// checked) with "url" (base URL of the files; absent or empty keeps the base
// of the previous check) and "version" (integer, required). Every child
// element is one file: "path" (relative, "/" separators) and "md5" (text).
// A file's URL is base + "/" + path.
//
// Local list (packaged and saved, XML): root with "version"; every child is a
// file the client has ("path", "md5"). Files added here are appended as
// <upgrade path=".." md5=".."/>. The saved list is the whole list document.
//
// Behaviour worth knowing:
// - checkUpgrade downloads the version file and tells the check handler
//   (code, local version before the check, remote version, upgrade needed);
//   a failed download gives (code, 0, 0, false). A version file that cannot
//   be read, has no root element, or whose root has no integer "version"
//   (a well-formed portal or error page) gives (-1, 0, 0, false) and changes
//   nothing: neither the versions, nor the base URL, nor the saved list.
// - Entries whose path is empty, absolute ("/..."), contains a ".." component
//   or a NUL are skipped with a log line: nothing is written outside the
//   upgrade folder.
// - startUpgrade queues every pending file (ascending path order). Each file
//   is checked against its md5 before it is put in place (when the md5 is 32
//   hex digits); a mismatch fails it with kDownloadDigestMismatch (-4) and
//   leaves the old file. Each arrived file is recorded in the saved list at
//   once (and in the in-memory local list, so a re-check does not fetch it
//   again); the version is advanced only when every file arrived.
// - The saved list is written crash-safe (temporary file + rename; flushed
//   to disk on the final save of an upgrade). A saved list that does not
//   parse is treated as absent (logged).
// - finishUpgrade drops the handlers and the list document; the next
//   checkUpgrade reloads both lists from disk.
//
// Main thread only: the download queue calls back on the main thread.
#include <map>
#include <string>

#include "core/base/Singleton.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

class FileDownloadUtil;

class AutoUpgradeHelper : public Base::Singleton<AutoUpgradeHelper> {
public:
    struct FileInfo {
        tinyxml2::XMLElement* element = nullptr;  // in the list document; may be none
        std::string path;
        std::string md5;
        std::string url;  // empty for local entries
    };
    typedef std::map<std::string, FileInfo> FileMap;  // byte-wise path order

    static const char* const kUpgradeFolder;      // "upgrade/"
    static const char* const kVersionFileFolder;  // "downtemp/"
    static const char* const kPackagedList;       // "local_upgrade_list.xml"
    static const char* const kSavedList;          // "localUpgrade"
    // Check result when the version file arrived but cannot be used.
    static const int kVersionFileUnusable = -1;

    std::string upgradePath() const { return m_upgradePath; }
    // False (nothing started, handler released) when the URL is missing or
    // empty or the handler is not greater than 0.
    bool checkUpgrade(const char* url, int handler);
    // Nothing happens (the handler is released, not stored) when no file is
    // pending.
    void startUpgrade(int handler);
    void finishUpgrade();

    void init() override;
    void unInit() override {}
    void onEngineExit() override;

    // Completion callbacks of the download queue (main thread).
    void onDownloadVersionFile(int code, const std::string& url, const std::string& destination);
    void onDownloadUpgradeFile(int code, const std::string& url, const std::string& destination);

    // --- readings for tests and tools ---
    int localVersion() const { return m_localVersion; }
    int remoteVersion() const { return m_remoteVersion; }
    const std::string& baseUrl() const { return m_baseUrl; }
    const std::string& savedListPath() const { return m_savedListPath; }
    const FileMap& localFiles() const { return m_localFiles; }
    const FileMap& pendingFiles() const { return m_pendingFiles; }
    const FileMap& downloadingFiles() const { return m_downloadingFiles; }
    const FileMap& failedFiles() const { return m_failedFiles; }
    int total() const { return m_total; }
    bool hasListDocument() const { return m_doc != nullptr; }

    // A path of the version file that may be written below the upgrade
    // folder: not empty, not absolute, no ".." component, no NUL.
    static bool isSafeRelativePath(const std::string& path);

private:
    friend class Base::Singleton<AutoUpgradeHelper>;
    AutoUpgradeHelper() = default;
    ~AutoUpgradeHelper() override;

    void loadLists();
    void initLocalUpgradeList();
    void initLocalUpgradeCopyList();
    void addLocalEntries(tinyxml2::XMLElement* root);
    void updateFileInfo(const std::string& path, const std::string& md5);
    bool parseVersionFile(const std::string& path);
    void doStartUpgradeFile();
    void queueUpgradeFile(const FileInfo& info);
    void updateDownloadList();
    void onDownloadComplete();
    bool saveList(bool sync);
    void recordArrivedFile(FileInfo& info);
    void dropDocument();
    void callCheckHandler(int code, int localVersion, int remoteVersion, bool needed);

    std::string m_upgradePath;
    std::string m_savedListPath;
    int m_checkHandler = 0;
    int m_downloadHandler = 0;
    FileDownloadUtil* m_downloader = nullptr;
    tinyxml2::XMLDocument* m_doc = nullptr;
    tinyxml2::XMLElement* m_root = nullptr;
    int m_localVersion = 0;
    int m_remoteVersion = 0;
    std::string m_baseUrl;
    FileMap m_localFiles;
    FileMap m_pendingFiles;
    FileMap m_downloadingFiles;
    FileMap m_failedFiles;
    int m_total = 0;
};
