/*
 * Collects helpers for time values, MD5 digests of files, encryption settings and folder creation.
 * The settings live in two places: a map guarded by s_configMutex, which getEncryptConfig() reads,
 * and the file utilities, which receive each change after the lock has been released.
 */
#include "core/util/FuncHelperUtil.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <new>

#include <lua.hpp>

#include "engine/base/CCClock.h"
#include "engine/platform/CCFileUtils.h"

std::mutex FuncHelperUtil::s_configMutex;
std::map<int, std::string> FuncHelperUtil::s_gameConfig;

namespace {
// Update packs are tens of MB: hash them in pieces, never whole in memory.
const size_t kDigestChunk = 64 * 1024;
}  // namespace

// Based on the wall clock, so the value can jump when the system time is set.
uint32_t FuncHelperUtil::getTickCount() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return tickCountAt(static_cast<uint64_t>(tv.tv_sec), static_cast<uint64_t>(tv.tv_usec));
}

// Keeps the low 32 bits, which wrap after about 49.7 days. Unsigned differences stay right across
// one wrap: from 4294967290 to 5 is 11.
uint32_t FuncHelperUtil::getCurrentMillSecond() { return static_cast<uint32_t>(engine::Clock::nowMillis()); }

uint32_t FuncHelperUtil::getCurrentTime() { return static_cast<uint32_t>(time(nullptr)); }

// Writes out only after the whole file has been read, so a failed call leaves the caller's buffer
// as it was.
bool FuncHelperUtil::MD5File(const char* path, unsigned char out[16]) {
    if (!path || !*path || !out) return false;
    engine::CCFileUtils* fu = engine::CCFileUtils::sharedFileUtils();
    std::string full = fu->fullPathForFilename(path);
    if (!fu->isFileExist(full)) return false;

    int fd = open(full.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kDigestChunk]);
    if (!chunk) {
        close(fd);
        return false;
    }
    engine::MD5Context ctx;
    MD5_init(&ctx);
    bool ok = true;
    for (;;) {
        // A file of 150000 bytes may arrive as 65536, 65536 and 18928 bytes, then 0 for the end;
        // shorter reads give the same digest. An interrupted read falls through all branches and
        // is tried again.
        ssize_t n = read(fd, chunk.get(), kDigestChunk);
        if (n > 0) {
            MD5_update(&ctx, chunk.get(), static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;  // an unreadable file must not hash as what was read so far
            break;
        }
    }
    close(fd);
    unsigned char digest[16];
    MD5_fini(digest, &ctx);
    if (!ok) return false;
    for (int i = 0; i < 16; ++i) out[i] = digest[i];
    return true;
}

int FuncHelperUtil::MD5FileLua(lua_State* L, const char* path, bool raw) {
    unsigned char digest[16];
    bool ok = MD5File(path, digest);
    // Clears the stack only after hashing, because path may point into a Lua string that the stack
    // keeps alive.
    lua_settop(L, 0);
    if (!ok) return 0;
    if (raw) {
        lua_pushlstring(L, reinterpret_cast<const char*>(digest), 16);
    } else {
        // 16 bytes give 32 hex digits. Lua copies them, so the array can be freed right after.
        char* hex = Func_bin2hex(digest, 16);
        lua_pushlstring(L, hex, 32);
        delete[] hex;
    }
    return 1;
}

void FuncHelperUtil::setEncryptConfig(int slot, const char* text) {
    {
        std::lock_guard<std::mutex> lock(s_configMutex);
        // Null removes the slot while "" stores an empty text; getEncryptConfig() returns "" for
        // both.
        if (text)
            s_gameConfig[slot] = text;
        else
            s_gameConfig.erase(slot);
    }
    // The file utilities ignore slots outside 0..3 themselves.
    engine::CCFileUtils::sharedFileUtils()->setEncryptSetting(slot, text ? text : "");
}

std::string FuncHelperUtil::getEncryptConfig(int slot) {
    std::lock_guard<std::mutex> lock(s_configMutex);
    // find() rather than operator[], so that asking for an unset slot does not add it.
    auto it = s_gameConfig.find(slot);
    return it == s_gameConfig.end() ? std::string() : it->second;
}

void FuncHelperUtil::clearEncryptConfig() {
    {
        std::lock_guard<std::mutex> lock(s_configMutex);
        s_gameConfig.clear();
    }
    engine::CCFileUtils* fu = engine::CCFileUtils::sharedFileUtils();
    for (int slot = 0; slot < 4; ++slot) fu->setEncryptSetting(slot, "");
}

bool FuncHelperUtil::createDirectory(const char* path) {
    if (!path) return false;
    std::string dir(path);
    size_t cut = dir.find_last_of("/\\");
    // Drops what follows the last separator: "a/b/x.zip" gives "a/b/", and "a/b" gives only "a/".
    // A path without a separator is taken whole as the folder name.
    if (cut != std::string::npos) dir.erase(cut + 1);
    if (dir.empty()) return false;
    // The process's mask applies: these folders hold downloaded code and
    // packs, which no other user may write.
    if (mkdir(dir.c_str(), 0777) == 0) return true;
    // Only one level is made, so a missing parent fails here. EEXIST is also reported for a plain
    // file, which is why stat() decides.
    if (errno != EEXIST) return false;
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
