/*
 * Unpacks an archive a few entries per frame on the scheduler, so that a large pack does not hold
 * up the main loop. uncompress opens the archive and sends the first count, update does one step
 * per frame and reports it, and finish ends the run after success, failure or cancel. The object
 * holds a reference to itself while running, which finish gives up.
 */
#include "core/update/ZipProgress.h"

#include "core/update/NewResUpdater.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"

namespace {

// Entry counts are 64-bit but the callback takes int, so 3000000000 is reported as 2147483647
// instead of turning negative.
int clampCount(uint64_t n) { return n > 0x7fffffffu ? 0x7fffffff : static_cast<int>(n); }

// The unpacking's own line for a failed entry; the unpacker's text for the
// failures it has no line for.
void logFailure(const ZipUnpacker& u) {
    const char* name = u.failedName().c_str();
    switch (u.failure()) {
        case ZipUnpacker::kReadInfo: engine::log("can not read file info"); break;
        case ZipUnpacker::kCreateFolder: engine::log("can not create directory %s", name); break;
        case ZipUnpacker::kOpenEntry: engine::log("can not open file %s", name); break;
        case ZipUnpacker::kOpenDestination: engine::log("can not open destination file %s", name); break;
        case ZipUnpacker::kReadEntry:
            engine::log("can not read zip file %s, error code is %d", name, u.failedCode());
            break;
        case ZipUnpacker::kNextEntry: engine::log("can not read next file"); break;
        default: engine::log("[c++][ZipProgress] %s", u.error().c_str()); break;
    }
}

}  // namespace

ZipProgress::~ZipProgress() {
    if (m_running) engine::CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(this);
}

// Returns false, without calling the callback, when a run is active or the archive cannot be
// opened. It returns true even if the first callback cancels the run; in that case nothing is
// scheduled.
bool ZipProgress::uncompress(const std::string& zipPath, const std::string& folder, NewResUpdater* target,
                             Callback callback) {
    if (m_running) return false;
    m_target = target;
    m_callback = callback;
    m_folder = folder;
    if (!m_unpacker.open(zipPath, folder)) {
        engine::log("[c++][ZipProgress] %s", m_unpacker.error().c_str());
        return false;
    }
    m_running = true;
    retain();  // kept until finished
    (m_target->*m_callback)(0, clampCount(m_unpacker.entryCount()), kProgressing);
    if (m_running) engine::CCDirector::sharedDirector()->getScheduler()->scheduleUpdateForTarget(this, 0, false);
    return true;
}

void ZipProgress::update(float) {
    if (!m_running) return;
    retain();  // a callback may cancel us
    ZipUnpacker::Status status = m_unpacker.step(kEntriesPerFrame);
    int done = clampCount(m_unpacker.entriesDone());
    int count = clampCount(m_unpacker.entryCount());
    if (status == ZipUnpacker::Failed) {
        logFailure(m_unpacker);
        engine::log("zip error  >>>>>>>>>>>>>>>>>>>>>>   ");
        // Ends the run before the last callback, so the callback may start a new uncompress on
        // this object without finish then closing it. The counts were read earlier, before the
        // unpacker is closed.
        finish();
        (m_target->*m_callback)(done, count, kFailed);
    } else {
        (m_target->*m_callback)(done, count, kProgressing);
        // The progress callback may have cancelled the run, and then no kFinished follows.
        // Otherwise an archive of 5 entries ends with (5, 5, kProgressing) and then (5, 5,
        // kFinished).
        if (status == ZipUnpacker::Done && m_running) {
            engine::log("zip success >>>>>>>>>>>>>>>>>>>>>>   ");
            finish();
            (m_target->*m_callback)(done, count, kFinished);
        }
    }
    release();
}

void ZipProgress::cancel() {
    if (m_running) finish();
}

void ZipProgress::finish() {
    m_running = false;
    m_unpacker.close();
    engine::CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(this);
    // Must stay last, as it may destroy the object when nobody else holds a reference.
    release();  // the reference held while running
}
