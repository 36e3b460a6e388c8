/*
 * Takes the shared localRes folder as this updater's local folder.
 */
#include "core/update/VornResUpdater.h"

#include "core/update/UpdateFolders.h"

void VornResUpdater::initPath() { m_localFolder = UpdateFolders::useLocalResFolder(); }
