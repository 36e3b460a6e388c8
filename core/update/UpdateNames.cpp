#include "core/update/UpdateNames.h"

#include <strings.h>

#include "core/update/FileDownloadUtil.h"

std::string UpdateNames::urlFileName(const std::string& url) {
    size_t slash = url.find_last_of("/\\");
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string UpdateNames::placedFilePath(const std::string& url, const std::string& destination) {
    return FileDownloadUtil::placedPath(urlFileName(url), destination);
}

bool UpdateNames::isHttpUrl(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}
