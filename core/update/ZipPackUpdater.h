#pragma once
// ZipPackUpdater: what the four zip-pack updaters (VornResUpdater,
// NewResUpdater, VornUpdaterNew, VornUpdaterNew2) share. Each downloads one
// update pack (a .zip), checks it, unpacks it into its local folder and
// tells one script handler through state texts:
//   "startDown"   startDownZip was called
//   "progress"    the download reported progress (repeated every frame)
//   "success"     the pack arrived, its digest matched and it is unpacked
//   "netError"    the download failed (CurlDown code 1)
//   "zipMd5Error" the digest did not match (code 4), or unpacking failed
//   "error"       any other failure; also startDownZip before initPath
//   NewResUpdater only: "zipCompressStart", "zipError", "zipCompressError".
// The complete handler gets (state, done bytes, total bytes) by pattern A;
// the sizes are Lua numbers (exact to 2^53 bytes).
//
// The per-frame report (start()/stop(), updateUI) sends the state when it
// changed, and "progress" on every frame while it lasts. Variants with a
// CurlDown (all but VornUpdaterNew2) download on a PackDownload thread: a
// new startDownZip stops the running attempt and replaces it, and the
// reports of a replaced attempt are dropped. "success" is set only after the
// unpacking succeeded, so a script never sees "success" followed by an
// unpack failure. Unpacking (ZipUnpacker) keeps every entry inside the local
// folder and writes whole files only; a pack that fails to unpack is emptied
// (PackUnpack), so the next startDownZip downloads it whole.
//
// Threads: the download thread calls the PackDownload::Listener operations,
// which touch only m_status (state, file path, sizes, the current attempt,
// under its lock) and the files. Everything else, every script call and the
// scheduling belong to the main thread.
#include <string>

#include "core/update/PackDownload.h"
#include "core/update/PackStatus.h"
#include "engine/base/CCObject.h"

class ZipPackUpdater : public engine::CCObject, public PackDownload::Listener {
public:
    static const char* const kStartDown;
    static const char* const kProgress;
    static const char* const kSuccess;
    static const char* const kNetError;
    static const char* const kZipMd5Error;
    static const char* const kError;

    void setDownCompleteFun(int handler);
    // Stores the three texts and starts an attempt (see the variants).
    void startDownZip(const char* name, const char* url, const char* digest);
    void start();
    void stop();
    virtual void updateUI(float dt);

    // --- readings (main thread; tests and tools) ---
    std::string getState() const { return m_status.state(); }
    PackStatus::Report getReport() const { return m_status.get(); }
    const std::string& getLocalFolder() const { return m_localFolder; }
    const std::string& getLastReported() const { return m_lastReported; }
    bool isReportScheduled() const;
    int getCompleteHandler() const { return m_completeHandler; }

    // PackDownload::Listener (download thread).
    void onPackProgress(unsigned attempt, double percent, const std::string& path, double done,
                        double total) override;
    void onPackError(unsigned attempt, int code, const std::string& text) override;
    void onPackSuccess(unsigned attempt, const std::string& path, const std::string& folder) override;

protected:
    explicit ZipPackUpdater(const char* name);
    ~ZipPackUpdater() override;

    // The variant's start of a download (m_url etc. are set, the folder is known).
    virtual void beginAttempt();
    // Whether startDownZip empties the last reported state.
    virtual bool resetsLastReported() const { return true; }
    virtual void logProgress(double percent, const std::string& path);
    // The pack is on disk and checked (download thread): unpack it at once.
    virtual void packArrived(unsigned attempt, const std::string& path, const std::string& folder);

    // Starts a PackDownload attempt for m_url into m_localFolder.
    void startCurlDown();
    // Sets the state and reports it to the complete handler at once.
    void reportNow(const std::string& state);
    void callCompleteHandler(const std::string& state, double done, double total);
    // Unpacks a pack into the local folder; logs and sets "zipMd5Error" on failure.
    bool unpackPack(unsigned attempt, const std::string& path, const std::string& folder);
    // Stops the downloads and waits for their threads (exit).
    void stopDownloads();

    const char* m_name;  // the class name, for log lines

    PackStatus m_status;

    std::string m_localFolder;
    std::string m_packName;
    std::string m_url;
    std::string m_digest;
    int m_completeHandler = 0;
    std::string m_lastReported;
    bool m_reportScheduled = false;

    PackDownload m_download;
};
