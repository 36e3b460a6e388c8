/*
 * Carries a downloaded zip pack from the download thread to the main thread, unpacks it there and
 * reports the outcome to script handlers. packArrived marks the attempt's report and posts
 * startUnpacking, which rechecks that mark before calling zipUncompress. Progress and the result
 * then come back through zipCallBack. The attempt number ties both halves to one download, and
 * m_unpackingPack remembers which archive may be emptied on failure.
 */
#include "core/update/NewResUpdater.h"

#include "core/script/ScriptBridge.h"
#include "core/update/PackUnpack.h"
#include "core/update/UpdateFolders.h"
#include "core/update/ZipProgress.h"
#include "core/work/MainThreadQueue.h"
#include "core/work/Task1.h"
#include "engine/base/CCLog.h"
#include "engine/script/LuaStack.h"

const char* const NewResUpdater::kZipCompressStart = "zipCompressStart";
const char* const NewResUpdater::kZipError = "zipError";
const char* const NewResUpdater::kZipCompressError = "zipCompressError";

NewResUpdater::~NewResUpdater() {
    stopDownloads();
    cancelUnpackings();
    removeScriptHandler(m_zipProgressHandler);
}

void NewResUpdater::setZipProgressFun(int handler) { replaceScriptHandler(m_zipProgressHandler, handler); }

void NewResUpdater::initPath() { m_localFolder = UpdateFolders::useLocalResFolder(); }

void NewResUpdater::initPathUpgrade() { m_localFolder = UpdateFolders::useVersionFolder(); }

void NewResUpdater::packArrived(unsigned attempt, const std::string&, const std::string&) {
    // Posted under the status lock: a newer attempt cannot slip in between.
    m_status.update(attempt, [&](PackStatus::Report& r) {
        // Set before posting, because startUnpacking goes on only if it finds this state; a
        // refused post overwrites it.
        r.state = kZipCompressStart;
        if (!work::MainThreadQueue::getInstance()->PostTask(work::Bind(&NewResUpdater::startUnpacking, this, attempt))) {
            engine::log("[c++][NewResUpdater] the main-thread queue refused the unpacking");
            r.state = kZipCompressError;
        }
    });
}

void NewResUpdater::startUnpacking(unsigned attempt) {
    std::string path;
    bool waiting = false;
    // Copies the path out so that unpacking and script calls run after the update has returned. If
    // the attempt's state has moved on, waiting stays false and nothing is unpacked.
    m_status.update(attempt, [&](PackStatus::Report& r) {
        waiting = r.state == kZipCompressStart;
        path = r.filePath;
    });
    if (!waiting) return;
    // The queue runs before the per-frame report: tell the script here.
    if (m_lastReported != kZipCompressStart) reportNow(kZipCompressStart);
    stop();
    m_unpackingPack = path;
    zipUncompress(path.c_str());
}

void NewResUpdater::zipUncompress(const char* path) {
    forgetFinishedUnpackings();
    ZipProgress* unpacking = new ZipProgress();
    if (!unpacking->uncompress(path ? path : "", m_localFolder, this, &NewResUpdater::zipCallBack)) {
        unpacking->release();
        engine::log("zip uncompress error is reload zip");
        emptyUnpackingPack(path ? path : "");
        reportNow(kZipCompressError);
        return;
    }
    // The reference is dropped later, by forgetFinishedUnpackings or cancelUnpackings, never
    // inside zipCallBack.
    m_unpackings.push_back(unpacking);  // keeps our reference
}

void NewResUpdater::zipCallBack(int num, int maxnum, int type) {
    engine::log("is zip    num =  %2d   maxnum =  %2d ", num, maxnum);
    if (type == 1) {
        engine::log("zip  success  is callback ");
        // Cleared before the report, so a handler that starts another unpacking finds no old path
        // here.
        m_unpackingPack.clear();
        reportNow(kSuccess);
    } else if (type == 2) {
        emptyUnpackingPack(m_unpackingPack);
        reportNow(kZipError);
    } else if (m_zipProgressHandler > 0) {
        LuaStackGuard guard;
        if (!guard) return;
        guard.stack()->pushInt(num);
        guard.stack()->pushInt(maxnum);
        guard.stack()->executeFunctionByHandler(m_zipProgressHandler, 2);
    }
}

void NewResUpdater::emptyUnpackingPack(const std::string& path) {
    // Only the downloaded pack: a script's own archive is left alone.
    if (!m_unpackingPack.empty() && path == m_unpackingPack) PackUnpack::emptyPack(path);
    // Must come last: zipCallBack passes m_unpackingPack itself as path, so clearing earlier would
    // blank the argument too.
    m_unpackingPack.clear();
}

// Runs at the start of each zipUncompress, so a finished unpacking stays in the list, and in
// runningUnpackings(), until then.
void NewResUpdater::forgetFinishedUnpackings() {
    for (auto it = m_unpackings.begin(); it != m_unpackings.end();) {
        if ((*it)->isRunning()) {
            ++it;
        } else {
            (*it)->release();
            it = m_unpackings.erase(it);
        }
    }
}

void NewResUpdater::cancelUnpackings() {
    std::vector<ZipProgress*> unpackings;
    // Emptying the member first makes repeated calls harmless: exit, unInit and the destructor all
    // come here, and later ones find nothing to release.
    unpackings.swap(m_unpackings);
    for (ZipProgress* unpacking : unpackings) {
        unpacking->cancel();
        unpacking->release();
    }
}

void NewResUpdater::onEngineExit() {
    stopDownloads();
    cancelUnpackings();
}

void NewResUpdater::unInit() { onEngineExit(); }
