#pragma once
// CurlDown: the download of one large file (an update package) into a local
// folder, resuming a partial local file, with progress, a salted-length
// digest check and reports to a CurlDownDelegate.
//
// downloadControler() runs the whole download synchronously on the calling
// thread (an updater's download thread):
//   0. The file name is the last segment of the URL's path, percent-decoded
//      (UpdateNames::urlPathFileName); a URL without a usable one is
//      refused at once: onError(netError, "").
//   1. HEAD size query (getDownloadFileLenth): a failed request, a final
//      status other than 2xx, or a size below 1024 bytes (also an unknown
//      one) is a broken package: onError(netError, "").
//   2. The local folder goes to the front of the file utilities' search
//      paths (on the main thread, without duplicates; see below).
//   3. download(): one resumable transfer into folder + that file name.
//      Body bytes are written only when they continue the file: 200 on a
//      fresh transfer, 206 whose Content-Range starts at the local length.
//      A local file longer than the remote one is emptied first. 416 on a
//      resume counts as "already complete" only when the local length equals
//      the remote length. A server that ignores the range (200 with the whole
//      body) restarts the file from zero within the same attempt. Error
//      bodies (3xx/4xx/5xx) are never written.
//   4. Digest: lowercase hexadecimal MD5 of the download salt followed by
//      the local length in decimal. An empty expected digest accepts only a
//      complete file (local length = remote length). The comparison ignores
//      hex case. A mismatch empties the local file (so the next attempt
//      starts over) and reports onError(zipMd5Error, path); a match reports
//      onSuccess(path).
// A failed transfer keeps its partial file so that the next attempt resumes.
//
// Limits: the size query has mTimeout (20 s) for the whole request; the
// transfer treats mTimeout as a stall limit (less than 1 byte/s for mTimeout
// seconds, or no connection within mTimeout) under an overall cap of 1200 s.
// Every handle allows http and https only (redirects: at most 5, and an
// https URL never redirects to http), uses no signals, and verifies TLS
// peers (CurlHandle::setCaFile names the trusted CA bundle).
//
// Stop: setStopDown() (any thread) sets an atomic flag; libcurl's transfer
// callback, called at least once a second, aborts the running request, so
// downloadControler returns within about a second, reporting nothing.
//
// The download salt is a build setting: the CMake cache variable
// VORN_DOWNLOAD_SALT (seven lowercase ASCII letters, default "vornpkg"),
// which must equal the salt of whatever publishes the expected digests. It
// is compiled into this folder only and never logged.
//
// Lifetime: a reference-counted engine object. The thread that runs
// downloadControler must hold a reference for the whole run (retain before
// starting the thread, release when it ends); the delegate is not owned and
// must outlive the run. A stopped downloader is not restarted: the owner
// makes a new one for the next attempt.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/base/CCObject.h"

class CurlDownDelegate;

class CurlDown : public engine::CCObject {
public:
    enum ErrorCode {
        netError = 1,     // the size query or the transfer failed
        zipMd5Error = 4,  // the salted-length digest did not match
    };

    static const int kDefaultTimeout = 20;   // seconds
    static const int kMinPackageSize = 1024;  // bytes

    CurlDown();
    CurlDown(const std::string& url, const std::string& folder, const std::string& md5);
    ~CurlDown() override;

    void setDelegate(CurlDownDelegate* delegate) { mDelegate = delegate; }

    // The whole download, on the calling thread (see above).
    void downloadControler();
    // Remote size by HEAD; also stored in mFileLenth. -1 on failure, on a
    // non-2xx status, and when below 1024 bytes.
    int64_t getDownloadFileLenth();
    // One resumable transfer into mFilePath; true when the local file then
    // holds a continuation the digest check may judge.
    bool download();
    // Current size of the file at mFilePath, 0 when it cannot be opened.
    int64_t getLocalFileLength();
    // Requests a stop; safe from any thread. When it returns, no report will
    // reach the delegate any more: it waits for a report being delivered at
    // that moment to return, so never call it while holding a lock that the
    // delegate's callbacks take (a delegate may call it from its callbacks).
    void setStopDown();
    bool isStopped() const { return mStopDown.load(); }

    // The salted-length digest of a length (32 lowercase hex digits).
    static std::string saltedLengthDigest(int64_t length);

    // Fields (read them only from the thread that runs downloadControler,
    // or once it has ended).
    std::string mFileName;  // the last segment of the URL's path, decoded (UpdateNames)
    std::atomic<bool> mStopDown{false};
    std::string mDigest;    // expected salted-length digest, may be empty
    void* mCurl = nullptr;  // CURL* of the current transfer
    std::string mFilePath;  // the local folder, then folder + mFileName
    std::atomic<double> mFileLenth{0};  // remote length; -1 when unknown
    std::string mUrl;
    int mTimeout = kDefaultTimeout;
    CurlDownDelegate* mDelegate = nullptr;

private:
    static int progressCallback(void* self, int64_t total, int64_t now);
    void reportProgress(int64_t total, int64_t now);
    // Delivers one report unless a stop was requested (see setStopDown).
    template <class Fn>
    void report(Fn fn);
    int64_t remoteLength() const;
    bool complete(int64_t localLength) const;
    void placeFolderFirst(const std::string& folder);
    bool stopped() const { return mStopDown.load(std::memory_order_relaxed); }

    // Held while a report is delivered and while setStopDown sets the flag,
    // so that no report starts after setStopDown has returned.
    std::recursive_mutex m_reportMutex;
};
