#pragma once
// Receiver of a CurlDown's reports. All three are called on the thread that
// runs CurlDown::downloadControler (a download thread, never the main
// thread), so an implementation only stores state under a lock of its own
// for a main-thread update to read. After CurlDown::setStopDown nothing is
// reported any more.
class CurlDown;

class CurlDownDelegate {
public:
    virtual ~CurlDownDelegate() {}

    // code: a CurlDown::ErrorCode. netError: the size query or the transfer
    // failed (text ""); zipMd5Error: the digest did not match (text: the
    // local file path).
    virtual void onError(int code, const char* text) {}
    // done and total in bytes (the local file's bytes, counting a resumed
    // part); percent = done / total * 100.
    virtual void onProgress(double percent, CurlDown* downloader, const char* path, double done, double total) {}
    // The finished, checked file.
    virtual void onSuccess(const char* path) {}
};
