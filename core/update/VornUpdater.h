#pragma once
// VornUpdater: brings the client's resources from its resource version to
// the server's newest through a chain of update packs, each leading from
// one version to the next, downloaded, checked and unpacked in turn.
//
// Versions are "%d.%d.%d.%d" texts (missing parts count 0).
//
// Files:
//   upgrade folder       writable + "upgrade/" + package version name + "/"
//                        (first in the search paths); packs are downloaded
//                        and unpacked here
//   "version_client.xml" in it: <root version="a.b.c.d"/>, the client's
//                        resource version; saved crash-safe (temporary file
//                        + rename, flushed at "allSuccess")
//   server version list  a local XML file that scripts fetched: root with
//                        "url" (base URL of the packs), "bak_url" (backup
//                        bases, "*"-separated), "version" (the newest); one
//                        child per pack: "version" (from), "file", "next"
//                        (to; default: from), "size" (bytes, "0"), "isForce"
//                        ("0"), "md5" (salted-length digest, "0"). A pack's
//                        URL is base + "/" + file. Base URLs must be http or
//                        https (others are treated as missing).
//
// Script events:
//   plan handler  (code, 0, 0, update needed, total size of the chain's
//                 packs, forced): code 0, 1000 (a new application package
//                 is needed) or 2000 (the server's version is older than
//                 the application's)
//   chain handler (state, 0, pack count, packs started, text), on every
//                 change of state: "startDown" (text: the pack's file
//                 name), "progress", "success", "netError", "zipMd5Error"
//                 (text: the local pack path), "error", "allSuccess".
// The client version file lags one pack behind during the chain (it holds
// the start version of the pack just applied), so an interrupted chain
// repeats at most one pack. At the end it holds the version actually
// reached: the server's newest, or where a broken chain stopped.
//
// Threads: each pack downloads on a PackDownload thread (a new attempt stops
// and waits for the one before; reports of replaced attempts are dropped).
// The download thread touches only m_status (state, error detail, file
// path, sizes, attempt number, under its lock), the downloader and the files;
// unpacking happens there, and only then is "success" set and the
// continuation posted to the main-thread queue. A pack that fails to unpack
// is emptied ("zipMd5Error"; PackUnpack), so againUpgradeFun fetches it whole
// instead of resuming past its end. The client version
// document, the chain, scheduling and every script call belong to the main
// thread.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Singleton.h"
#include "core/update/PackDownload.h"
#include "core/update/PackStatus.h"
#include "engine/base/CCObject.h"

namespace tinyxml2 {
class XMLDocument;
}

struct VornFileInfo {
    std::string version;  // the version the pack starts from
    std::string file;
    std::string next;     // the version it leads to
    std::string size;
    std::string isForce;
    std::string md5;
};

class VornUpdater : public engine::CCObject, public Base::Singleton<VornUpdater>, public PackDownload::Listener {
public:
    static const char* const kClientVersionFile;  // "version_client.xml"
    static const char* const kDefaultOldVersion;  // "1.1.0.1"
    static const int kNeedNewPackage = 1000;
    static const int kServerOlder = 2000;

    static VornUpdater* getInstance() { return Base::Singleton<VornUpdater>::getInstance(); }

    // Sets the application version, loads (or creates) the client version
    // file; returns the upgrade folder.
    std::string setVersion(const char* version);
    std::string upgradePath() const { return m_upgradePath; }
    // False when the path is missing or empty or the handler not greater
    // than 0 (the handler is then released); otherwise examines the list and
    // reports the plan at once.
    bool beginUpdate(const char* path, int handler);
    void beginDownload(int handler);
    void againUpgradeFun();
    void finishUpgrade();
    std::string getNewVersion() const { return m_newVersion; }
    std::string getOldVersion() const { return m_oldVersion; }
    double getCurFileSize() const { return m_status.get().done; }
    double getCurFileTotalSize() const { return m_status.get().total; }
    int getFileTotoalNum() const { return m_packCount; }
    int getCurFilePercent() const { return 0; }
    const char* getCurFileName() const { return ""; }

    // 0, 1 (a new application package is needed) or 2 (the server is older).
    int needUpdateBundle() const { return needUpdateBundle(m_appVersion, m_newVersion); }
    static int needUpdateBundle(const std::string& appVersion, const std::string& newVersion);
    // The four numbers compared in order: <0, 0, >0.
    static int compareVersions(const std::string& a, const std::string& b);
    bool parseServerXML(const std::string& path);

    // The per-frame report (main thread, while a chain downloads).
    void updateUINew(float dt);
    // The main-thread continuation after a pack was applied.
    void continueAfterPack(unsigned attempt);

    // PackDownload::Listener (download thread).
    void onPackProgress(unsigned attempt, double percent, const std::string& path, double done,
                        double total) override;
    void onPackError(unsigned attempt, int code, const std::string& text) override;
    void onPackSuccess(unsigned attempt, const std::string& path, const std::string& folder) override;

    void onEngineExit() override;
    void unInit() override;

    // --- readings for tests and tools ---
    std::string getState() const { return m_status.state(); }
    const std::map<std::string, VornFileInfo>& chain() const { return m_chain; }
    int packsStarted() const { return m_packsStarted; }
    const std::string& currentUrl() const { return m_curUrl; }
    const std::vector<std::string>& backupUrls() const { return m_backupUrls; }
    const std::string& clientVersionPath() const { return m_clientVersionPath; }
    bool isReportScheduled() const { return m_reportScheduled; }

private:
    friend class Base::Singleton<VornUpdater>;
    VornUpdater();
    ~VornUpdater() override;

    void downServerZip();
    void startAttempt();
    void continueDownLoad();
    void saveVersionNumber();
    bool saveClientVersion(const std::string& version, bool sync);
    void sendChainEvent(const std::string& state, const std::string& text);
    void scheduleReport(bool on);
    void dropHandlers();

    std::string m_appVersion;
    std::string m_oldVersion;
    std::string m_newVersion;
    std::string m_upgradePath;
    std::string m_clientVersionPath;
    tinyxml2::XMLDocument* m_clientDoc = nullptr;
    std::string m_baseUrl;
    std::vector<std::string> m_backupUrls;
    size_t m_backupIndex = 0;
    int m_retryCount = 0;
    std::string m_curUrl;
    std::string m_curFile;
    std::string m_curMd5;
    std::map<std::string, VornFileInfo> m_chain;  // keyed by the "from" version
    int m_packCount = 0;
    int64_t m_chainSize = 0;  // the sum of the chain's pack sizes
    int m_packsStarted = 0;
    int m_packsApplied = 0;  // packs of this chain unpacked so far
    int m_planHandler = 0;
    int m_chainHandler = 0;
    std::string m_lastReported;
    bool m_reportScheduled = false;

    PackStatus m_status;  // the report's detail is the error detail

    PackDownload m_download;
};
