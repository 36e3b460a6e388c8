#include "core/update/PackUnpack.h"

#include "core/update/ZipUnpacker.h"
#include "engine/base/CCLog.h"

namespace {

void logEntry(const std::string& fullPath) { engine::log("%s", fullPath.c_str()); }

}  // namespace

bool PackUnpack::unpack(const std::string& zipPath, const std::string& folder) {
    return ZipUnpacker::unpackAll(zipPath, folder, &logEntry);
}
