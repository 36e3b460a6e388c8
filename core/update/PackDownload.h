#pragma once
// PackDownload: the download threads of one pack updater (VornUpdater,
// VornResUpdater, NewResUpdater, VornUpdaterNew).
//
// Each attempt is one CurlDown run to its end (CurlDown::downloadControler)
// on a thread of its own. start() stops the attempt before it (CurlDown's
// stop: it reports nothing any more and its transfer ends within about a
// second) and the new thread first waits for the old one to leave, so two
// transfers never write the same pack file and no downloader is freed under
// a thread that still uses it. Each attempt owns its CurlDown (one
// reference) and its relay delegate until its thread has been joined.
//
// Reports reach the listener on the attempt's thread, tagged with the
// attempt's number, so the owner can drop the reports of an attempt it has
// replaced: it compares the number with the one it stored, under the lock
// that guards its state. start() hands the number to `publish` before the
// thread runs, so the owner stores it in time for the first report.
//
// CurlDown::setStopDown waits for a report that is being delivered at that
// moment, so start(), stop() and stopAndWait() must not be called while
// holding a lock the listener takes (they take none of the owner's locks
// themselves; `publish` runs after the previous attempt was stopped).
//
// Threads: start(), stop() and stopAndWait() are for the owner's thread
// (the main thread); m_mutex guards m_current and m_counter. Nothing blocks
// the owner except stopAndWait() (exit and destruction), which joins the
// newest thread; that thread has joined its predecessors first.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class PackDownload {
public:
    class Listener {
    public:
        virtual ~Listener() {}
        // The CurlDownDelegate reports of attempt `attempt`.
        virtual void onPackProgress(unsigned attempt, double percent, const std::string& path, double done,
                                    double total) = 0;
        virtual void onPackError(unsigned attempt, int code, const std::string& text) = 0;
        // folder: where the attempt downloaded to (and the pack may be unpacked).
        virtual void onPackSuccess(unsigned attempt, const std::string& path, const std::string& folder) = 0;
    };

    explicit PackDownload(Listener* listener);
    ~PackDownload();  // stopAndWait()

    // A new attempt downloading url into folder, checked against digest.
    // Its number (from 1) goes to publish before its thread starts and is
    // returned; 0 when no thread could be started (logged; publish then got
    // 0 and the previous attempt has been stopped and joined).
    typedef std::function<void(unsigned attempt)> Publish;
    unsigned start(const std::string& url, const std::string& folder, const std::string& digest,
                   const Publish& publish);
    // Stops the current attempt (it reports nothing more); returns at once.
    void stop();
    // Stops the current attempt and waits until every attempt thread has left.
    void stopAndWait();
    // True while an attempt thread has not been joined (it may have ended).
    bool hasAttempt();

    PackDownload(const PackDownload&) = delete;
    PackDownload& operator=(const PackDownload&) = delete;

private:
    struct Attempt;
    static void body(Attempt* attempt, Attempt* previous);

    Listener* m_listener;
    std::mutex m_mutex;
    std::unique_ptr<Attempt> m_current;  // guarded by m_mutex
    unsigned m_counter = 0;              // guarded by m_mutex
};
