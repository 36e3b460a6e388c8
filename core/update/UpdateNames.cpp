/*
 * Derives a local file name from a URL and tests URL schemes. A refused name leaves the output
 * empty, and urlFileName passes that on as "".
 */
#include "core/update/UpdateNames.h"

#include <strings.h>

#include "core/update/FileDownloadUtil.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool UpdateNames::urlPathFileName(const std::string& url, std::string* name) {
    name->clear();
    // The path: after the authority of "scheme://authority", up to the query
    // or the fragment.
    size_t start = 0;
    size_t scheme = url.find("://");
    size_t end = url.find_first_of("?#");
    const bool hasScheme = scheme != std::string::npos && (end == std::string::npos || scheme < end);
    if (hasScheme) {
        start = url.find('/', scheme + 3);
        if (start == std::string::npos || (end != std::string::npos && start > end)) return false;  // no path
    }
    const std::string path = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || (!hasScheme && slash == 0)) return false;
    const std::string segment = path.substr(slash + 1);
    std::string decoded;
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            decoded += segment[i];
            continue;
        }
        // Both digits must lie inside the segment: "%41" gives 4 * 16 + 1 = 65, the letter A,
        // while a trailing "%4" is refused.
        int hi = i + 2 < segment.size() ? hexValue(segment[i + 1]) : -1;
        int lo = hi >= 0 ? hexValue(segment[i + 2]) : -1;
        if (lo < 0) return false;
        decoded += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Checked after decoding, so "%2e%2e" and "%2F" are caught too. The explicit length 3 keeps
    // the zero byte in the searched set; a plain literal would end before it.
    if (decoded.empty() || decoded == "." || decoded == ".." ||
        decoded.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    *name = decoded;
    return true;
}

std::string UpdateNames::urlFileName(const std::string& url) {
    std::string name;
    urlPathFileName(url, &name);
    return name;
}

std::string UpdateNames::placedFilePath(const std::string& url, const std::string& destination) {
    return FileDownloadUtil::placedPath(urlFileName(url), destination);
}

bool UpdateNames::isHttpUrl(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}
