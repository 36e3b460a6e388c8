#pragma once
// FileDownloadUtil: the script-facing download queue (a managed singleton,
// an engine object and a worker-thread object).
//
// addDownloadTask queues a file; one worker downloads the queued files one
// after another (the queued transfer loop: 1200 s per transfer, up to four
// transfers per task when the length does not match the announced one);
// the per-frame update on the main thread then puts each finished file in
// place (unpacking a .zip when asked), calls the task's completion callback
// and tells the registered script handler:
//   "download_success"  (0, url, destination)  the file is in place
//   "download_failed"   (ret, url, destination) any other result
//                       (DownloadRecords.h: libcurl code, HTTP status, -1,
//                       -2, -3 = could not be put in place, -4 = MD5
//                       mismatch)
//   "download_finish"   (-1, "", "")  the worker ended and every finished
//                       task was delivered
//   "download_inerrupt" (-1, "", "")  a worker could not create its handle
//
// Files: every task downloads into a temporary file of its own,
// <writable path>/temp/<sequence>/<file name>, so tasks whose URLs end in the
// same name never overwrite each other. The file name is the last segment of
// the URL's path, percent-decoded, without query or fragment
// (UpdateNames::urlPathFileName); a URL without a usable one fails with -1.
// At start-up (init) the temp folder is emptied: whatever is in it belongs
// to tasks of an earlier run that finished or were abandoned (a killed
// process leaves its partial files there). URLs are logged without query and
// user information (CurlHandle::loggableUrl). Success moves it to the
// destination (copyFileToDestFolder: a destination that contains the file
// name is the full target path, otherwise it is a folder) with one rename
// (a copy plus rename across file systems), creating missing folders; a
// failure deletes it. A task whose file cannot be put in place fails with -3.
//
// Native use (main thread):
//   FileDownloadUtil::getInstance()->addDownloadTask(url, dest, extra,
//       this, [this](int ret, const std::string& url, const std::string& path)
//       { ... }, false);
//   or with a member operation: addDownloadTask(url, dest, extra, this,
//       &MyClass::onFileDone, false), where
//       void MyClass::onFileDone(int ret, const std::string& url, const std::string& path);
// The target is not retained: it must outlive its tasks.
//
// Threads and locks: m_pendingLock guards the pending queue and the running
// flag (the worker clears `running` only in the critical section in which it
// finds the queue empty); m_finishedLock guards the finished queue and the
// has-finished flag. Neither is held during a transfer, a callback or an
// event. The progress readings are atomics written by the worker.
// At engine exit the worker is stopped (its transfer aborted) and joined
// before the queues are emptied; no events are sent.
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "core/base/Singleton.h"
#include "core/update/DownloadRecords.h"
#include "core/work/CLock.h"
#include "core/work/thread_ex.h"
#include "engine/base/CCObject.h"

class FileDownloadUtil : public engine::CCObject, public Base::Singleton<FileDownloadUtil>, public thread_ex {
public:
    static const int kTransferTimeout = 1200;  // seconds per transfer

    // ---- script-visible
    static FileDownloadUtil* getInstance() { return Base::Singleton<FileDownloadUtil>::getInstance(); }
    void addDownloadTask(const char* url, const char* destination, const char* extra, bool uncompress);
    void registerDownloadHandler(int handler);
    void unregisterDownloadHandler();
    // Unpacks a zip archive into a folder (ZipUnpacker); true when every
    // entry landed.
    bool uncompress(const char* zipPath, const char* folder);

    // ---- native
    // The form with a completion callback; verifyMd5: check the file's MD5
    // against `extra` before it is put in place (see stDownloadUrl).
    void addDownloadTask(const char* url, const char* destination, const char* extra, const void* target,
                         DownloadCallback callback, bool uncompress, bool verifyMd5 = false);
    template <class T>
    void addDownloadTask(const char* url, const char* destination, const char* extra, T* target,
                         void (T::*member)(int, const std::string&, const std::string&), bool uncompress,
                         bool verifyMd5 = false) {
        DownloadCallback callback;
        if (target && member)
            callback = [target, member](int ret, const std::string& u, const std::string& p) {
                (target->*member)(ret, u, p);
            };
        addDownloadTask(url, destination, extra, static_cast<const void*>(target), std::move(callback),
                        uncompress, verifyMd5);
    }

    // Readings of the transfer in progress (for polling from the main thread).
    int64_t getCurFileSize() const { return m_nCurFileSize.load(std::memory_order_relaxed); }
    int64_t getCurFileTotalSize() const { return headerInfo.contentLength.load(std::memory_order_relaxed); }

    const std::string& getTempFolder() const { return m_tempFolder; }
    // <writable path>/temp/, created (with missing parents) when absent.
    static std::string makeTempFolder();
    int getDownloadHandler() const { return m_handler; }
    bool isRunning();
    bool isUpdateScheduled() const { return m_scheduled; }
    // Tasks waiting to be downloaded (diagnostics, tests).
    size_t getPendingCount();

    // ---- the per-frame update and its steps (main thread)
    void update(float dt) override;
    // Puts the temporary file at its destination; false when it could not.
    bool copyFileToDestFolder(const std::string& temp, const std::string& destination);
    // Where a task's file lands: destination itself when it contains the
    // file name anywhere (taken as the full path), else destination + name.
    static std::string placedPath(const std::string& fileName, const std::string& destination);
    void disposeDownloadSuccess(stDownloadUrl& record);
    void disposeDownloadFailed(stDownloadUrl& record);
    void finishDownloadFile();
    void notifyDownloadHandler(const char* event, int code, const char* text1, const char* text2);
    void onFinishAllDownload();
    void onDownloadInterrupt();

    // ---- worker
    void Run() override;

    // ---- managed singleton
    void init() override;
    void onEngineExit() override;
    void unInit() override;

    DownloadHeaderInfo headerInfo;

private:
    friend class Base::Singleton<FileDownloadUtil>;
    FileDownloadUtil();
    ~FileDownloadUtil() override;

    void startDownloading();
    void shutdown();
    bool takeFinished(std::deque<stDownloadUrl>& out);
    void deliver(std::deque<stDownloadUrl>& records);
    void finishTask(stDownloadUrl& record, int ret);
    void removeTaskFolder(const std::string& temp);
    void removeLeftovers();

    std::string m_tempFolder;  // <writable>/temp/
    int m_handler = 0;         // script handler, 0 = none
    bool m_scheduled = false;  // main thread
    bool m_exited = false;     // main thread: after onEngineExit nothing starts

    work::CLock m_pendingLock;
    std::deque<stDownloadUrl> m_pending;  // guarded by m_pendingLock
    bool m_running = false;               // guarded by m_pendingLock

    work::CLock m_finishedLock;
    std::deque<stDownloadUrl> m_finished;  // guarded by m_finishedLock
    bool m_hasFinished = false;            // guarded by m_finishedLock

    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_stop{false};  // set at exit: abort the transfer and leave
    std::atomic<int64_t> m_nCurFileSize{0};
    uint64_t m_taskSequence = 0;  // main thread
};
