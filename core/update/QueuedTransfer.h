#pragma once
// One transfer of the queued transfer loop (net::Downloader and
// FileDownloadUtil share it): a GET of a task's URL into a local file on
// the loop's one handle, and the task result it amounts to.
//
// The handle: the common settings of CurlHandle, a whole-transfer limit,
// a 20 s connect limit, no reuse of connections, the header callback that
// keeps the progress readings (status of the latest status line of any HTTP
// version, case-insensitive 64-bit Content-Length) and the write callback.
// The announced length is the final response's Content-Length (also when
// libcurl set it aside for a chunked body), else libcurl's, else none.
//
// The result (classify): a libcurl error gives its code; a failed write or
// close gives -1; status 200 succeeds when the response announced no length
// (libcurl itself reports truncated chunked or length-delimited bodies) or
// when the local size equals the announced length, and asks for a retry
// otherwise; any other final status is the result.
#include <atomic>
#include <cstdint>
#include <string>

#include "core/update/CurlHandle.h"
#include "core/update/DownloadRecords.h"

struct TransferOutcome {
    int curlCode = 0;        // CURLcode of the perform
    long status = 0;         // final response status, 0 when none arrived
    int64_t announced = -1;  // final response's announced length, -1 when none
    bool fileOk = true;      // every write and the close succeeded
};

class QueuedTransfer {
public:
    // The result classify() gives for a length mismatch (queue it again).
    static const int kRetry = -100;

    // timeoutSeconds: whole-transfer limit; stop aborts a running transfer;
    // header and written receive the progress readings (written may be null).
    QueuedTransfer(long timeoutSeconds, const std::atomic<bool>* stop, DownloadHeaderInfo* header,
                   std::atomic<int64_t>* written);
    bool valid() const { return m_handle.valid(); }

    // Creates or truncates `file` and downloads `url` into it; false when the
    // file cannot be opened (nothing is transferred then).
    bool run(const std::string& url, const std::string& file, TransferOutcome* out);

    static int classify(const TransferOutcome& outcome, int64_t localSize);

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onWrite(char* data, size_t size, size_t count, void* self);

    CurlHandle m_handle;
    DownloadHeaderInfo* m_header;
    std::atomic<int64_t>* m_written;
    void* m_file = nullptr;  // FILE* of the running transfer
    bool m_writeOk = true;
    int64_t m_announced = -1;  // Content-Length of the latest response, -1 when none
};

// Size of a file from the file system, -1 when it is missing or inaccessible
// (64-bit on every target).
int64_t localFileSize(const std::string& path);

class thread_ex;
// Starts a queue's worker while the caller holds its pending-queue lock with
// its running flag already set; a body still leaving its thread is waited
// for briefly. False when no thread could be started (the caller clears its
// flag so that the next request retries).
bool startQueueWorker(thread_ex& worker);
