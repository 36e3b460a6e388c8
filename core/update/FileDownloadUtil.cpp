/*
 * Downloads files on a worker thread and puts them in place on the main thread, reporting to a
 * native callback and a script handler. init prepares the temp folder and must come before the
 * first task; addDownloadTask queues a record and startDownloading makes sure that a worker and
 * the scheduled update exist. Run transfers each task into its own temp folder, optionally checks
 * its digest and posts it to the finished queue. update drains that queue, moves or unpacks each
 * file, sends the events and unschedules itself once the worker has ended. The pending queue with
 * m_running and the finished queue with m_hasFinished each have their own lock, and callbacks run
 * with neither held.
 */
#include "core/update/FileDownloadUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/script/ScriptBridge.h"
#include "core/update/CurlHandle.h"
#include "core/update/QueuedTransfer.h"
#include "core/update/UpdateNames.h"
#include "core/update/ZipUnpacker.h"
#include "core/util/FuncHelperUtil.h"
#include "core/work/AutoLock.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"
#include "engine/platform/CCFileUtils.h"
#include "engine/script/LuaStack.h"

using work::AutoLock;

namespace {

const int kStopWaitMs = 10000;

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// The path up to and including its last separator ("" when it has none).
std::string folderOf(const std::string& path) {
    // "a/b.zip" gives "a/", while "b.zip" gives an empty string.
    size_t pos = lastSeparator(path);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// Decides whether a task's extra text can be an MD5 at all. Any other text, such as a version
// label, makes Run skip the check even when verifyMd5 is set.
bool isHexDigest(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool sameDigest(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// An unreadable file gives an empty string, which never equals a 32-digit digest, so Run reports
// it as a mismatch. The buffer from Func_bin2hex belongs to the caller and is freed here.
std::string fileMd5Hex(const std::string& path) {
    unsigned char raw[16];
    if (!FuncHelperUtil::MD5File(path.c_str(), raw)) return std::string();
    char* hex = Func_bin2hex(raw, sizeof raw);
    std::string text(hex);
    delete[] hex;
    return text;
}

// Copies a file to a sibling of target and renames it into place.
bool copyThenRename(const std::string& from, const std::string& target) {
    // rename cannot cross file systems, so the bytes are first copied next to the target, and the
    // final rename then happens within one file system.
    const std::string tmp = target + ".tmp";
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    FILE* out = std::fopen(tmp.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[64 * 1024];
    while (ok) {
        size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n == 0) {
            // A read of 0 bytes can mean the end of the file or an error, and only ferror tells
            // them apart. An empty source is a valid copy.
            ok = !std::ferror(in);
            break;
        }
        ok = std::fwrite(buffer, 1, n, out) == n;
    }
    std::fclose(in);
    // Closing flushes the last buffered bytes, so a full disk may show up only here. It has to be
    // checked before the rename, or a truncated file could replace the target.
    if (out && std::fclose(out) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) std::remove(tmp.c_str());
    // The source goes only once the target is in place; after a failure it is still there, and the
    // caller cleans it up.
    if (ok) std::remove(from.c_str());
    return ok;
}

}  // namespace

std::string FileDownloadUtil::makeTempFolder() {
    std::string folder = engine::CCFileUtils::sharedFileUtils()->getWritablePath();
    // A writable path of "/data/x" gives "/data/x/temp/". The closing slash matters, because task
    // paths are appended directly and removeTaskFolder compares against this prefix.
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += "/";
    folder += "temp/";
    if (!ZipUnpacker::createFolders(folder)) engine::log("[c++][download] cannot create the temp folder");
    return folder;
}

FileDownloadUtil::FileDownloadUtil() {}

FileDownloadUtil::~FileDownloadUtil() { shutdown(); }

// removeLeftovers needs m_tempFolder set, and it deletes whatever is in that folder, so init must
// not run while tasks are queued or in progress.
void FileDownloadUtil::init() {
    CurlHandle::globalInit();
    m_tempFolder = makeTempFolder();
    removeLeftovers();
}

void FileDownloadUtil::removeLeftovers() {
    // No task of this run exists yet: everything here was left by earlier runs.
    std::error_code ec;
    int removed = 0;
    std::vector<std::filesystem::path> children;
    // The entries are collected before any is deleted, so the iteration does not walk a folder
    // that is changing.
    for (auto it = std::filesystem::directory_iterator(m_tempFolder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        children.push_back(it->path());
    for (const auto& child : children) {
        // Each child has its own error code, so one that cannot be deleted does not keep the
        // others from being removed. The count is of direct children, not of the files inside
        // them.
        std::error_code removeError;
        if (std::filesystem::remove_all(child, removeError) != static_cast<std::uintmax_t>(-1) && !removeError)
            ++removed;
    }
    if (removed > 0) engine::log("[c++][FileDownloadUtil] removed %d leftover temporary entries", removed);
}

void FileDownloadUtil::onEngineExit() { shutdown(); }

void FileDownloadUtil::unInit() {
    shutdown();
    removeScriptHandler(m_handler);
    m_handler = 0;
}

// Reached from the destructor, onEngineExit and unInit, so it has to work when run again. m_exited
// is set first, so new tasks are refused and a delivery loop further up the stack stops at its
// next record. Tasks still queued are dropped without a callback or an event.
void FileDownloadUtil::shutdown() {
    m_exited = true;
    m_stop.store(true);
    if (!StopThread(kStopWaitMs)) engine::log("[c++][FileDownloadUtil] worker still running at exit");
    if (m_scheduled) {
        engine::CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(this);
        m_scheduled = false;
    }
    {
        // The queues are emptied after the wait, so a worker that has left cannot fill them again.
        // The locks are taken one after the other, never nested.
        AutoLock lock(m_pendingLock);
        m_pending.clear();
    }
    AutoLock lock(m_finishedLock);
    m_finished.clear();
    m_hasFinished = false;
}

// The short form has no callback and no digest check, so its result reaches only the script
// handler.
void FileDownloadUtil::addDownloadTask(const char* url, const char* destination, const char* extra,
                                       bool uncompress) {
    addDownloadTask(url, destination, extra, nullptr, DownloadCallback(), uncompress, false);
}

void FileDownloadUtil::addDownloadTask(const char* url, const char* destination, const char* extra,
                                       const void* target, DownloadCallback callback, bool uncompress,
                                       bool verifyMd5) {
    stDownloadUrl record;
    record.url = url ? url : "";
    record.path = destination ? destination : "";
    record.extra = extra ? extra : "";
    engine::log("addDownloadTask: url=%s", CurlHandle::loggableUrl(record.url).c_str());
    // A task refused here gets neither a callback nor an event.
    if (m_exited) {
        engine::log("[c++][FileDownloadUtil] the engine has exited; task dropped");
        return;
    }
    // Each task has a folder of its own under temp/, so tasks whose URLs end
    // in the same name never share a file.
    // The name comes from the URL's path (no query, no fragment); a URL
    // without a usable one gets the task folder itself, which cannot be
    // opened as a file: the task fails with -1.
    std::string name;
    if (!UpdateNames::urlPathFileName(record.url, &name))
        engine::log("[c++][FileDownloadUtil] no usable file name in url=%s", CurlHandle::loggableUrl(record.url).c_str());
    // If the sequence stood at 6, a URL ending in "a.zip" gets "<temp folder>7/a.zip". The folder
    // itself is created later, by the worker.
    record.temp = m_tempFolder + std::to_string(++m_taskSequence) + "/" + name;
    record.needUncompress = uncompress;
    record.verifyMd5 = verifyMd5;
    record.target = target;
    record.callback = std::move(callback);
    {
        AutoLock lock(m_pendingLock);
        m_pending.push_back(std::move(record));
    }
    // The task must be queued before this call, because a worker that finds the queue empty leaves
    // at once.
    startDownloading();
}

void FileDownloadUtil::startDownloading() {
    {
        AutoLock lock(m_pendingLock);
        // The flag is tested and set under the lock with which the worker clears it, so two
        // workers are never started side by side. If the start fails, the task stays queued.
        if (!m_running) {
            m_running = true;
            if (!startQueueWorker(*this)) m_running = false;
        }
    }
    // onFinishAllDownload unschedules the update, so the first task after an idle period has to
    // schedule it again. m_scheduled has no lock here, so tasks must be added on the thread that
    // runs update.
    if (!m_scheduled) {
        m_scheduled = true;
        engine::CCDirector::sharedDirector()->getScheduler()->scheduleUpdateForTarget(this, 0, false);
    }
}

bool FileDownloadUtil::isRunning() {
    AutoLock lock(m_pendingLock);
    return m_running;
}

// The task being transferred is not counted, as Run has already taken it out; one waiting for a
// retry is.
size_t FileDownloadUtil::getPendingCount() {
    AutoLock lock(m_pendingLock);
    return m_pending.size();
}

void FileDownloadUtil::registerDownloadHandler(int handler) { replaceScriptHandler(m_handler, handler); }

void FileDownloadUtil::unregisterDownloadHandler() {
    removeScriptHandler(m_handler);
    m_handler = 0;
}

bool FileDownloadUtil::uncompress(const char* zipPath, const char* folder) {
    if (!zipPath || !folder) return false;
    return ZipUnpacker::unpackAll(zipPath, folder);
}

// ---- worker

void FileDownloadUtil::finishTask(stDownloadUrl& record, int ret) {
    // The result is stored before the push, because the queue receives a copy of the record.
    record.ret = ret;
    AutoLock lock(m_finishedLock);
    m_finished.push_back(record);
    // The flag changes under the same lock as the queue, so update can test it alone to learn
    // whether records are waiting.
    m_hasFinished = true;
}

// One transfer object serves all tasks of this worker. Run writes only to a task's temp file and
// never touches its destination; placing the file is left to the main thread.
void FileDownloadUtil::Run() {
    QueuedTransfer transfer(kTransferTimeout, &m_stop, &headerInfo, &m_nCurFileSize);
    if (!transfer.valid()) {
        AutoLock lock(m_pendingLock);
        m_running = false;
        m_interrupted.store(true);
        return;
    }
    while (true) {
        stDownloadUrl task;
        {
            AutoLock lock(m_pendingLock);
            if (m_pending.empty() || m_stop.load()) {
                m_running = false;  // in the same critical section as the empty check
                return;
            }
            task = std::move(m_pending.front());
            m_pending.pop_front();
        }
        // Getting this far means the transfer object was made, so an interruption left by an
        // earlier worker no longer holds.
        m_interrupted.store(false);
        const std::string url = CurlHandle::loggableUrl(task.url);
        engine::log("Run: url=%s", url.c_str());
        // Each length mismatch adds one, so the transfers run with counts 0, 1, 2 and 3, and a
        // count of 4 ends the task.
        if (task.retryCount > 3) {
            finishTask(task, kDownloadRetryLimit);
            continue;
        }
        // The sequence folder does not exist yet, and without it the temp file could not be
        // opened. The result is not tested here; the open in transfer.run is what decides.
        ZipUnpacker::createFolders(folderOf(task.temp));
        TransferOutcome outcome;
        if (!transfer.run(task.url, task.temp, &outcome)) {
            engine::log("error: could not open download file:%s when downloading url:%s", task.temp.c_str(),
                        url.c_str());
            finishTask(task, kDownloadFileError);
            continue;
        }
        int64_t local = localFileSize(task.temp);
        int ret = QueuedTransfer::classify(outcome, local);
        if (ret == QueuedTransfer::kRetry) {
            engine::log("ERROR: download file:%s locallength:%" PRId64 " is not match remotelength:%" PRId64,
                        task.temp.c_str(), local, outcome.announced);
            // A retry uses the same temp name, so the file with the wrong length is cleared away
            // first.
            std::remove(task.temp.c_str());
            ++task.retryCount;
            AutoLock lock(m_pendingLock);
            m_pending.push_back(std::move(task));
            continue;
        }
        // The digest is computed only after a complete transfer, and on this thread, so hashing a
        // large file does not hold up the main thread.
        if (ret == kDownloadOk && task.verifyMd5 && isHexDigest(task.extra) &&
            !sameDigest(fileMd5Hex(task.temp), task.extra))
            ret = kDownloadDigestMismatch;
        if (ret != kDownloadOk) {
            if (outcome.curlCode != 0)
                engine::log("error: could not downdload url:%s to file%s", url.c_str(), task.temp.c_str());
            std::remove(task.temp.c_str());
        }
        finishTask(task, ret);
    }
}

// ---- main thread

void FileDownloadUtil::update(float dt) {
    // The flag is copied and the lock released before anything is delivered, so the worker can go
    // on posting while callbacks run.
    bool hasFinished;
    {
        AutoLock lock(m_finishedLock);
        hasFinished = m_hasFinished;
    }
    if (hasFinished) finishDownloadFile();
    // A callback or script handler may have shut the engine down during the delivery, so this is
    // tested again after each one.
    if (m_exited) return;
    // The interrupted flag is read together with the running flag: a worker
    // that cannot make its handle sets both at once, so its end is always
    // seen whole ("download_finish", then "download_inerrupt"), never the
    // interrupt alone one update early.
    bool interrupted = false;
    bool running;
    {
        AutoLock lock(m_pendingLock);
        running = m_running;
        interrupted = m_interrupted.load();
    }
    if (!running) {
        // The worker posts before it clears `running`: what it posted last is
        // visible now and goes out before "download_finish".
        finishDownloadFile();
        if (m_exited) return;
        // A callback may just have added a task and started a new worker. Asking again keeps
        // "download_finish" back until that one has ended too.
        if (!isRunning()) onFinishAllDownload();
    }
    if (interrupted) onDownloadInterrupt();
}

bool FileDownloadUtil::takeFinished(std::deque<stDownloadUrl>& out) {
    AutoLock lock(m_finishedLock);
    // out must be empty on entry, since the swap would put its content into the finished queue.
    // Swapping keeps the lock short and leaves the delivery outside it.
    out.swap(m_finished);
    m_hasFinished = false;
    return !out.empty();
}

void FileDownloadUtil::finishDownloadFile() {
    // The loop runs over a private batch, so a callback that adds tasks or calls shutdown cannot
    // change the container being walked.
    std::deque<stDownloadUrl> records;
    if (!takeFinished(records)) return;
    for (stDownloadUrl& record : records) {
        if (m_exited) return;  // a callback ended the engine
        if (record.ret != kDownloadOk)
            disposeDownloadFailed(record);
        else
            disposeDownloadSuccess(record);
    }
}

void FileDownloadUtil::disposeDownloadSuccess(stDownloadUrl& record) {
    engine::log("download success: url=%s, temp=%s, path=%s", CurlHandle::loggableUrl(record.url).c_str(),
                record.temp.c_str(), record.path.c_str());
    // Only the part up to the last separator is created: "out/a.bin" and "out/" both give "out/".
    ZipUnpacker::createFolders(folderOf(record.path));
    const std::string name = UpdateNames::urlFileName(record.url);
    const size_t zip = name.find(".zip");
    bool placed;
    // The name must end in ".zip", in lower case. For "a.zip" the match is at 1 and 1 + 4 equals
    // the length 5, so it is unpacked; for "a.zip.bak" 5 is not 9, so the file is moved as it is.
    if (record.needUncompress && zip != std::string::npos && zip + 4 == name.size()) {
        placed = uncompress(record.temp.c_str(), record.path.c_str());
        // The archive goes whether or not unpacking worked, because removeTaskFolder can only
        // remove an empty folder.
        std::remove(record.temp.c_str());
    } else {
        placed = copyFileToDestFolder(record.temp, record.path);
    }
    if (!placed) {
        engine::log("[c++][FileDownloadUtil] could not put %s in place", record.path.c_str());
        // The code is changed first because disposeDownloadFailed reports record.ret. Returning
        // afterwards ensures that a task ends in one event, either success or failure.
        record.ret = kDownloadPlaceFailed;
        disposeDownloadFailed(record);
        return;
    }
    removeTaskFolder(record.temp);
    if (record.callback) record.callback(kDownloadOk, record.url, record.path);
    notifyDownloadHandler("download_success", kDownloadOk, record.url.c_str(), record.path.c_str());
}

void FileDownloadUtil::disposeDownloadFailed(stDownloadUrl& record) {
    engine::log("download failed: url=%s, ret=%d", CurlHandle::loggableUrl(record.url).c_str(), record.ret);
    // For a failed transfer or digest the worker has already deleted the file. This call matters
    // for a file that arrived but could not be put in place.
    std::remove(record.temp.c_str());
    removeTaskFolder(record.temp);
    if (record.callback) record.callback(record.ret, record.url, record.path);
    notifyDownloadHandler("download_failed", record.ret, record.url.c_str(), record.path.c_str());
}

void FileDownloadUtil::removeTaskFolder(const std::string& temp) {
    // temp is <temp folder><sequence>/<name>: the sequence folder goes when empty.
    const std::string folder = folderOf(temp);
    // The folder must lie below the temp folder and be longer than it, so the temp folder itself
    // is never removed here. rmdir refuses a folder that still holds files.
    if (folder.size() > m_tempFolder.size() && folder.compare(0, m_tempFolder.size(), m_tempFolder) == 0)
        rmdir(folder.c_str());
}

// For "a.bin", the destination "out/" becomes "out/a.bin", while "out/a.bin" already contains the
// name and is kept. A folder must be passed with its closing separator, because the name is
// appended directly.
std::string FileDownloadUtil::placedPath(const std::string& fileName, const std::string& destination) {
    return destination.find(fileName) == std::string::npos ? destination + fileName : destination;
}

bool FileDownloadUtil::copyFileToDestFolder(const std::string& temp, const std::string& destination) {
    size_t pos = lastSeparator(temp);
    const std::string name = pos == std::string::npos ? temp : temp.substr(pos + 1);
    const std::string target = placedPath(name, destination);
    // rename replaces the target in one step: the old file stays until the
    // new one is complete.
    if (std::rename(temp.c_str(), target.c_str()) == 0) return true;
    // EXDEV means that the two paths are on different file systems. errno has to be read right
    // after the failed rename, before another call can change it.
    if (errno == EXDEV) return copyThenRename(temp, target);
    return false;
}

void FileDownloadUtil::notifyDownloadHandler(const char* event, int code, const char* text1, const char* text2) {
    if (m_handler == 0) return;
    LuaStackGuard guard;
    if (!guard) return;
    engine::LuaStack* stack = guard.stack();
    stack->pushString(event);
    stack->pushInt(code);
    stack->pushString(text1);
    stack->pushString(text2);
    // The 4 must equal the number of values pushed above, and their order is what the script
    // function receives as its arguments.
    stack->executeFunctionByHandler(m_handler, 4);
}

void FileDownloadUtil::onFinishAllDownload() {
    // Unscheduling comes before the event because the script may add a task while handling it.
    // startDownloading then finds m_scheduled false and schedules the update again; in the reverse
    // order that new schedule would be undone.
    if (m_scheduled) {
        engine::CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(this);
        m_scheduled = false;
    }
    notifyDownloadHandler("download_finish", -1, "", "");
}

void FileDownloadUtil::onDownloadInterrupt() {
    // Cleared before the event, so one interruption is reported once, and a new one raised while
    // the handler runs is not wiped out.
    m_interrupted.store(false);
    notifyDownloadHandler("download_inerrupt", -1, "", "");
}
