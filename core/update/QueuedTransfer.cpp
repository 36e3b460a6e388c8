#include "core/update/QueuedTransfer.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cstdio>

#include "core/work/thread_ex.h"

namespace {
const long kConnectTimeout = 20;     // seconds
const long kReceiveBuffer = 256 * 1024;  // libcurl's read size and our write buffer
}

int64_t localFileSize(const std::string& path) {
    if (path.empty()) return -1;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

QueuedTransfer::QueuedTransfer(long timeoutSeconds, const std::atomic<bool>* stop, DownloadHeaderInfo* header,
                               std::atomic<int64_t>* written)
    : m_handle(std::string(), stop), m_header(header), m_written(written) {
    CURL* curl = m_handle.get();
    if (!curl) return;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &QueuedTransfer::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &QueuedTransfer::onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
}

size_t QueuedTransfer::onHeader(char* data, size_t size, size_t count, void* arg) {
    QueuedTransfer* self = static_cast<QueuedTransfer*>(arg);
    size_t n = size * count;
    int status = 0;
    std::string value;
    int64_t length = 0;
    if (CurlHandle::statusOfLine(data, n, &status)) {
        // A new response (after a redirect or an interim one) starts over.
        self->m_announced = -1;
        if (self->m_header) {
            self->m_header->status.store(status, std::memory_order_relaxed);
            self->m_header->contentLength.store(0, std::memory_order_relaxed);
        }
    } else if (CurlHandle::headerValue(data, n, "content-length", &value) && CurlHandle::parseSize(value, &length)) {
        self->m_announced = length;
        if (self->m_header) self->m_header->contentLength.store(length, std::memory_order_relaxed);
    }
    return n;
}

size_t QueuedTransfer::onWrite(char* data, size_t size, size_t count, void* arg) {
    QueuedTransfer* self = static_cast<QueuedTransfer*>(arg);
    size_t written = std::fwrite(data, size, count, static_cast<FILE*>(self->m_file));
    if (written != count) self->m_writeOk = false;  // libcurl then ends with a write error
    if (self->m_written && size)
        self->m_written->fetch_add(static_cast<int64_t>(written * size), std::memory_order_relaxed);
    return written * size;
}

bool QueuedTransfer::run(const std::string& url, const std::string& file, TransferOutcome* out) {
    *out = TransferOutcome();
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    std::setvbuf(f, nullptr, _IOFBF, static_cast<size_t>(kReceiveBuffer));
    if (m_header) m_header->reset();
    if (m_written) m_written->store(0, std::memory_order_relaxed);
    m_file = f;
    m_writeOk = true;
    m_announced = -1;
    m_handle.setUrl(url);
    out->curlCode = static_cast<int>(curl_easy_perform(m_handle.get()));
    bool closed = std::fclose(f) == 0;
    m_file = nullptr;
    out->status = m_handle.responseCode();
    // The length the final response announced. libcurl ignores a
    // Content-Length beside a chunked body; such a body that disagrees with
    // its own announcement counts as a mismatch.
    out->announced = m_announced >= 0 ? m_announced : m_handle.contentLength();
    out->fileOk = m_writeOk && closed;
    return true;
}

int QueuedTransfer::classify(const TransferOutcome& outcome, int64_t localSize) {
    if (outcome.curlCode != CURLE_OK) return outcome.curlCode;
    if (!outcome.fileOk) return kDownloadFileError;
    if (outcome.status != 200) return static_cast<int>(outcome.status);
    if (outcome.announced >= 0 && localSize != outcome.announced) return kRetry;
    return kDownloadOk;
}

bool startQueueWorker(thread_ex& worker) {
    if (worker.RunThread()) return true;
    // The previous body may be in its last instructions (it cleared the
    // running flag and is returning): wait for it, then start again.
    const int kLeaveWaitMs = 2000;
    return worker.WaitForExit(kLeaveWaitMs) && worker.RunThread();
}
