#pragma once
// The download task records that the download queues move between threads,
// and the header record of a queued transfer loop.
//
// Result codes (`ret` of both task records), shared by every download
// service and handed to scripts unchanged:
//   -1 (kDownloadPending before the task is done; kDownloadFileError when
//      the local file could not be opened or written)
//    0 success
//   >0 a libcurl error code, or an HTTP status other than 200
//   -2 the retry limit was reached (four transfers whose length did not
//      match the announced length)
//   -3 the file could not be put in place (move, copy or unpack failed)
//   -4 the downloaded file's MD5 differs from the one the caller asked to
//      verify (FileDownloadUtil's native verify option)
//
// Both task records are plain values: queues hold copies, a worker works on
// its own copy, and copying copies every field.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

enum DownloadResult : int32_t {
    kDownloadPending = -1,
    kDownloadOk = 0,
    kDownloadFileError = -1,
    kDownloadRetryLimit = -2,
    kDownloadPlaceFailed = -3,
    kDownloadDigestMismatch = -4,
};

// Announced length and HTTP status of the transfer in progress. The worker
// writes both, the main thread may read them for display, hence atomics
// (relaxed: they are readings, not synchronisation). Length: -1 while the
// response announced none; status: 404 until a status line arrived.
struct DownloadHeaderInfo {
    std::atomic<int64_t> contentLength{0};
    std::atomic<int32_t> status{404};

    void reset() {
        contentLength.store(0, std::memory_order_relaxed);
        status.store(404, std::memory_order_relaxed);
    }
};

namespace net {

// A task of net::Downloader.
struct stDownloadUrl {
    int32_t ret = kDownloadPending;
    int32_t retryCount = 0;  // length-mismatch retries so far
    std::string name;        // the caller's key, handed back with the result
    std::string url;
    std::string path;        // the local file to write
};

}  // namespace net

// Completion callback of a FileDownloadUtil task: (result code, url,
// destination), always on the main thread.
typedef std::function<void(int ret, const std::string& url, const std::string& path)> DownloadCallback;

// A task of FileDownloadUtil.
struct stDownloadUrl {
    std::string url;
    // This task's own temporary file: <temp folder><sequence>/<URL's file
    // name>, so two tasks never share one.
    std::string temp;
    std::string path;   // destination: a folder, or a full file path
    std::string extra;  // carried unchanged
    int32_t ret = kDownloadPending;
    int32_t retryCount = 0;
    bool needUncompress = false;
    // Verify the downloaded file's MD5 against `extra` (when extra is 32
    // hexadecimal digits, compared case-insensitively) before it is put in
    // place; a mismatch fails the task with kDownloadDigestMismatch.
    bool verifyMd5 = false;
    // Receiver of the completion callback, for identification only: it is
    // not retained, so a target must outlive its tasks (in this system every
    // target is a singleton). May be null.
    const void* target = nullptr;
    DownloadCallback callback;  // may be empty
};
