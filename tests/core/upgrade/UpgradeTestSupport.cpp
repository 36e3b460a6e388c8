/*
 * Builds zip packs as byte strings for the upgrade tests, derives their digests, looks up finished
 * transfers in the nginx log and drives the director's frames. A pack passes from a list of
 * entries through makePack, which adds padding, to makeZip, which writes the archive with minizip
 * and returns its bytes; a test then serves those bytes and can publish packDigest of them.
 * Waiting tests use stepUntil, which alternates frames with short sleeps so that worker threads
 * advance too.
 */
#include "tests/core/upgrade/UpgradeTestSupport.h"

#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/update/CurlDown.h"
#include "core/util/MD5Util.h"
#include "engine/director/CCDirector.h"
#include "tests/support/TestSupport.h"

namespace upgrade_test {

std::string makeZip(const std::vector<ZipEntry>& entries) {
    vorn_test::TempDir dir;
    std::string path = dir.path() + "/pack.zip";
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) return "";
    for (const ZipEntry& e : entries) {
        zip_fileinfo info = {};
        // The upper 16 bits hold the Unix mode; octal 0120777 is the symbolic-link type with full
        // permissions.
        if (e.symlink) info.external_fa = (0120777u << 16);
        // version made by: Unix (3) so that the mode in external_fa counts.
        zipOpenNewFileInZip4_64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                0, 3 << 8, 0, 0);
        if (!e.data.empty()) zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size()));
        zipCloseFileInZip(zf);
    }
    // zipClose writes the central directory, so reading the file any earlier would give an archive
    // without its index.
    zipClose(zf, nullptr);
    return vorn_test::readFile(path);
}

const char* const kEventRecorder =
    "events = {}\n"
    "function rec(...)\n"
    "  local t = {}\n"
    "  for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end\n"
    "  events[#events + 1] = table.concat(t, ' ')\n"
    "end\n"
    "function joined() return table.concat(events, '|') end\n";

std::string makePack(std::vector<ZipEntry> entries, int padBytes, const std::string& padName) {
    std::string pad;
    // The seed depends on the entry count alone, so the same call gives the same padding in each
    // run.
    uint32_t x = static_cast<uint32_t>(entries.size()) * 2654435761u + 99u;
    for (int i = 0; i < padBytes; ++i) {
        x = x * 1103515245u + 12345u;
        pad += static_cast<char>(x >> 24);
    }
    entries.push_back({padName, pad, false});
    return makeZip(entries);
}

std::string packDigest(const std::string& data) {
    // Just the length goes in: two packs of equal size share one digest, whatever their bytes are.
    return CurlDown::saltedLengthDigest(static_cast<int64_t>(data.size()));
}

int64_t sentBytes(const vorn_test::NginxServer& nginx, const std::string& uri) {
    const std::string log = nginx.accessLog();
    const std::string key = "GET " + uri + " 200 ";
    size_t at = log.find(key);
    if (at == std::string::npos) return -1;
    return std::strtoll(log.c_str() + at + key.size(), nullptr, 10);
}

std::string entryText(int i) { return "entry " + std::to_string(i) + " of the pack\n"; }

std::vector<ZipEntry> numberedEntries(int n) {
    std::vector<ZipEntry> entries;
    char name[32];
    for (int i = 0; i < n; ++i) {
        snprintf(name, sizeof name, "d/f%03d.txt", i);
        entries.push_back({name, entryText(i), false});
    }
    return entries;
}

std::string md5Hex(const std::string& data) {
    char out[33];
    return MD5_sign_r(data.data(), data.size(), out);
}

bool stepUntil(const std::function<bool()>& cond, int timeoutMs) {
    engine::CCDirector* d = engine::CCDirector::sharedDirector();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        // The condition is tested before the deadline, so one that turns true in the last frame
        // still counts, and one that already holds costs no frame.
        if (std::chrono::steady_clock::now() > deadline) return false;
        d->stepFrame(static_cast<float>(d->getAnimationInterval()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void stepFrames(int n) {
    engine::CCDirector* d = engine::CCDirector::sharedDirector();
    for (int i = 0; i < n; ++i) d->stepFrame(static_cast<float>(d->getAnimationInterval()));
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace upgrade_test
