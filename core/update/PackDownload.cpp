#include "core/update/PackDownload.h"

#include <system_error>
#include <thread>

#include "core/update/CurlDown.h"
#include "core/update/CurlDownDelegate.h"
#include "engine/base/CCLog.h"

// One attempt: its downloader, the delegate that tags its reports, and its
// thread. Deleted only by whoever joined the thread.
struct PackDownload::Attempt : public CurlDownDelegate {
    Attempt(Listener* l, unsigned n, const std::string& url, const std::string& dir, const std::string& digest)
        : listener(l), number(n), folder(dir), down(new CurlDown(url, dir, digest)) {
        down->setDelegate(this);
    }
    ~Attempt() override {
        if (thread.joinable()) thread.join();
        down->release();
    }

    void onError(int code, const char* text) override { listener->onPackError(number, code, text ? text : ""); }
    void onProgress(double percent, CurlDown*, const char* path, double done, double total) override {
        listener->onPackProgress(number, percent, path ? path : "", done, total);
    }
    void onSuccess(const char* path) override { listener->onPackSuccess(number, path ? path : "", folder); }

    Listener* listener;
    unsigned number;
    std::string folder;
    CurlDown* down;  // one reference, released with the attempt
    std::thread thread;
};

PackDownload::PackDownload(Listener* listener) : m_listener(listener) {}

PackDownload::~PackDownload() { stopAndWait(); }

void PackDownload::body(Attempt* attempt, Attempt* previous) {
    // The stopped attempt before this one must have left the pack file.
    delete previous;
    attempt->down->downloadControler();
}

unsigned PackDownload::start(const std::string& url, const std::string& folder, const std::string& digest,
                             const Publish& publish) {
    std::unique_ptr<Attempt> previous;
    unsigned number;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = std::move(m_current);
        number = ++m_counter;
    }
    // Outside every lock: it waits for a report the old attempt is delivering.
    if (previous) previous->down->setStopDown();
    std::unique_ptr<Attempt> next(new Attempt(m_listener, number, url, folder, digest));
    publish(number);
    try {
        // The thread takes the previous attempt over and joins it.
        next->thread = std::thread(&PackDownload::body, next.get(), previous.get());
    } catch (const std::system_error& e) {
        engine::log("[c++][PackDownload] cannot start a download thread: %s", e.what());
        publish(0);
        return 0;  // `previous` is joined here
    }
    previous.release();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_current = std::move(next);
    return number;
}

void PackDownload::stop() {
    CurlDown* down = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_current) {
            down = m_current->down;
            down->retain();
        }
    }
    if (!down) return;
    down->setStopDown();
    down->release();
}

void PackDownload::stopAndWait() {
    std::unique_ptr<Attempt> current;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        current = std::move(m_current);
    }
    if (!current) return;
    current->down->setStopDown();
    current.reset();  // joins
}

bool PackDownload::hasAttempt() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current != nullptr;
}
