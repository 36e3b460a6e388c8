#pragma once
// VornDownloader: the updaters' zip unpacker as a managed singleton. Its
// uncompress is the download queue's (ZipUnpacker), logging each entry's
// full path; it sets up the same temp folder as FileDownloadUtil when it is
// created. uncompress may run on any thread (the updaters call it on their
// download threads); getInstance must first be called on the main thread.
#include <string>

#include "core/base/Singleton.h"
#include "engine/base/CCObject.h"

class VornDownloader : public engine::CCObject, public Base::Singleton<VornDownloader> {
public:
    static VornDownloader* getInstance() { return Base::Singleton<VornDownloader>::getInstance(); }

    // True when the archive was unpacked completely into folder.
    bool uncompress(const char* zipPath, const char* folder);
    const std::string& getTempFolder() const { return m_tempFolder; }

    void init() override;

private:
    friend class Base::Singleton<VornDownloader>;
    VornDownloader() = default;
    ~VornDownloader() override = default;

    std::string m_tempFolder;
};
