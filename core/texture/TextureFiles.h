#pragma once
// File lookups the texture manager and the asynchronous loader share: full
// paths through the engine's file utilities. Main thread (the file
// utilities themselves are thread-safe).
#include <string>

#include "engine/platform/CCFileUtils.h"

namespace texture_files {

// Empty for a null or empty path.
inline std::string fullPathOf(const char* path) {
    if (!path || !*path) return std::string();
    return engine::CCFileUtils::sharedFileUtils()->fullPathForFilename(path);
}

inline bool fileExists(const std::string& path) {
    return !path.empty() && engine::CCFileUtils::sharedFileUtils()->isFileExist(path);
}

}  // namespace texture_files
