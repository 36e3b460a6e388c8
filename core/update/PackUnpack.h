#pragma once
// The synchronous unpacking of an update pack on a download thread (the
// updaters' VornDownloader::uncompress): the same unpacker (ZipUnpacker,
// entries confined to the folder, whole files only) and the same log of
// each entry's full path, called without the VornDownloader singleton so
// that a download thread never reaches for a managed service the registry
// may be tearing down. Any thread.
#include <string>

class PackUnpack {
public:
    static bool unpack(const std::string& zipPath, const std::string& folder);

private:
    PackUnpack() = delete;
};
