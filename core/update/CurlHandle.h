#pragma once
// One libcurl easy handle with the settings every download of this folder
// shares, and the process-wide libcurl setup.
//
// Every handle: http and https only (also for redirects), redirects followed
// up to 5 times and never from https to http, no signals (the process is
// multithreaded), TLS peer and host verification on, the CA bundle of
// setCaFile() when one is set, no automatic content decoding (the bytes
// written are the bytes announced), and a transfer callback that aborts the
// request once the caller's stop flag is set (libcurl calls it at least once
// a second, also while the connection is idle).
//
// globalInit() runs curl_global_init once; every download service calls it
// when it is created on the main thread, before any worker makes a handle
// (the lazy init inside curl_easy_init is not thread-safe).
//
// setCaFile(path): the PEM bundle that TLS peers are verified against ("" =
// libcurl's built-in default). A process-wide setting read when a handle is
// made; tests point it at their test CA, and a mobile build at its shipped
// bundle. Verification itself is never switched off.
//
// loggableUrl(url): the URL without credentials, query and fragment
// ("scheme://host[:port]/path"), for log lines.
#include <atomic>
#include <cstdint>
#include <string>

typedef void CURL;

class CurlHandle {
public:
    static void globalInit();
    static void setCaFile(const std::string& path);
    static std::string caFile();
    static std::string loggableUrl(const std::string& url);

    // Header-line helpers for header callbacks (lines as libcurl hands them,
    // with their line end). The status of a status line of any HTTP version
    // ("HTTP/1.0 200 OK", "HTTP/2 206"); false for other lines.
    static bool statusOfLine(const char* line, size_t length, int* status);
    // The value of a header whose name matches `name` case-insensitively,
    // without surrounding blanks and line end; false for other lines.
    static bool headerValue(const char* line, size_t length, const char* name, std::string* value);
    // A decimal non-negative 64-bit number filling the whole text; false for
    // anything else (signs, junk, overflow).
    static bool parseSize(const std::string& text, int64_t* out);

    // A new handle for `url` with the common settings; stop (may be null)
    // aborts the transfer when it becomes true.
    CurlHandle(const std::string& url, const std::atomic<bool>* stop);
    ~CurlHandle();
    bool valid() const { return m_curl != nullptr; }
    CURL* get() const { return m_curl; }

    // Replaces the URL (the redirect rule follows its scheme).
    void setUrl(const std::string& url);
    // A second transfer callback chained after the stop check (CurlDown's
    // progress report): returns non-zero to abort.
    typedef int (*TransferFn)(void* data, int64_t total, int64_t now);
    void setTransferCallback(TransferFn fn, void* data) { m_fn = fn; m_fnData = data; }

    // The final response's status, 0 when none arrived.
    long responseCode() const;
    // The final response's announced body length, -1 when it announced none.
    int64_t contentLength() const;

    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

private:
    static int xferInfo(void* self, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow);

    CURL* m_curl = nullptr;
    const std::atomic<bool>* m_stop = nullptr;
    TransferFn m_fn = nullptr;
    void* m_fnData = nullptr;
};
