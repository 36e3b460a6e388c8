/*
 * Sets up libcurl and the temp folder in init, and forwards unpacking to PackUnpack after turning
 * away null paths.
 */
#include "core/update/VornDownloader.h"

#include "core/update/CurlHandle.h"
#include "core/update/FileDownloadUtil.h"
#include "core/update/PackUnpack.h"
#include "engine/base/CCLog.h"

void VornDownloader::init() {
    CurlHandle::globalInit();
    m_tempFolder = FileDownloadUtil::makeTempFolder();
}

bool VornDownloader::uncompress(const char* zipPath, const char* folder) {
    if (!zipPath || !folder) return false;
    return PackUnpack::unpack(zipPath, folder);
}
