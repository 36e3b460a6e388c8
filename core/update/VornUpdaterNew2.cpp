/*
 * Hands the pack to the download queue, polls the queue's byte counts, and checks and unpacks the
 * pack in the completion callback. init must run before startDownZip or updateUI, because both
 * reach m_queue. The callback's results go out through reportNow, since updateUI here sends
 * nothing outside "startDown" and "progress".
 */
#include "core/update/VornUpdaterNew2.h"

#include <sys/stat.h>

#include <cinttypes>
#include <strings.h>

#include "core/update/CurlDown.h"
#include "core/update/FileDownloadUtil.h"
#include "core/update/UpdateFolders.h"
#include "core/update/UpdateNames.h"
#include "engine/base/CCLog.h"

void VornUpdaterNew2::init() { m_queue = FileDownloadUtil::getInstance(); }

void VornUpdaterNew2::initPath() { m_localFolder = UpdateFolders::useVersionFolder(); }

void VornUpdaterNew2::beginAttempt() {
    m_queue->addDownloadTask(m_url.c_str(), m_localFolder.c_str(), m_digest.c_str(), this,
                             &VornUpdaterNew2::onDownloaded, false);
}

void VornUpdaterNew2::updateUI(float dt) {
    bool downloading = false;
    m_status.update(0, [&](PackStatus::Report& r) {
        downloading = r.state == kStartDown || r.state == kProgress;
        int64_t current = m_queue->getCurFileSize();
        // Until the queue has bytes to show, the state stays "startDown", which the base report
        // sends once rather than on every frame.
        if (!downloading || current <= 0) return;
        int64_t total = m_queue->getCurFileTotalSize();
        r.state = kProgress;
        r.done = static_cast<double>(current);
        r.total = static_cast<double>(total);
        engine::log("donw progress:%" PRId64 " / %" PRId64, current, total);
    });
    // Called after the update has returned, so a handler that calls startDownZip does not enter
    // m_status while its lock is held.
    if (downloading) ZipPackUpdater::updateUI(dt);
}

void VornUpdaterNew2::onDownloaded(int code, const std::string& url, const std::string& destination) {
    if (code != 0) {
        reportNow(kError);
        return;
    }
    // The queue names the file after the URL, whatever the pack name says.
    std::string pack = UpdateNames::placedFilePath(url, destination);
    m_status.update(0, [&](PackStatus::Report& r) { r.filePath = pack; });
    if (!m_digest.empty()) {
        struct stat st;
        // -1 marks a pack that cannot be found, so it fails the check while an empty file still
        // counts as length 0.
        int64_t length = stat(pack.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
        if (length < 0 || strcasecmp(CurlDown::saltedLengthDigest(length).c_str(), m_digest.c_str()) != 0) {
            engine::log("md5 error >>> %s", m_digest.c_str());
            reportNow(kZipMd5Error);
            return;
        }
    }
    reportNow(unpackPack(0, pack, m_localFolder) ? kSuccess : kZipMd5Error);
}
