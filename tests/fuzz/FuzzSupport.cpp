/*
 * Gives the fuzz targets one scratch folder per process, tree listing and removal, and a silenced
 * log. The folder is made on the first scratchDir() call and removed by a static destructor, so an
 * abort through fail() leaves it on disk. Clearing and removal both work from listTree(), whose
 * trailing slash selects rmdir over unlink.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/base/CCLog.h"

namespace vorn_fuzz {

void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {

// A folder that cannot be opened adds nothing below it; the failure is not reported.
void listInto(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
    DIR* d = opendir((root + "/" + rel).c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string path = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        // lstat describes a link itself, so a link to a folder is listed as a plain entry and not
        // descended into, which keeps deletion inside root.
        if (lstat((root + "/" + path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            out.push_back(path + "/");
            listInto(root, path, out);
        } else {
            out.push_back(path);
        }
    }
    closedir(d);
}

struct Scratch {
    std::string path;
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-fuzz-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so it needs a mutable, null-terminated
        // copy.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) fail("cannot create a scratch folder under " + pattern);
        path = buf.data();
    }
    ~Scratch() { removeTree(path); }
};

}  // namespace

const std::string& scratchDir() {
    static Scratch scratch;
    return scratch.path;
}

void clearScratch() {
    const std::string& root = scratchDir();
    std::vector<std::string> all = listTree(root);
    // Deepest first: files and links, then their folders.
    std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) { return a > b; });
    for (const std::string& p : all) {
        std::string full = root + "/" + p;
        if (!p.empty() && p.back() == '/')
            rmdir(full.c_str());
        else
            unlink(full.c_str());
    }
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Empty input skips fwrite; fclose flushes buffered bytes, so its failure also counts as a
    // failed write.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::vector<std::string> listTree(const std::string& root) {
    std::vector<std::string> out;
    listInto(root, "", out);
    std::sort(out.begin(), out.end());
    return out;
}

void removeTree(const std::string& root) {
    std::vector<std::string> all = listTree(root);
    // Descending order puts "a/b" before "a/", since a prefix sorts lower; rmdir needs its folder
    // already empty.
    std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) { return a > b; });
    for (const std::string& p : all) {
        std::string full = root + "/" + p;
        if (!p.empty() && p.back() == '/')
            rmdir(full.c_str());
        else
            unlink(full.c_str());
    }
    rmdir(root.c_str());
}

void quietLog() {
    static bool started = false;
    // Capture starts once per process, while the captured lines are dropped on every call.
    if (!started) {
        engine::LogCapture::start();
        engine::LogCapture::setEcho(false);
        started = true;
    }
    engine::LogCapture::clear();
}

}  // namespace vorn_fuzz
