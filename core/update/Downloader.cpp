/*
 * Downloads queued tasks one after another on a worker thread and hands the results back through a
 * second queue. append pushes a task and starts a worker when none runs; Run takes the oldest
 * task, transfers it to a part file and lets QueuedTransfer::classify decide between success,
 * failure and another try. Outcomes are posted for the owner to collect, while a retry goes back
 * to the pending queue. Each queue has its own lock, and neither is held during a transfer.
 */
#include "core/update/Downloader.h"

#include <cinttypes>
#include <cstdio>

#include "core/update/CurlHandle.h"
#include "core/update/QueuedTransfer.h"
#include "core/work/AutoLock.h"
#include "engine/base/CCLog.h"

namespace net {

namespace {
bool missing(const char* text) { return !text || !*text; }
}  // namespace

Downloader::Downloader() { CurlHandle::globalInit(); }

Downloader::~Downloader() {
    // The body runs this class's code: stop it (aborting its transfer) and
    // wait for it before the members go.
    // The same bounded wait as every other thread's owner: a body that does
    // not leave in time is logged, never waited for without end.
    m_stop.store(true);
    // The flag has to be set before this wait: the running transfer watches m_stop through the
    // pointer Run gave it, and the loop tests it between tasks.
    if (!StopThread(thread_ex::kDefaultStopWaitMs)) engine::log("[c++][Downloader] worker did not stop");
}

// True means the task was queued, not that a worker started. If the start fails, the task stays
// pending until a later append starts one.
bool Downloader::append(const char* name, const char* url, const char* path) {
    if (missing(name) || missing(url) || missing(path)) return false;
    stDownloadUrl task;
    task.name = name;
    task.url = url;
    task.path = path;
    work::AutoLock lock(m_pendingLock);
    m_pending.push_back(task);
    if (!m_running) startWorkerLocked();
    return true;
}

// The caller must hold m_pendingLock, since both flags are changed here without taking it.
bool Downloader::startWorkerLocked() {
    m_running = true;
    m_everStarted = true;
    if (startQueueWorker(*this)) return true;
    m_running = false;  // the next append retries
    return false;
}

int Downloader::getDownloadedSize() {
    work::AutoLock lock(m_finishedLock);
    return static_cast<int>(m_finished.size());
}

bool Downloader::peekDownloaded(stDownloadUrl& record) {
    work::AutoLock lock(m_finishedLock);
    if (m_finished.empty()) return false;
    record = std::move(m_finished.front());
    m_finished.pop_front();
    return true;
}

// Removes the oldest pending task, so the worker will neither download nor post it. The record is
// left untouched when the queue is empty.
bool Downloader::peekDownloading(stDownloadUrl& record) {
    work::AutoLock lock(m_pendingLock);
    if (m_pending.empty()) return false;
    record = std::move(m_pending.front());
    m_pending.pop_front();
    return true;
}

void Downloader::postDownloaded(const stDownloadUrl& record) {
    work::AutoLock lock(m_finishedLock);
    m_finished.push_back(record);
}

int64_t Downloader::getLocalFileSize(const char* path) { return path ? localFileSize(path) : -1; }

bool Downloader::isRunning() {
    work::AutoLock lock(m_pendingLock);
    return m_running;
}

bool Downloader::isFinished() {
    {
        work::AutoLock lock(m_pendingLock);
        if (!m_everStarted || m_running) return false;
    }
    // The worker clears m_running while it is still inside Run, so the thread itself must also be
    // seen to have ended.
    return !IsThreadRunning();
}

void Downloader::Run() {
    QueuedTransfer transfer(kTransferTimeout, &m_stop, nullptr, nullptr);
    // Without a usable transfer the tasks stay queued, and clearing the flag lets the next append
    // start a new worker.
    if (!transfer.valid()) {
        work::AutoLock lock(m_pendingLock);
        m_running = false;
        return;
    }
    while (true) {
        stDownloadUrl task;
        {
            work::AutoLock lock(m_pendingLock);
            if (m_pending.empty() || m_stop.load()) {
                m_running = false;  // in the same critical section as the empty check
                return;
            }
            task = std::move(m_pending.front());
            m_pending.pop_front();
        }
        const std::string url = CurlHandle::loggableUrl(task.url);
        // The count is 0 to 3 for the four transfers; a task taken with 4 is posted without
        // another one.
        if (task.retryCount > 3) {
            task.ret = kDownloadRetryLimit;
            postDownloaded(task);
            continue;
        }
        // The body goes to a sibling file; `path` changes only on success.
        char suffix[32];
        // The number grows with every attempt, so a retry gets a new name: "a.bin" may use
        // "a.bin.part1" first and "a.bin.part2" next. The longest suffix, with ten digits, fits
        // the buffer.
        std::snprintf(suffix, sizeof suffix, ".part%" PRIu32, m_partSequence.fetch_add(1) + 1);
        const std::string part = task.path + suffix;
        TransferOutcome outcome;
        if (!transfer.run(task.url, part, &outcome)) {
            engine::log("error: could not open download file:%s when downloading url:%s", task.path.c_str(),
                        url.c_str());
            task.ret = kDownloadFileError;
            postDownloaded(task);
            continue;
        }
        int64_t local = localFileSize(part);
        int ret = QueuedTransfer::classify(outcome, local);
        if (ret == QueuedTransfer::kRetry) {
            engine::log("ERROR: download file:%s locallength:%" PRId64 " is not match remotelength:%" PRId64,
                        task.path.c_str(), local, outcome.announced);
            std::remove(part.c_str());
            ++task.retryCount;
            // Going to the back lets the other waiting tasks run before this one is tried again.
            work::AutoLock lock(m_pendingLock);
            m_pending.push_back(task);
            continue;
        }
        // The rename comes before the result is posted, so a reported success means the file is
        // already at path. A failed rename turns into a file error, and the part file is removed
        // below.
        if (ret == kDownloadOk && std::rename(part.c_str(), task.path.c_str()) != 0) ret = kDownloadFileError;
        if (ret == kDownloadOk) {
            engine::log("downloaded file:[%s] from url:[%s] remoteFileLength:[%" PRId64 "] localFileLength[%" PRId64
                        "]",
                        task.path.c_str(), url.c_str(), local, local);
        } else {
            if (outcome.curlCode != 0)
                engine::log("error: could not downdload url:%s to file%s", url.c_str(), task.path.c_str());
            std::remove(part.c_str());
        }
        task.ret = ret;
        postDownloaded(task);
    }
}

}  // namespace net
