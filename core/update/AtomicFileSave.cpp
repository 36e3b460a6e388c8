/*
 * Writes a complete temporary file next to the target and then renames it into place. save carries
 * the outcome of its steps in one flag, so a failure after the open ends in the same removal of
 * the temporary file; saveXml only prints the document and passes the text on.
 */
#include "core/update/AtomicFileSave.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <tinyxml2.h>

const char* const AtomicFileSave::kTempSuffix = ".tmp";

namespace {

// A write may take only part of the data, so the loop goes on from done. An interrupted call is
// retried; a result of 0 counts as failure, as it could repeat forever.
bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// Makes the rename itself durable.
void syncFolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // "/a" gives "/", "a/b" gives "a" and a bare "b" gives ".".
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool AtomicFileSave::save(const std::string& path, const std::string& data, bool sync) {
    if (path.empty()) return false;
    std::string tmp = path + kTempSuffix;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data);
    if (ok && sync && ::fsync(fd) != 0) ok = false;
    // Runs even after a failed write, so the descriptor does not leak.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (sync) syncFolderOf(path);
    return true;
}

bool AtomicFileSave::saveXml(const tinyxml2::XMLDocument& doc, const std::string& path, bool sync) {
    tinyxml2::XMLPrinter printer;  // not compact: SaveFile's default
    doc.Print(&printer);
    // CStrSize counts the terminating zero.
    int size = printer.CStrSize();
    std::string text(printer.CStr(), size > 0 ? static_cast<size_t>(size - 1) : 0);
    return save(path, text, sync);
}
