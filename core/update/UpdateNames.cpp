#include "core/update/UpdateNames.h"

#include <strings.h>

std::string UpdateNames::urlFileName(const std::string& url) {
    size_t slash = url.find_last_of("/\\");
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string UpdateNames::placedFilePath(const std::string& url, const std::string& destination) {
    std::string name = urlFileName(url);
    if (!name.empty() && destination.find(name) != std::string::npos) return destination;
    return destination + name;
}

bool UpdateNames::isHttpUrl(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}
