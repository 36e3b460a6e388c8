#pragma once
// Archive and device tools for scripts: zlib one-shot compression of the
// scripts' own data, whole-file reads through the file utilities, the end of
// the game, and device questions this platform answers with empty texts.
// Created by the first sharedInstance() and kept for the life of the process.
// Main thread (scripts).
//
// The zlib calls take the script's data with its real size (dataSize) and
// the length and output capacity the script asked for, after the bindings'
// integer conversion:
// * a length below 0 or beyond dataSize fails (nil for the script), logged;
// * a capacity below 0 fails; 0 means kDefaultCapacity (1048575 bytes);
// * the output buffer of that capacity is allocated per call; when that
//   fails the call fails, logged;
// * output that does not fit the capacity is zlib's buffer error: logged as
//   "c++ net zip error [-5]", and the call fails.
// On success *out holds the exact output bytes (zero bytes included).
#include <cstddef>
#include <cstdint>
#include <string>

class CCTools {
public:
    static const unsigned long kDefaultCapacity = 1048575;

    static CCTools* sharedInstance();

    bool zip_uncompress(const char* data, size_t dataSize, int64_t length, int64_t capacity, std::string* out);
    // zlib's default level.
    bool zip_compress(const char* data, size_t dataSize, int64_t length, int64_t capacity, std::string* out);
    // level 0..9, or -1 for the default; anything else is zlib's stream
    // error (logged, fails).
    bool zip_compress2(const char* data, size_t dataSize, int64_t length, int level, int64_t capacity,
                       std::string* out);

    // The whole file (relative paths through the search paths) with its
    // exact length. Only read modes are used: "r", "rb" and "rt" are taken
    // as they are, a missing mode reads as "rb", and any other mode (say
    // "w", which would truncate the file) is logged and read as "rb". False
    // for no path or an unreadable file.
    bool getFileData(const char* path, const char* mode, std::string* out);

    // Ends the director; its purge then runs the exit sequence.
    void gameExit();
    // Logs the five object counters (always 0 on this platform).
    void getObjCount();

    // Platform answers: "" is "unknown" to scripts; the embedded web view
    // does not exist here.
    const char* paste() const { return ""; }
    void openEmbedUrl(const char* url, float x, float y, float width, float height) {}
    void closeEmbledUrl() {}
    const char* getDeviceName() const { return ""; }
    const char* getDeviceVersion() const { return ""; }
    const char* getCUPType() const { return ""; }

    CCTools(const CCTools&) = delete;
    CCTools& operator=(const CCTools&) = delete;

private:
    CCTools() = default;

    int m_spriteCount = 0;
    int m_nodeCount = 0;
    int m_sizeCount = 0;
    int m_pointCount = 0;
    int m_labelCount = 0;
};
