#pragma once
// Builds zip archives for the download and unpack tests with minizip's
// writer: files (stored or deflated), folder entries, and Unix symbolic-link
// entries (made by Unix, mode S_IFLNK, the link target as content).
#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace vorn_test {

struct ZipItem {
    std::string name;
    std::string data;
    bool symlink = false;
};

// False when minizip refused something.
inline bool buildZip(const std::string& path, const std::vector<ZipItem>& items, bool deflate = true) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    bool ok = true;
    for (const ZipItem& item : items) {
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info);
        unsigned long madeBy = 0;
        if (item.symlink) {
            madeBy = (3u << 8) | 20u;  // Unix
            info.external_fa = static_cast<unsigned long>(S_IFLNK | 0777) << 16;
        }
        int method = deflate && !item.symlink ? Z_DEFLATED : 0;
        ok = ok && zipOpenNewFileInZip4_64(zf, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                           method ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                           Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0) == ZIP_OK;
        if (ok && !item.data.empty())
            ok = zipWriteInFileInZip(zf, item.data.data(), static_cast<unsigned>(item.data.size())) == ZIP_OK;
        if (ok) ok = zipCloseFileInZip(zf) == ZIP_OK;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

}  // namespace vorn_test
