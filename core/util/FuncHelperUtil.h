#pragma once
// Stateless helpers that scripts and native code share: clocks, MD5 digests
// of files, blend functions of drawable nodes, the process-wide encrypt-config
// texts and one-level folder creation. Class operations only.
//
// Threads: the clocks, createDirectory, MD5File and the MD5 routines
// (core/util/MD5Util.h) may run on any thread. The encrypt config is meant
// for the main thread; its map has one lock anyway (s_configMutex), so a
// reader on another thread is safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "core/util/MD5Util.h"
#include "engine/base/ccTypes.h"

struct lua_State;

class FuncHelperUtil {
public:
    // ---- clocks, all unsigned 32-bit: they wrap, and scripts take
    // differences modulo 2^32.
    // Milliseconds since 1970 from the system time: seconds * 1000 +
    // microseconds / 1000, computed in 32 bits.
    static uint32_t getTickCount();
    // The same count from the engine's clock (engine::Clock::nowMillis()
    // truncated to 32 bits, so it follows a test's pinned clock).
    static uint32_t getCurrentMillSecond();
    // Whole seconds since 1970.
    static uint32_t getCurrentTime();
    // getTickCount's arithmetic for a given time.
    static uint32_t tickCountAt(uint64_t seconds, uint64_t microseconds) {
        return static_cast<uint32_t>(seconds) * 1000u + static_cast<uint32_t>(microseconds / 1000u);
    }

    // ---- digests
    // Raw 16-byte MD5 of a file found through the file utilities' full-path
    // lookup, read in 64 KiB chunks. False when the path is null or empty,
    // no such file exists, or it cannot be read to its end.
    static bool MD5File(const char* path, unsigned char out[16]);
    // The script form: empties the Lua stack, then pushes the digest (16 raw
    // bytes, or 32 lowercase hexadecimal digits) and returns 1; returns 0 and
    // pushes nothing when MD5File fails.
    static int MD5FileLua(lua_State* L, const char* path, bool raw);

    // ---- blend functions
    // Sets node's blend function to (source, destination); a null node does
    // nothing. Scripts reach one form per drawable node kind: sprite, colour
    // layer, draw node, motion streak, particle batch node, particle system,
    // armature bone, armature. Each kind joins the bindings
    // (core/script/pkg_FuncHelperUtil.pkg) as its node class lands in the
    // engine; this one template serves them all, since each of them has
    // setBlendFunc(const ccBlendFunc&). Bound now: colour layer (and the
    // gradient layer through it), draw node, motion streak.
    template <class Node>
    static void setBlendFunc(Node* node, unsigned int source, unsigned int destination) {
        if (!node) return;
        engine::ccBlendFunc blend;
        blend.src = source;
        blend.dst = destination;
        node->setBlendFunc(blend);
    }

    // ---- encrypt config (slots: UserDefault_Type)
    // With a text the slot's entry becomes it; with null the entry is
    // removed. The file utilities' copy of slots 0..3 follows (emptied for
    // null); other slots only change the map. Values are never logged.
    static void setEncryptConfig(int slot, const char* text);
    // The slot's text, "" when it is not set.
    static std::string getEncryptConfig(int slot);
    // Empties the map and the file utilities' copies, as at program start.
    static void clearEncryptConfig();

    // ---- folders
    // Creates the one folder that the path names or lies in: the path up to
    // and including its last "/" or "\" (a path with neither is used whole),
    // so "a/b/c.txt" and "a/b/" give "a/b/", "a/b" gives "a/". The folder
    // gets mode 0777 under the process's file-creation mask (which is left
    // alone). True when it was created or already is a folder; missing
    // parents are not created (false).
    static bool createDirectory(const char* path);
    static bool createDirectory(const std::string& path) { return createDirectory(path.c_str()); }

private:
    FuncHelperUtil() = delete;
    static std::mutex s_configMutex;  // guards s_gameConfig
    static std::map<int, std::string> s_gameConfig;
};
