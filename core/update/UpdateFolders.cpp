/*
 * Builds the two download folders under the writable path, creates them and registers them as
 * search paths through one shared helper.
 */
#include "core/update/UpdateFolders.h"

#include "core/update/ZipUnpacker.h"
#include "core/util/TeskPlatformHelper.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"

namespace {

std::string useFolder(const std::string& folder, bool front) {
    // A failure is only logged: the path is still registered and returned, so callers cannot tell
    // from the result.
    if (!ZipUnpacker::createFolders(folder)) engine::log("[c++][UpdateFolders] cannot create %s", folder.c_str());
    engine::CCFileUtils::sharedFileUtils()->addSearchPath(folder, front);
    return folder;
}

}  // namespace

std::string UpdateFolders::useLocalResFolder() {
    return useFolder(engine::CCFileUtils::sharedFileUtils()->getWritablePath() + "localRes/", false);
}

std::string UpdateFolders::useVersionFolder() {
    return useFolder(engine::CCFileUtils::sharedFileUtils()->getWritablePath() + "upgrade/" +
                         TeskPlatformHelper::getPackageVerionName() + "/",
                     true);
}
