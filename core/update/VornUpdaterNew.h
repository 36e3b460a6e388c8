#pragma once
// VornUpdaterNew: the zip-pack updater whose packs go to the per-version
// upgrade folder, writable + "upgrade/" + the package's version name + "/"
// (first in the search paths). Downloads with a CurlDown on a thread of its
// own, checks the salted-length digest, unpacks on that thread before it
// reports "success", and can cancel the running download (see
// ZipPackUpdater). A managed singleton.
#include "core/base/Singleton.h"
#include "core/update/ZipPackUpdater.h"

class VornUpdaterNew : public ZipPackUpdater, public Base::Singleton<VornUpdaterNew> {
public:
    static VornUpdaterNew* getInstance() { return Base::Singleton<VornUpdaterNew>::getInstance(); }

    void initPath();
    // Stops the running download; it reports nothing more (no state change).
    void cancelDown();

    void onEngineExit() override { stopDownloads(); }
    void unInit() override { stopDownloads(); }

protected:
    void logProgress(double percent, const std::string& path) override;

private:
    friend class Base::Singleton<VornUpdaterNew>;
    VornUpdaterNew() : ZipPackUpdater("VornUpdaterNew") {}
    ~VornUpdaterNew() override { stopDownloads(); }
};
