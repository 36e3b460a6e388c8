/*
 * Loads the tagged configuration text from disk and picks single values out of it by plain text
 * search, without nesting or escapes.
 */
#include "core/sdk/PlatformConfig.h"

#include <fstream>
#include <sstream>

#include "engine/platform/CCFileUtils.h"

namespace SdkKit {

std::string readConfigTag(const std::string& config, const std::string& name) {
    if (name.empty()) return std::string();
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">";
    size_t start = config.find(open);
    if (start == std::string::npos) return std::string();
    size_t end = config.find(close);
    // Also keeps end - start below from wrapping around. In "</a><a>7</a>" the first closing tag
    // is at 0 and the opening one at 4, so 0 < 4 + 3 gives empty text.
    if (end == std::string::npos || end < start + open.size()) return std::string();
    start += open.size();
    return config.substr(start, end - start);
}

}  // namespace SdkKit

bool readPlatformConfig(const std::string& path, std::string* text) {
    if (text) text->clear();
    if (path.empty() || !text) return false;
    engine::CCFileUtils* fu = engine::CCFileUtils::sharedFileUtils();
    std::string full = fu->isAbsolutePath(path) ? path : fu->getResourceRoot() + path;
    std::ifstream in(full, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    *text = buffer.str();
    return true;
}
