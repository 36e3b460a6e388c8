#include "core/update/VornDownloader.h"

#include "core/update/CurlHandle.h"
#include "core/update/FileDownloadUtil.h"
#include "core/update/ZipUnpacker.h"
#include "engine/base/CCLog.h"

namespace {
void logEntry(const std::string& fullPath) { engine::log("%s", fullPath.c_str()); }
}  // namespace

void VornDownloader::init() {
    CurlHandle::globalInit();
    m_tempFolder = FileDownloadUtil::makeTempFolder();
}

bool VornDownloader::uncompress(const char* zipPath, const char* folder) {
    if (!zipPath || !folder) return false;
    return ZipUnpacker::unpackAll(zipPath, folder, &logEntry);
}
