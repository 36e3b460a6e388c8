#pragma once
// PackStatus: what a pack updater's download thread reports and its main
// thread reads (state text, local file path, sizes, an error detail), with
// the number of the download attempt whose reports count. One lock guards
// all of it.
//
// Reports of a replaced attempt are dropped: update(attempt, change) runs
// `change` only while `attempt` is the current one, so a state written by a
// thread that was superseded meanwhile never shows. `change` runs under the
// lock; it may post a task (so that no newer attempt slips in between) but
// must not call back into this object or stop a download.
//
// Any thread.
#include <functional>
#include <mutex>
#include <string>

class PackStatus {
public:
    struct Report {
        std::string state;
        std::string filePath;
        std::string detail;
        double done = 0;
        double total = 0;
    };

    Report get() const;
    std::string state() const;
    void setState(const std::string& state);
    // 0: no attempt is current (every report is dropped).
    void setAttempt(unsigned attempt);
    // Runs change on the report when attempt is current (any attempt for
    // 0); true when it ran.
    bool update(unsigned attempt, const std::function<void(Report&)>& change);

private:
    mutable std::mutex m_mutex;
    Report m_report;         // guarded by m_mutex
    unsigned m_attempt = 0;  // guarded by m_mutex
};
