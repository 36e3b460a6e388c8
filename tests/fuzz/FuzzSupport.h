#pragma once
// Helpers shared by the fuzz targets (and so by their replay suites): a
// broken-invariant abort that names the invariant, and a scratch folder per
// process for targets that need files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn_fuzz {

// Prints "fuzz invariant broken: <what>" to stderr and aborts (the fuzzer's
// finding; in the replay suite, a crash of the test).
[[noreturn]] void fail(const std::string& what);
inline void check(bool ok, const std::string& what) {
    if (!ok) fail(what);
}

// A folder under $TMPDIR (or /tmp) made once per process; emptied by
// clearScratch() and removed at exit.
const std::string& scratchDir();
void clearScratch();

// Writes bytes to a file (false on failure).
bool writeFile(const std::string& path, const uint8_t* data, size_t size);

// Every path under root (relative, folders with a trailing "/"), sorted;
// symbolic links are listed as they are, never followed.
std::vector<std::string> listTree(const std::string& root);
// Removes root and everything below it (never follows symbolic links).
void removeTree(const std::string& root);

// Engine log lines stay captured and silent while a target runs.
void quietLog();

}  // namespace vorn_fuzz
