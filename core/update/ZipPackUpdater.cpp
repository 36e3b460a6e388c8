/*
 * Carries one pack from startDownZip through download and unpacking to the script handler. The
 * download thread leaves its results in m_status, tagged with an attempt number; updateUI, on the
 * main thread, reads a snapshot of them and calls the handler. reportNow skips that wait and calls
 * the handler at once. The local folder must be set before startDownZip, and start() must be
 * called for the per-frame reports.
 */
#include "core/update/ZipPackUpdater.h"

#include <lua.hpp>

#include "core/script/ScriptBridge.h"
#include "core/update/CurlDown.h"
#include "core/update/PackUnpack.h"
#include "core/work/MainThreadQueue.h"
#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"
#include "engine/script/LuaStack.h"

const char* const ZipPackUpdater::kStartDown = "startDown";
const char* const ZipPackUpdater::kProgress = "progress";
const char* const ZipPackUpdater::kSuccess = "success";
const char* const ZipPackUpdater::kNetError = "netError";
const char* const ZipPackUpdater::kZipMd5Error = "zipMd5Error";
const char* const ZipPackUpdater::kError = "error";

ZipPackUpdater::ZipPackUpdater(const char* name) : m_name(name), m_download(this) {}

// The download goes first because its thread calls back into this object and writes m_status. A
// subclass whose overrides that thread uses must stop it in its own destructor, since those
// overrides are already gone here.
ZipPackUpdater::~ZipPackUpdater() {
    stopDownloads();
    if (m_reportScheduled) engine::CCDirector::sharedDirector()->getScheduler()->unscheduleAllForTarget(this);
    removeScriptHandler(m_completeHandler);
}

void ZipPackUpdater::setDownCompleteFun(int handler) { replaceScriptHandler(m_completeHandler, handler); }

void ZipPackUpdater::startDownZip(const char* name, const char* url, const char* digest) {
    m_packName = name ? name : "";
    m_url = url ? url : "";
    m_digest = digest ? digest : "";
    if (m_localFolder.empty()) {
        // Without initPath the pack would land in the working folder.
        engine::log("[c++][%s] startDownZip before initPath", m_name);
        reportNow(kError);
        return;
    }
    // Set before the attempt begins; done afterwards, it could overwrite a "progress" or an error
    // that the download thread had already stored.
    m_status.setState(kStartDown);
    if (resetsLastReported()) m_lastReported.clear();
    beginAttempt();
}

void ZipPackUpdater::beginAttempt() { startCurlDown(); }

void ZipPackUpdater::startCurlDown() {
    // Continuations of the download come back through the main-thread
    // queue; it may not have been started by anyone yet.
    work::MainThreadQueue::getInstance()->Start();
    m_download.start(m_url, m_localFolder, m_digest, [this](unsigned attempt) {
        m_status.setAttempt(attempt);
        // Attempt number 0 is treated as a download that did not start: "startDown" becomes
        // "error", which the next updateUI passes on.
        if (attempt == 0) m_status.setState(kError);
    });
}

void ZipPackUpdater::start() {
    // Interval 0 means every frame. updateUI is virtual, so a subclass's override is what runs,
    // and stop() must name this same selector to remove it.
    engine::CCDirector::sharedDirector()->getScheduler()->scheduleSelector(
        VORN_SCHEDULE(ZipPackUpdater::updateUI), this, 0, false);
    m_reportScheduled = true;
}

void ZipPackUpdater::stop() {
    engine::CCDirector::sharedDirector()->getScheduler()->unscheduleSelector(
        VORN_SCHEDULE(ZipPackUpdater::updateUI), this);
    m_reportScheduled = false;
}

bool ZipPackUpdater::isReportScheduled() const { return m_reportScheduled; }

void ZipPackUpdater::updateUI(float) {
    PackStatus::Report report = m_status.get();
    // States are sampled, not queued: if "startDown", "progress" and "success" all happen between
    // two frames, the handler gets only "success".
    if (report.state == m_lastReported && report.state != kProgress) return;
    // Recorded before the call because the handler may call startDownZip, which can clear this
    // value; storing it afterwards would undo that and could hide the new "startDown".
    m_lastReported = report.state;
    callCompleteHandler(report.state, report.done, report.total);
}

void ZipPackUpdater::reportNow(const std::string& state) {
    PackStatus::Report report;
    m_status.update(0, [&](PackStatus::Report& r) {
        r.state = state;
        // Copied inside the update, so the sizes sent belong to the same moment as the state.
        report = r;
    });
    m_lastReported = state;
    callCompleteHandler(state, report.done, report.total);
}

void ZipPackUpdater::callCompleteHandler(const std::string& state, double done, double total) {
    if (m_completeHandler <= 0) return;
    LuaStackGuard guard;
    if (!guard) return;
    engine::LuaStack* stack = guard.stack();
    stack->pushString(state.c_str());
    lua_State* L = stack->getLuaState();
    lua_pushnumber(L, done);
    lua_pushnumber(L, total);
    stack->executeFunctionByHandler(m_completeHandler, 3);
}

void ZipPackUpdater::logProgress(double percent, const std::string&) {
    engine::log("donw progress:%.2f%%", percent);
}

void ZipPackUpdater::onPackProgress(unsigned attempt, double percent, const std::string& path, double done,
                                    double total) {
    m_status.update(attempt, [&](PackStatus::Report& r) {
        logProgress(percent, path);
        r.filePath = path;
        r.done = done;
        r.total = total;
        r.state = kProgress;
    });
}

void ZipPackUpdater::onPackError(unsigned attempt, int code, const std::string&) {
    m_status.update(attempt, [&](PackStatus::Report& r) {
        engine::log("updateError error");
        r.state = code == CurlDown::zipMd5Error ? kZipMd5Error : code == CurlDown::netError ? kNetError : kError;
        engine::log("2");
    });
}

void ZipPackUpdater::onPackSuccess(unsigned attempt, const std::string& path, const std::string& folder) {
    // A replaced attempt makes update return false, and its pack is not unpacked. The state is
    // left alone here, so the handler keeps getting "progress" during unpacking if that was the
    // last state.
    if (m_status.update(attempt, [&](PackStatus::Report& r) { r.filePath = path; })) packArrived(attempt, path, folder);
}

void ZipPackUpdater::packArrived(unsigned attempt, const std::string& path, const std::string& folder) {
    // The attempt number is passed again because a new startDownZip may have replaced this attempt
    // during the unpacking. On failure unpackPack has already set the state.
    if (unpackPack(attempt, path, folder))
        m_status.update(attempt, [](PackStatus::Report& r) { r.state = kSuccess; });
}

bool ZipPackUpdater::unpackPack(unsigned attempt, const std::string& path, const std::string& folder) {
    if (PackUnpack::unpackOrEmpty(path, folder)) return true;
    engine::log("zip uncompress error is reload zip");
    m_status.update(attempt, [](PackStatus::Report& r) { r.state = kZipMd5Error; });
    return false;
}

void ZipPackUpdater::stopDownloads() { m_download.stopAndWait(); }
