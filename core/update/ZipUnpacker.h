#pragma once
// ZipUnpacker: the one zip unpacker of the update subsystem (the download
// queue's uncompress, VornDownloader::uncompress and the pack updaters'
// incremental unpacking).
//
// Safety: an archive is content from outside. Every entry is checked before
// anything is written for it; the archive fails (and nothing more is
// written) at the first entry whose name is empty, longer than 511 bytes,
// holds a zero byte or a backslash, starts with "/" or a drive letter
// ("C:"), or has a ".." component, and at any entry recorded as a symbolic
// link. Missing folders inside the destination are created (every level,
// mkdir 0777 under the process's own file-creation mask, which is never
// changed), so archives without folder entries unpack.
//
// Whole files only: each file entry is written to a temporary file of its
// own in the target's folder, created exclusively (O_EXCL) under a random
// name (".vu-" and ten random letters or digits), so it can collide neither
// with an entry nor with an installed file. Every write, the close, the
// entry's CRC and its size are checked. Entries are installed in batches
// (up to kBatchEntries entries or kBatchBytes bytes, and at the end of every
// step): when the batch replaces installed files, its temporary files are
// first made durable at once (one syncfs of the destination's file system;
// an fsync of each when that fails), then all are renamed over their targets
// in archive order. A kill at any moment leaves every target either old or
// new and whole; a power loss cannot replace an installed file by one
// without its data. (Renaming each file over an installed one without that
// makes ext4 flush every file on its own, one at a time: the slow way.) An entry whose target is the name of a
// temporary file still waiting in the batch installs the batch first. On a
// failure the entries before the failing one are installed (they stay), the
// temporary files of the failing entry are removed, and nothing after it is
// written.
//
// Incremental use (e.g. 100 entries per frame with progress):
//   ZipUnpacker unpacker;
//   if (!unpacker.open(zip, folder)) ...fail...
//   while (unpacker.step(100) == ZipUnpacker::InProgress)
//       report(unpacker.entriesDone(), unpacker.entryCount());
//   // Done or Failed
// One-shot: ZipUnpacker::unpackAll(zip, folder).
//
// The destination folder is created when missing; entry paths are the
// folder joined with the entry name (a "/" is added when the folder has no
// trailing separator). One unpacker is used by one thread at a time;
// different unpackers are independent.
#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

class ZipUnpacker {
public:
    enum Status { InProgress, Done, Failed };

    static const unsigned kBatchEntries = 1000;
    static const uint64_t kBatchBytes = 32ull * 1024 * 1024;

    ZipUnpacker() = default;
    ~ZipUnpacker();

    // Opens the archive and reads its entry count; false (and closed) when it
    // cannot be opened, its directory cannot be read, or the folder cannot be
    // created.
    bool open(const std::string& zipPath, const std::string& folder);
    // Unpacks up to maxEntries further entries (maxEntries <= 0: all).
    // Failed closes the archive; so does Done.
    Status step(int maxEntries);
    Status status() const { return m_status; }
    uint64_t entriesDone() const { return m_done; }
    uint64_t entryCount() const { return m_count; }
    // Why it failed (for logs), "" otherwise.
    const std::string& error() const { return m_error; }
    // The same as a kind, with the entry name or full path it concerns
    // (see each kind) and, for a read error, minizip's code.
    enum Failure {
        kNoFailure,
        kOpenArchive,      // the archive or its directory (name: the archive)
        kReadInfo,         // an entry's information or name
        kUnsafeEntry,      // an entry that would leave the folder, or a link (name: the entry)
        kCreateFolder,     // a folder (name: its full path)
        kOpenEntry,        // name: the entry
        kOpenDestination,  // name: the full path
        kReadEntry,        // damaged data, a CRC or size mismatch (name: the entry; code: minizip's)
        kWriteFailed,      // a write, the close or the rename (name: the entry)
        kNextEntry         // moving to the next entry
    };
    Failure failure() const { return m_failure; }
    const std::string& failedName() const { return m_failedName; }
    int failedCode() const { return m_failedCode; }
    void close();

    // Called with the full path of each entry before it is unpacked.
    typedef void (*EntryLogFn)(const std::string& fullPath);
    void setEntryLog(EntryLogFn fn) { m_log = fn; }

    static bool unpackAll(const std::string& zipPath, const std::string& folder, EntryLogFn log = nullptr);
    // The name check above (without the symbolic-link test).
    static bool isSafeEntryName(const std::string& name);
    // Creates a folder and its missing parents (mkdir 0777 under the
    // process's mask, left as it is); true when it is a folder afterwards.
    static bool createFolders(const std::string& folder);

    ZipUnpacker(const ZipUnpacker&) = delete;
    ZipUnpacker& operator=(const ZipUnpacker&) = delete;

private:
    struct Pending {
        std::string temp, full, entry;
        uint64_t index;  // the entry's position in the archive
        bool replaces;   // an installed file is at `full`
    };

    bool unpackCurrent();
    bool fail(Failure kind, const std::string& name, const std::string& why, int code = 0);
    // Installs the batch, then fails with the entry's failure.
    bool failEntry(Failure kind, const std::string& name, const std::string& why, int code = 0);
    // Makes the batch durable and renames it into place; false (failed) when
    // a rename fails.
    bool commit();
    void discardPending();
    int createTemp(const std::string& folder, std::string* path);

    void* m_zip = nullptr;  // minizip's unzFile
    std::string m_folder;   // ends with "/"
    std::string m_lastFolder;  // the folder of the last file entry, known to exist
    uint64_t m_count = 0;
    uint64_t m_done = 0;
    Status m_status = Failed;
    std::string m_error;
    Failure m_failure = kNoFailure;
    std::string m_failedName;
    int m_failedCode = 0;
    EntryLogFn m_log = nullptr;
    std::vector<Pending> m_pending;             // written, not yet renamed
    std::unordered_set<std::string> m_pendingTemps;  // their temporary paths
    uint64_t m_pendingBytes = 0;
    std::mt19937_64 m_random;
};
