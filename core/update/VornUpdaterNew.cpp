/*
 * Picks the folder that startDownZip needs beforehand, stops the running download on request, and
 * logs progress by path instead of percentage.
 */
#include "core/update/VornUpdaterNew.h"

#include "core/update/UpdateFolders.h"
#include "engine/base/CCLog.h"

void VornUpdaterNew::initPath() { m_localFolder = UpdateFolders::useVersionFolder(); }

void VornUpdaterNew::cancelDown() { m_download.stop(); }

void VornUpdaterNew::logProgress(double, const std::string& path) { engine::log("donw progress:%s", path.c_str()); }
