#pragma once
// VornResUpdater: the zip-pack updater whose packs go to writable +
// "localRes/" (after the packaged files in the search paths). It downloads
// with a CurlDown on a thread of its own, checks the salted-length digest
// and unpacks the pack on that thread before it reports "success" (see
// ZipPackUpdater for the states and threads). A managed singleton.
#include "core/base/Singleton.h"
#include "core/update/ZipPackUpdater.h"

class VornResUpdater : public ZipPackUpdater, public Base::Singleton<VornResUpdater> {
public:
    static VornResUpdater* getInstance() { return Base::Singleton<VornResUpdater>::getInstance(); }

    // Local folder = writable + "localRes/", created and appended to the
    // search paths. Must come before startDownZip.
    void initPath();

    void onEngineExit() override { stopDownloads(); }
    void unInit() override { stopDownloads(); }

private:
    friend class Base::Singleton<VornResUpdater>;
    VornResUpdater() : ZipPackUpdater("VornResUpdater") {}
    ~VornResUpdater() override { stopDownloads(); }
};
