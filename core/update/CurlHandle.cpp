/*
 * Wraps a libcurl easy handle in one shared set of options and parses URLs and header lines for
 * the code that runs the transfers. The constructor runs the process-wide setup, applies the
 * options once and ends in setUrl, which can be called again to reuse the handle. While a transfer
 * runs, libcurl calls xferInfo, which looks at the caller's stop flag before passing the byte
 * counts on. The CA path is process-wide state behind a mutex and is read once per handle, so a
 * later change leaves existing handles as they are.
 */
#include "core/update/CurlHandle.h"

#include <curl/curl.h>

#include <mutex>

namespace {

std::once_flag g_globalOnce;
std::mutex g_caMutex;   // guards g_caFile
std::string g_caFile;   // "" = libcurl's default bundle

const int kMaxRedirects = 5;

// Only text is folded to lower case, so prefix must already be lower case. The folding covers
// ASCII letters alone and does not depend on the locale.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

void CurlHandle::globalInit() {
    std::call_once(g_globalOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void CurlHandle::setCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_caMutex);
    g_caFile = path;
}

std::string CurlHandle::caFile() {
    std::lock_guard<std::mutex> lock(g_caMutex);
    return g_caFile;
}

std::string CurlHandle::loggableUrl(const std::string& url) {
    size_t scheme = url.find("://");
    size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = url.find_first_of("?#", hostStart);
    std::string head = url.substr(0, hostStart);
    std::string rest = url.substr(hostStart, end == std::string::npos ? std::string::npos : end - hostStart);
    // Credentials sit before the last "@" of the authority.
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) rest.erase(0, at + 1);
    return head + rest;
}

CurlHandle::CurlHandle(const std::string& url, const std::atomic<bool>* stop) : m_stop(stop) {
    globalInit();
    m_curl = curl_easy_init();
    if (!m_curl) return;
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string ca = caFile();
    if (!ca.empty()) curl_easy_setopt(m_curl, CURLOPT_CAINFO, ca.c_str());
    // libcurl calls the transfer callback only with NOPROGRESS at 0; without this line the stop
    // flag would have no effect.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CurlHandle::xferInfo);
    // libcurl keeps this raw pointer, so the object must stay at its address; that is why copying
    // is deleted.
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    setUrl(url);
}

CurlHandle::~CurlHandle() {
    if (m_curl) curl_easy_cleanup(m_curl);
}

void CurlHandle::setUrl(const std::string& url) {
    if (!m_curl) return;
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    // An https URL never follows a redirect to plain http.
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, startsWithNoCase(url, "https:") ? "https" : "http,https");
}

int CurlHandle::xferInfo(void* data, int64_t dltotal, int64_t dlnow, int64_t, int64_t) {
    CurlHandle* self = static_cast<CurlHandle*>(data);
    // A non-zero return makes libcurl end the request with an error. The stop check comes first,
    // so a stopped transfer reports no more progress.
    if (self->m_stop && self->m_stop->load(std::memory_order_relaxed)) return 1;
    if (self->m_fn) return self->m_fn(self->m_fnData, dltotal, dlnow);
    return 0;
}

long CurlHandle::responseCode() const {
    long code = 0;
    if (m_curl) curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

int64_t CurlHandle::contentLength() const {
    curl_off_t length = -1;
    if (!m_curl || curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
    return static_cast<int64_t>(length);
}

bool CurlHandle::statusOfLine(const char* line, size_t length, int* status) {
    std::string text(line, length);
    if (text.compare(0, 5, "HTTP/") != 0) return false;
    // In "HTTP/2 206" the space is at 6 and the next three digits give 206. Fewer than three
    // digits make the line invalid and leave *status untouched.
    size_t space = text.find(' ');
    if (space == std::string::npos) return false;
    int value = 0, digits = 0;
    for (size_t i = space + 1; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3; ++i, ++digits)
        value = value * 10 + (text[i] - '0');
    if (digits != 3) return false;
    *status = value;
    return true;
}

bool CurlHandle::headerValue(const char* line, size_t length, const char* name, std::string* value) {
    std::string text(line, length);
    size_t colon = text.find(':');
    // The colon must sit right at the end of the name, so "content-length" does not match a longer
    // header that merely begins with it. The name must be passed in lower case.
    if (colon == std::string::npos || colon != std::char_traits<char>::length(name)) return false;
    if (!startsWithNoCase(text, name)) return false;
    size_t begin = text.find_first_not_of(" \t", colon + 1);
    size_t end = text.find_last_not_of(" \t\r\n");
    *value = begin == std::string::npos || end < begin ? std::string() : text.substr(begin, end - begin + 1);
    return true;
}

bool CurlHandle::parseSize(const std::string& text, int64_t* out) {
    // The length limit replaces an overflow check inside the loop. *out is written only when the
    // whole text was digits.
    if (text.empty() || text.size() > 18) return false;  // 18 digits always fit below 2^63
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *out = value;
    return true;
}
