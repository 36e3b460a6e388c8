/*
 * Unpacks a pack into a folder and, on the combined path, cuts the pack file to zero length when
 * that fails.
 */
#include "core/update/PackUnpack.h"

#include <unistd.h>

#include "core/update/ZipUnpacker.h"
#include "engine/base/CCLog.h"

namespace {

void logEntry(const std::string& fullPath) { engine::log("%s", fullPath.c_str()); }

}  // namespace

bool PackUnpack::unpack(const std::string& zipPath, const std::string& folder) {
    return ZipUnpacker::unpackAll(zipPath, folder, &logEntry);
}

bool PackUnpack::unpackOrEmpty(const std::string& zipPath, const std::string& folder) {
    if (unpack(zipPath, folder)) return true;
    // The outcome of the emptying is only logged; the caller gets false either way, because the
    // unpacking failed.
    emptyPack(zipPath);
    return false;
}

bool PackUnpack::emptyPack(const std::string& zipPath) {
    if (zipPath.empty()) return false;
    if (::truncate(zipPath.c_str(), 0) == 0) {
        engine::log("[c++][PackUnpack] the pack could not be unpacked and was emptied: the next attempt downloads it whole");
        return true;
    }
    engine::log("[c++][PackUnpack] the pack could not be unpacked, nor emptied");
    return false;
}
