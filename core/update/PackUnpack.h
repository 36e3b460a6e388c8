#pragma once
// The synchronous unpacking of an update pack on a download thread (the
// updaters' VornDownloader::uncompress): the same unpacker (ZipUnpacker,
// entries confined to the folder, whole files only) and the same log of
// each entry's full path, called without the VornDownloader singleton so
// that a download thread never reaches for a managed service the registry
// may be tearing down. Any thread.
#include <string>

//
// A downloaded pack that cannot be unpacked is emptied (emptyPack), as a pack
// whose digest does not match is: its length would pass the salted-length
// digest again and a resumed download would find nothing to fetch, so the
// update would fail the same way for ever; empty, the next attempt
// downloads it whole.
class PackUnpack {
public:
    static bool unpack(const std::string& zipPath, const std::string& folder);
    // unpack(); on failure the pack is emptied (logged).
    static bool unpackOrEmpty(const std::string& zipPath, const std::string& folder);
    // Truncates the pack to zero bytes; false when it cannot be opened.
    static bool emptyPack(const std::string& zipPath);

private:
    PackUnpack() = delete;
};
