#pragma once
// VornUpdaterNew2: the zip-pack updater that downloads through the download
// queue (FileDownloadUtil) instead of a CurlDown of its own. Its local
// folder is the per-version upgrade folder (as VornUpdaterNew's).
//
// Differences from the other variants (ZipPackUpdater):
// - progress comes from polling the queue's readings while the state is
//   "startDown" or "progress"; the per-frame report runs only then;
// - startDownZip keeps the last reported state, so a repeated "startDown"
//   is not reported again;
// - the completion callback (main thread) reports at once: a failed
//   download gives "error"; a downloaded pack is checked against the
//   salted-length digest when one was given ("zipMd5Error" on a mismatch),
//   then unpacked from where the queue put it (the URL's file name in the
//   local folder) and reported as "success", or "zipMd5Error" when it could
//   not be unpacked;
// - cancelDown does nothing.
// A managed singleton; everything runs on the main thread.
#include <string>

#include "core/base/Singleton.h"
#include "core/update/ZipPackUpdater.h"

class FileDownloadUtil;

class VornUpdaterNew2 : public ZipPackUpdater, public Base::Singleton<VornUpdaterNew2> {
public:
    static VornUpdaterNew2* getInstance() { return Base::Singleton<VornUpdaterNew2>::getInstance(); }

    void initPath();
    void cancelDown() {}
    void updateUI(float dt) override;

    // The download queue's completion callback.
    void onDownloaded(int code, const std::string& url, const std::string& destination);

    void init() override;

protected:
    void beginAttempt() override;
    bool resetsLastReported() const override { return false; }

private:
    friend class Base::Singleton<VornUpdaterNew2>;
    VornUpdaterNew2() : ZipPackUpdater("VornUpdaterNew2") {}
    ~VornUpdaterNew2() override = default;

    FileDownloadUtil* m_queue = nullptr;
};
