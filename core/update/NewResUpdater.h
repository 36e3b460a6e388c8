#pragma once
// NewResUpdater: the zip-pack updater that unpacks incrementally on the main
// thread (ZipProgress, 100 entries per frame) with a progress handler.
//
// Downloads with a CurlDown on a thread of its own (salted-length digest),
// into writable + "localRes/" (initPath) or the per-version upgrade folder
// (initPathUpgrade). When the pack has arrived the download thread sets
// "zipCompressStart" and hands the rest to the main thread through the
// main-thread task queue (started here, so the hand-over is never dropped;
// a refused hand-over gives "zipCompressError"). There, "zipCompressStart"
// is reported once, the per-frame report stops and zipUncompress unpacks
// the pack: the zip progress handler gets (entries unpacked, entries), the
// complete handler then "success" or "zipError" ("zipCompressError" when the
// archive cannot be opened); the downloaded pack is then emptied, as with the
// other updaters (an archive a script hands to zipUncompress is left alone).
// See ZipPackUpdater for the other states.
// A managed singleton.
#include <string>
#include <vector>

#include "core/base/Singleton.h"
#include "core/update/ZipPackUpdater.h"

class ZipProgress;

class NewResUpdater : public ZipPackUpdater, public Base::Singleton<NewResUpdater> {
public:
    static const char* const kZipCompressStart;
    static const char* const kZipError;
    static const char* const kZipCompressError;

    static NewResUpdater* getInstance() { return Base::Singleton<NewResUpdater>::getInstance(); }

    void setZipProgressFun(int handler);
    void initPath();
    void initPathUpgrade();
    // Starts the incremental unpacking of a pack into the local folder.
    void zipUncompress(const char* path);
    // ZipProgress's callback: type 0 progress, 1 finished, 2 failed.
    void zipCallBack(int num, int maxnum, int type);

    int getZipProgressHandler() const { return m_zipProgressHandler; }
    size_t runningUnpackings() const { return m_unpackings.size(); }

    void onEngineExit() override;
    void unInit() override;

protected:
    void packArrived(unsigned attempt, const std::string& path, const std::string& folder) override;

private:
    friend class Base::Singleton<NewResUpdater>;
    NewResUpdater() : ZipPackUpdater("NewResUpdater") {}
    ~NewResUpdater() override;

    // The main-thread half of packArrived.
    void startUnpacking(unsigned attempt);
    void emptyUnpackingPack(const std::string& path);
    void forgetFinishedUnpackings();
    void cancelUnpackings();

    int m_zipProgressHandler = 0;
    std::vector<ZipProgress*> m_unpackings;  // retained; main thread
    // The downloaded pack being unpacked, emptied when that fails; main thread.
    std::string m_unpackingPack;
};
