#include "engine/actions/CCActionSeries.h"

#include <algorithm>

#include "engine/base/CCLog.h"

namespace engine {

namespace {
// Parts that may end in one update (a repeat of an instant action runs all
// its repetitions at once); beyond it the rest are skipped, so a script
// asking for four billion repetitions cannot hang the frame.
const size_t kMaxPartsPerUpdate = 1u << 20;
}  // namespace

void CCActionSeries::startWithTarget(CCNode* target) {
    CCActionInterval::startWithTarget(target);
    m_finished = 0;
    m_partRunning = false;
}

void CCActionSeries::stop() {
    if (m_partRunning && m_finished < partCount()) part(m_finished)->stop();
    m_partRunning = false;
    CCActionInterval::stop();
}

size_t CCActionSeries::partsReachedAt(double time) const {
    size_t n = partCount(), k = 0;
    while (k < n && timeReached(time, partStart(k) + partDuration(k))) ++k;
    return k;
}

void CCActionSeries::update(float t) {
    if (!m_target) return;
    size_t n = partCount();
    double time = t >= 1 ? m_duration : std::max(0.0f, t) * static_cast<double>(m_duration);
    size_t reached = t >= 1 ? n : std::min(partsReachedAt(time), n);
    if (reached < m_finished) {
        if (m_partRunning) part(m_finished)->stop();
        m_partRunning = false;
        m_finished = reached;
    }
    size_t budget = kMaxPartsPerUpdate;
    while (m_finished < reached) {
        if (budget-- == 0) {
            log("CCActionSeries: %zu parts due in one step; %zu skipped", reached - m_finished + kMaxPartsPerUpdate,
                reached - m_finished);
            m_finished = reached;
            break;
        }
        CCFiniteTimeAction* done = part(m_finished);
        if (!m_partRunning) done->startWithTarget(m_target);
        done->update(1.0f);
        done->stop();
        m_partRunning = false;
        ++m_finished;
        if (!m_target) return;  // stopped from inside the part
    }
    if (reached < n) {
        CCFiniteTimeAction* current = part(reached);
        if (!m_partRunning) {
            current->startWithTarget(m_target);
            m_partRunning = true;
        }
        current->update(partProgress(time, partStart(reached), partDuration(reached)));
    }
}

}  // namespace engine
