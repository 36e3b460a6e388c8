#include "core/update/CurlDown.h"

#include <curl/curl.h>
#include <strings.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "core/update/CurlDownDelegate.h"
#include "core/update/CurlHandle.h"
#include "core/update/QueuedTransfer.h"
#include "core/update/UpdateNames.h"
#include "core/util/MD5Util.h"
#include "engine/base/CCLog.h"
#include "engine/platform/CCFileUtils.h"

#ifndef VORN_DOWNLOAD_SALT
#error "VORN_DOWNLOAD_SALT must be defined by the build (core/update/CMakeLists.txt)"
#endif

namespace {

const long kOverallCap = 1200;  // seconds: the longest any transfer may take
const long kReceiveBuffer = 256 * 1024;  // libcurl's read size and our write buffer

const char* boolText(bool b) { return b ? "true" : "false"; }

// What one GET is allowed to write, decided on its first body bytes.
struct GetState {
    FILE* file = nullptr;
    CurlHandle* handle = nullptr;
    int64_t from = 0;                // bytes already in the file (the range asked for starts here)
    int64_t rangeStart = -1;         // start of the response's Content-Range, -1 when none
    bool decided = false, accept = false, writeOk = true;
};

size_t getHeader(char* data, size_t size, size_t count, void* arg) {
    GetState* state = static_cast<GetState*>(arg);
    size_t n = size * count;
    int status = 0;
    std::string value;
    if (CurlHandle::statusOfLine(data, n, &status)) {
        state->rangeStart = -1;  // a new response
    } else if (CurlHandle::headerValue(data, n, "content-range", &value)) {
        int64_t start = 0;
        size_t dash = value.find('-');
        if (value.compare(0, 6, "bytes ") == 0 && dash != std::string::npos &&
            CurlHandle::parseSize(value.substr(6, dash - 6), &start))
            state->rangeStart = start;
    }
    return n;
}

size_t getWrite(char* data, size_t size, size_t count, void* arg) {
    GetState* state = static_cast<GetState*>(arg);
    if (!state->decided) {
        // Only a continuation of the local file is written: 200 on a fresh
        // transfer, 206 starting at the local length. Anything else (an error
        // page, a redirect body, a misplaced range) aborts the transfer.
        long status = state->handle->responseCode();
        state->decided = true;
        state->accept = state->from == 0 ? status == 200 : status == 206 && state->rangeStart == state->from;
    }
    if (!state->accept) return 0;
    size_t written = std::fwrite(data, size, count, state->file);
    if (written != count) state->writeOk = false;
    return written * size;
}

bool truncateFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    return f && std::fclose(f) == 0;
}

}  // namespace

CurlDown::CurlDown() { CurlHandle::globalInit(); }

CurlDown::CurlDown(const std::string& url, const std::string& folder, const std::string& md5)
    : mDigest(md5), mFilePath(folder), mUrl(url) {
    CurlHandle::globalInit();
}

CurlDown::~CurlDown() {}

std::string CurlDown::saltedLengthDigest(int64_t length) {
    std::string text = VORN_DOWNLOAD_SALT + std::to_string(length);
    char out[33];
    return MD5_sign_r(text.data(), text.size(), out);
}

void CurlDown::setStopDown() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_reportMutex);
        mStopDown.store(true);
    }
    engine::log("----stop-lll--%s------", "true");
}

template <class Fn>
void CurlDown::report(Fn fn) {
    std::lock_guard<std::recursive_mutex> lock(m_reportMutex);
    if (stopped() || !mDelegate) return;
    fn(mDelegate);
}

int64_t CurlDown::getDownloadFileLenth() {
    int64_t size = -1;
    CurlHandle handle(mUrl, &mStopDown);
    if (handle.valid()) {
        CURL* curl = handle.get();
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(mTimeout));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(mTimeout));
        CURLcode code = curl_easy_perform(curl);
        long status = handle.responseCode();
        if (code == CURLE_OK && status >= 200 && status < 300) {
            size = handle.contentLength();
            std::printf("filesize : %0.0f bytes\n", static_cast<double>(size));
            if (size < kMinPackageSize) {
                std::printf("文件不可能小于1K，所以判定为错误的更新包\n");
                size = -1;
            }
        }
    }
    mFileLenth.store(static_cast<double>(size));
    return size;
}

int64_t CurlDown::getLocalFileLength() {
    int64_t size = localFileSize(mFilePath);
    return size < 0 ? 0 : size;
}

int64_t CurlDown::remoteLength() const { return static_cast<int64_t>(mFileLenth.load()); }

bool CurlDown::download() {
    int64_t remote = remoteLength();
    int64_t local = getLocalFileLength();
    // Bytes beyond the remote end cannot be a part of this file: start over.
    if (remote > 0 && local > remote) {
        if (!truncateFile(mFilePath)) return false;
        local = 0;
    }
    bool restarted = false;
    while (true) {
        FILE* file = std::fopen(mFilePath.c_str(), access(mFilePath.c_str(), F_OK) == 0 ? "ab+" : "wb");
        if (!file) return false;
        std::setvbuf(file, nullptr, _IOFBF, static_cast<size_t>(kReceiveBuffer));
        engine::log("filePath:%s；leng:%" PRId64, mFilePath.c_str(), local);
        CURLcode code = CURLE_OK;
        long status = 0;
        GetState state;
        {
            CurlHandle handle(mUrl, &mStopDown);
            if (!handle.valid()) {
                std::fclose(file);
                return false;
            }
            CURL* curl = handle.get();
            mCurl = curl;
            state.file = file;
            state.handle = &handle;
            state.from = local;
            curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
            curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBuffer);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(mTimeout));
            // mTimeout is a stall limit: less than 1 byte/s for that long.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(mTimeout));
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, kOverallCap);
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &getHeader);
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &getWrite);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
            curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(local));
            handle.setTransferCallback(&CurlDown::progressCallback, this);
            code = curl_easy_perform(curl);
            status = handle.responseCode();
            mCurl = nullptr;
        }
        bool closed = std::fclose(file) == 0;
        if (!state.writeOk || !closed) return false;
        if (code == CURLE_HTTP_RETURNED_ERROR && status == 416 && local > 0) code = CURLE_OK;
        if (code == CURLE_OK) {
            // 416 to a resume: nothing after the local end; complete only
            // when the local file already has the remote length.
            if (status == 416) return local > 0 && complete(local);
            return status == 200 || status == 206;
        }
        if (code != CURLE_RANGE_ERROR || stopped()) return false;
        // The server ignored the range (200 with the whole file): a complete
        // local file goes on to the digest check, a partial one starts over
        // once, without a range.
        if (complete(local)) return true;
        if (restarted || !truncateFile(mFilePath)) return false;
        restarted = true;
        local = 0;
    }
}

bool CurlDown::complete(int64_t localLength) const {
    int64_t remote = remoteLength();
    return remote > 0 && localLength == remote;
}

int CurlDown::progressCallback(void* data, int64_t total, int64_t now) {
    static_cast<CurlDown*>(data)->reportProgress(total, now);
    return 0;  // the stop itself is checked by CurlHandle before this
}

void CurlDown::reportProgress(int64_t total, int64_t now) {
    double remote = mFileLenth.load();
    if (stopped() || remote == 0 || now == 0 || total <= 0) return;
    double done = remote - static_cast<double>(total) + static_cast<double>(now);
    double percent = static_cast<float>(done / remote * 100.0);
    report([&](CurlDownDelegate* d) { d->onProgress(percent, this, mFilePath.c_str(), done, remote); });
}

void CurlDown::placeFolderFirst(const std::string& folder) {
    // The file utilities guard their search paths with a lock; a folder
    // already listed moves to the front instead of being added again.
    if (!folder.empty()) engine::CCFileUtils::sharedFileUtils()->addSearchPath(folder, true);
}

void CurlDown::downloadControler() {
    engine::log("--1-");
    std::string name;
    if (!UpdateNames::urlPathFileName(mUrl, &name)) {
        engine::log("[c++][CurlDown] no usable file name in url=%s", CurlHandle::loggableUrl(mUrl).c_str());
        report([](CurlDownDelegate* d) { d->onError(netError, ""); });
        return;
    }
    int64_t remote = getDownloadFileLenth();
    if (remote <= 0) {
        engine::log("download file fail...");
        report([](CurlDownDelegate* d) { d->onError(netError, ""); });
        return;
    }
    const std::string folder = mFilePath;
    placeFolderFirst(folder);
    engine::log("--2-mFileLenth:%f", static_cast<double>(remote));
    mFileName = name;
    mFilePath = folder + mFileName;
    engine::log("--3-");
    engine::log("mFileName:%s;", mFileName.c_str());
    engine::log("mFilePath:%s", mFilePath.c_str());
    engine::log("--6-");

    bool ok = download();
    engine::log("----stop---%s------", boolText(stopped()));
    if (stopped()) {
        engine::log("----stop---------");
        if (!ok) {
            engine::log("download fail");
            engine::log("本应中断的链接");
            return;
        }
    } else if (!ok) {
        engine::log("network  >>>  close ");
        report([](CurlDownDelegate* d) { d->onError(netError, ""); });
        return;
    } else {
        engine::log("----succ---------");
    }

    engine::log("download ok");
    engine::log("download zip check md5");
    int64_t local = getLocalFileLength();
    std::string digest = saltedLengthDigest(local);
    engine::log("length:%" PRId64, local);
    engine::log("md5:%s", digest.c_str());
    if (mDigest.empty() ? complete(local) : strcasecmp(mDigest.c_str(), digest.c_str()) == 0) {
        engine::log("md5 success   >>>>>>    ");
        if (stopped()) engine::log("本应中断的链接");
        report([this](CurlDownDelegate* d) { d->onSuccess(mFilePath.c_str()); });
        return;
    }
    if (mDigest.empty()) {
        // No digest to judge by, and the file is not complete.
        engine::log("network  >>>  close ");
        report([](CurlDownDelegate* d) { d->onError(netError, ""); });
        return;
    }
    engine::log("md5 error >>> ");
    engine::log("%s", mDigest.c_str());
    if (stopped()) {
        engine::log("本应中断的链接");
        return;
    }
    // The bytes are wrong: the next attempt starts from zero.
    truncateFile(mFilePath);
    report([this](CurlDownDelegate* d) { d->onError(zipMd5Error, mFilePath.c_str()); });
}
