#pragma once
// net::Downloader: the queued transfer loop for the network manager. One
// worker thread takes the pending tasks one by one, downloads each into its
// local file and posts it with its result (DownloadRecords.h) to the
// finished queue, which the owner drains on its main-thread update.
//
// Per task: the body goes to a sibling temporary file (path + ".part<n>")
// that is renamed over `path` only on success, so a failed download never
// destroys a good file already at `path`. A response that announced a length
// must deliver exactly that many bytes, else the task is queued again at the
// back (at most four transfers; the fifth time it is taken it ends with -2).
// A response without a length succeeds when libcurl reports a complete
// transfer and every write succeeded. The status is the final response's
// (any HTTP version, after at most 5 redirects).
//
// Threads and locks: m_pendingLock guards the pending queue and the running
// flag; m_finishedLock guards the finished queue. The worker leaves its loop
// only by finding the queue empty and clearing `running` in the same
// critical section in which append() pushes and, seeing `running` false,
// starts a worker; so no task is ever stranded.
//
// Owner contract (the network manager):
//   append(name, url, path)  -> false for a missing or empty argument
//   getDownloadedSize()      -> finished tasks waiting
//   peekDownloaded(rec)      -> takes the oldest finished task
//   isFinished()             -> true once no worker runs and none is
//                               starting: the thread has fully left, so the
//                               object may be destroyed (when no finished
//                               task waits). Destroying it earlier is still
//                               safe: the destructor stops the worker
//                               (aborting its transfer) and waits for it,
//                               at most thread_ex::kDefaultStopWaitMs (then
//                               it logs "worker did not stop" and goes on).
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "core/update/DownloadRecords.h"
#include "core/work/CLock.h"
#include "core/work/thread_ex.h"

namespace net {

class Downloader : public thread_ex {
public:
    static const int kTransferTimeout = 120;  // seconds per transfer

    Downloader();
    ~Downloader() override;

    bool append(const char* name, const char* url, const char* path);
    int getDownloadedSize();
    bool peekDownloaded(stDownloadUrl& record);
    bool peekDownloading(stDownloadUrl& record);
    void postDownloaded(const stDownloadUrl& record);
    // The file's size, -1 when the path is missing, empty or inaccessible.
    static int64_t getLocalFileSize(const char* path);

    // running: a worker is inside the loop (or about to start);
    // finished: a worker has run and has fully left its thread.
    bool isRunning();
    bool isFinished();

    void Run() override;

private:
    bool startWorkerLocked();

    work::CLock m_pendingLock;
    std::deque<stDownloadUrl> m_pending;  // guarded by m_pendingLock
    bool m_running = false;               // guarded by m_pendingLock
    bool m_everStarted = false;           // guarded by m_pendingLock

    work::CLock m_finishedLock;
    std::deque<stDownloadUrl> m_finished;  // guarded by m_finishedLock

    std::atomic<uint32_t> m_partSequence{0};
    std::atomic<bool> m_stop{false};  // set by the destructor: abort and leave
};

}  // namespace net
