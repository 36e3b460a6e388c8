/*
 * Readers get copies made under the lock, so a report stays consistent while a download thread
 * changes the original.
 */
#include "core/update/PackStatus.h"

PackStatus::Report PackStatus::get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_report;
}

std::string PackStatus::state() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_report.state;
}

void PackStatus::setState(const std::string& state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_report.state = state;
}

void PackStatus::setAttempt(unsigned attempt) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_attempt = attempt;
}

bool PackStatus::update(unsigned attempt, const std::function<void(Report&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Attempt 0 skips the comparison, which lets a reader take several fields under one lock.
    if (attempt != 0 && attempt != m_attempt) return false;
    change(m_report);
    return true;
}
