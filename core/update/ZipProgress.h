#pragma once
// ZipProgress: unpacks a zip pack a slice per frame on the main thread and
// tells its target how far it got, so a large pack never stalls a frame.
//
// uncompress() opens the archive (false, and the object is left alone, when
// it cannot be opened or its directory read), calls back (0, count, 0) and
// schedules the per-frame update. Each frame unpacks up to 100 entries
// (ZipUnpacker: entries confined to the folder, missing folders created,
// whole files only) and calls back (done, count, 0); after the last entry it
// calls back (count, count, 1), after a failed entry (done, count, 2). The
// object holds a reference to itself from a successful uncompress() until
// it has finished or was cancelled.
//
// Each instance has its own archive handle and buffer, so two unpackings
// may run at the same time. Main thread only.
#include <string>

#include "core/update/ZipUnpacker.h"
#include "engine/base/CCObject.h"

class NewResUpdater;

class ZipProgress : public engine::CCObject {
public:
    static const int kEntriesPerFrame = 100;
    enum CallbackType { kProgressing = 0, kFinished = 1, kFailed = 2 };
    typedef void (NewResUpdater::*Callback)(int num, int maxnum, int type);

    ZipProgress() = default;

    bool uncompress(const std::string& zipPath, const std::string& folder, NewResUpdater* target,
                    Callback callback);
    // Stops a running unpacking without a further callback (exit).
    void cancel();
    bool isRunning() const { return m_running; }

    void update(float dt) override;

private:
    ~ZipProgress() override;
    void finish();

    NewResUpdater* m_target = nullptr;  // a singleton: outlives the unpacking
    Callback m_callback = nullptr;
    std::string m_folder;
    ZipUnpacker m_unpacker;
    bool m_running = false;
};
