/*
 * Gives scripts one-shot zlib calls and whole-file reads, along with a few small process tools.
 * The three zip methods only choose an operation and a level; runZip() does the work for all of
 * them, from checking the lengths to copying the result. The script's string is written only on
 * success, so after a false return it holds what it held before.
 */
#include "core/util/CCTools.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/CCLog.h"
#include "engine/director/CCDirector.h"
#include "engine/platform/CCFileUtils.h"

namespace {

enum class ZipOp { Uncompress, Compress, Compress2 };

// The switch has no default, so a compiler can warn when an operation is added without a name.
const char* opName(ZipOp op) {
    switch (op) {
        case ZipOp::Uncompress: return "zip_uncompress";
        case ZipOp::Compress: return "zip_compress";
        case ZipOp::Compress2: return "zip_compress2";
    }
    return "";
}

// Only Compress2 uses level. A null data pointer is accepted with length 0 alone.
bool runZip(ZipOp op, const char* data, size_t dataSize, int64_t length, int level, int64_t capacity,
            std::string* out) {
    const char* name = opName(op);
    // The length must lie inside the script's string: zlib would otherwise
    // read past it.
    if (length < 0 || static_cast<uint64_t>(length) > dataSize || (!data && length > 0)) {
        engine::log("[c++][CCTools] %s: data length %lld is outside the data (%zu bytes)", name,
                    static_cast<long long>(length), dataSize);
        return false;
    }
    if (capacity < 0) {
        engine::log("[c++][CCTools] %s: output capacity %lld is negative", name, static_cast<long long>(capacity));
        return false;
    }
    uint64_t cap = capacity == 0 ? CCTools::kDefaultCapacity : static_cast<uint64_t>(capacity);
    engine::log("c++ is ready pack zip %lu ... len %d", static_cast<unsigned long>(cap), static_cast<int>(length));
    // Deflating never produces more than compressBound of the input: a
    // larger capacity from a script is not allocated.
    if (op != ZipOp::Uncompress) {
        // For 1000 input bytes zlib's usual formula gives 1013, so the default capacity of 1048575
        // shrinks to 1013. A capacity below the bound is kept, and the call then fails if the
        // output does not fit.
        const uint64_t bound = compressBound(static_cast<uLong>(length));
        if (cap > bound) cap = bound;
    }

    // uLongf is 32 bits on the device: a capacity it cannot express cannot
    // be allocated there either.
    unsigned char* buffer = nullptr;
    // Without this test a 32-bit conversion would turn a capacity of 5 GiB into 1 GiB without
    // notice. A refused capacity leaves buffer null and so shares the error path of a failed
    // malloc(). cap is at least 1 here, because 0 became the default and the bound is never 0, so
    // null cannot stem from a request for 0 bytes.
    if (cap <= static_cast<uint64_t>(static_cast<uLongf>(-1)) && cap <= SIZE_MAX)
        buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(cap)));
    if (!buffer) {
        engine::log("[c++][CCTools] %s: cannot allocate an output buffer of %llu bytes", name,
                    static_cast<unsigned long long>(cap));
        return false;
    }

    // Goes in as the capacity and comes back as the number of bytes produced.
    uLongf outLen = static_cast<uLongf>(cap);
    // Gives zlib a valid pointer when there is no data; length is 0 then, so nothing is read
    // through it.
    const Bytef* source = reinterpret_cast<const Bytef*>(data ? data : "");
    uLong sourceLen = static_cast<uLong>(length);
    int rc = Z_OK;
    switch (op) {
        case ZipOp::Uncompress: rc = uncompress(buffer, &outLen, source, sourceLen); break;
        case ZipOp::Compress: rc = compress(buffer, &outLen, source, sourceLen); break;
        case ZipOp::Compress2: rc = compress2(buffer, &outLen, source, sourceLen, level); break;
    }
    if (rc != Z_OK) {
        engine::log("c++ net zip error [%d]", rc);
        std::printf("%s\n", op == ZipOp::Uncompress ? "c++ net zip error" : "c++ net zip_compress error");
        // stdout may be buffered, and the flush makes the line appear at once.
        std::fflush(stdout);
        std::free(buffer);
        return false;
    }
    switch (op) {
        case ZipOp::Uncompress: engine::log("zip zip_uncompress len .. %lu", static_cast<unsigned long>(outLen)); break;
        case ZipOp::Compress: engine::log("zip_compress sucess len .. %lu", static_cast<unsigned long>(outLen)); break;
        case ZipOp::Compress2: engine::log("zip_compress2 sucess len .. %lu", static_cast<unsigned long>(outLen)); break;
    }
    out->assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(outLen));
    std::free(buffer);
    return true;
}

// Whole strings are compared, so "r+" and "rb+", which also allow writing, are not read modes.
bool isReadMode(const char* mode) {
    return std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0 || std::strcmp(mode, "rt") == 0;
}

}  // namespace

CCTools* CCTools::sharedInstance() {
    static CCTools* instance = new CCTools();  // never freed: scripts may ask until the process ends
    return instance;
}

// The level of 0 is a filler that runZip() does not use for this operation.
bool CCTools::zip_uncompress(const char* data, size_t dataSize, int64_t length, int64_t capacity, std::string* out) {
    return runZip(ZipOp::Uncompress, data, dataSize, length, 0, capacity, out);
}

// compress() applies the default level by itself; the argument only fills the parameter.
bool CCTools::zip_compress(const char* data, size_t dataSize, int64_t length, int64_t capacity, std::string* out) {
    return runZip(ZipOp::Compress, data, dataSize, length, Z_DEFAULT_COMPRESSION, capacity, out);
}

// The level is passed on unchecked, since compress2() rejects a bad one with an error code that
// runZip() logs.
bool CCTools::zip_compress2(const char* data, size_t dataSize, int64_t length, int level, int64_t capacity,
                            std::string* out) {
    return runZip(ZipOp::Compress2, data, dataSize, length, level, capacity, out);
}

bool CCTools::getFileData(const char* path, const char* mode, std::string* out) {
    if (!path) return false;
    const char* readMode = "rb";
    if (mode && isReadMode(mode)) {
        readMode = mode;
    } else if (mode) {
        engine::log("[c++][CCTools] getFileData: \"%s\" is not a read mode; reading %s as \"rb\"", mode, path);
    }
    unsigned long size = 0;
    // The array belongs to this method, which copies it and must free it with delete[]. A non-null
    // result of size 0 counts as success and gives an empty string.
    unsigned char* bytes = engine::CCFileUtils::sharedFileUtils()->getFileData(path, readMode, &size);
    if (!bytes) return false;
    out->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    delete[] bytes;
    return true;
}

void CCTools::gameExit() { engine::CCDirector::sharedDirector()->end(); }

void CCTools::getObjCount() {
    engine::log("ccSpriteCount >>>  %2d", m_spriteCount);
    engine::log("ccNodeCount >>>  %2d", m_nodeCount);
    engine::log("ccSizeCount >>>  %2d", m_sizeCount);
    engine::log("ccLabelCount >>>  %2d", m_labelCount);
    engine::log("ccPointCount >>>  %2d", m_pointCount);
}
