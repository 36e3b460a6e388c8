/*
 * Stores named sequences and plays one at a time, driven by the director's scheduler. Starting one
 * records its index, applies the values at time 0 and turns updates on; an update then advances
 * the clock, sets the tracked properties, fires the due callbacks and, at the end, tells the
 * delegate and starts the follow-up. Callbacks and the delegate may start or stop a sequence in
 * the middle of an update, so m_runId changes with every start, stop and end, and update compares
 * it after such calls before going on.
 */
#include "engine/builder/CCBAnimationManager.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CCLog.h"
#include "engine/base/CCString.h"
#include "engine/director/CCDirector.h"
#include "engine/director/CCScheduler.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCRGBAProtocol.h"

namespace engine {

CCBAnimationManager::~CCBAnimationManager() {
    if (m_scheduled) CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(this);
    for (Sequence& s : m_sequences) {
        for (Track& t : s.tracks)
            if (t.node) t.node->release();
        for (Callback& c : s.callbacks)
            if (c.text) c.text->release();
    }
    // m_rootHeld cannot be set here: a held root holds the manager.
}

CCBAnimationManager* CCBAnimationManager::create() { return autoreleasedIf(new CCBAnimationManager(), true); }

// Growing m_sequences can move its elements, so a pointer from find() or getRunningSequenceName()
// must not be kept across this call. The stable sorts keep the given order among entries of equal
// time.
void CCBAnimationManager::addSequence(Sequence sequence) {
    for (Track& t : sequence.tracks) {
        if (t.node) t.node->retain();
        std::stable_sort(t.keys.begin(), t.keys.end(),
                         [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    }
    for (Callback& c : sequence.callbacks)
        if (c.text) c.text->retain();
    std::stable_sort(sequence.callbacks.begin(), sequence.callbacks.end(),
                     [](const Callback& a, const Callback& b) { return a.time < b.time; });
    m_sequences.push_back(std::move(sequence));
}

// With duplicate names the sequence added first is the one found.
const CCBAnimationManager::Sequence* CCBAnimationManager::find(const std::string& name) const {
    for (const Sequence& s : m_sequences)
        if (s.name == name) return &s;
    return nullptr;
}

bool CCBAnimationManager::hasSequenceNamed(const char* name) const { return name && find(name); }

const char* CCBAnimationManager::getRunningSequenceName() const {
    return m_running >= 0 ? m_sequences[static_cast<size_t>(m_running)].name.c_str() : "";
}

// The two flags keep repeated calls from scheduling or retaining twice. The release goes to m_root
// as it is when the run ends, so the root must stay the same during a run.
void CCBAnimationManager::setRunning(bool running) {
    CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
    if (running && !m_scheduled) {
        scheduler->scheduleUpdateForTarget(this, 0, false);
        m_scheduled = true;
    } else if (!running && m_scheduled) {
        scheduler->unscheduleUpdateForTarget(this);
        m_scheduled = false;
    }
    if (running && !m_rootHeld && m_root) {
        m_root->retain();
        m_rootHeld = true;
    } else if (!running && m_rootHeld) {
        m_rootHeld = false;
        m_root->autorelease();  // a caller up the stack may still use it
    }
}

bool CCBAnimationManager::runAnimationsForSequenceNamed(const char* name) {
    const Sequence* s = name ? find(name) : nullptr;
    if (!s) {
        log("CCBAnimationManager: no sequence named '%s'", name ? name : "(null)");
        return false;
    }
    ++m_runId;
    m_running = static_cast<int>(s - m_sequences.data());
    m_elapsed = 0;
    m_nextCallback = 0;
    // The nodes show their values at time 0 on return, but callbacks at time 0 wait for the first
    // update.
    applyTracks(*s, 0);
    setRunning(true);
    return true;
}

void CCBAnimationManager::stopAnimations() {
    ++m_runId;
    m_running = -1;
    setRunning(false);
}

namespace {
// Holds the first value before the first key and the last value after the last key. Between keys
// at 1 (value 10) and 3 (value 30), t = 1.5 gives u = 0.25 and the result 15; with step it stays
// 10 until t reaches 3.
float builderLerp(const std::vector<CCBAnimationManager::Keyframe>& keys, float t, int axis, bool step) {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value[axis];
    for (size_t i = 1; i < keys.size(); ++i) {
        const auto& a = keys[i - 1];
        const auto& b = keys[i];
        if (t < b.time) {
            if (step) return a.value[axis];
            float span = b.time - a.time;
            float u = span > 0 ? (t - a.time) / span : 1;
            return a.value[axis] + (b.value[axis] - a.value[axis]) * u;
        }
    }
    return keys.back().value[axis];
}
}  // namespace

void CCBAnimationManager::applyTracks(const Sequence& s, float t) {
    for (const Track& tr : s.tracks) {
        if (!tr.node || tr.keys.empty()) continue;
        bool step = tr.property == kVisible;
        float x = builderLerp(tr.keys, t, 0, step);
        float y = builderLerp(tr.keys, t, 1, step);
        switch (tr.property) {
        case kPosition: tr.node->setPosition(CCPoint(x, y)); break;
        case kScale:
            tr.node->setScaleX(x);
            tr.node->setScaleY(y);
            break;
        case kRotation: tr.node->setRotation(x); break;
        case kOpacity:
            if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(tr.node))
                rgba->setOpacity(static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, x))));
            break;
        case kVisible: tr.node->setVisible(x > 0.5f); break;
        }
    }
}

void CCBAnimationManager::update(float dt) {
    if (m_running < 0) {
        setRunning(false);
        return;
    }
    CCObjectHold keep(this);  // a callback may drop the root and with it this manager
    unsigned long run = m_runId;
    size_t index = static_cast<size_t>(m_running);
    float duration = std::max(0.0f, m_sequences[index].duration);
    if (std::isfinite(dt) && dt > 0) m_elapsed += dt;
    // With a duration of 2 and 2.1 elapsed, t is 2: tracks stop at their values for 2, and a
    // callback timed after 2 is not called.
    float t = std::min(m_elapsed, duration);
    applyTracks(m_sequences[index], t);
    while (m_nextCallback < m_sequences[index].callbacks.size() &&
           m_sequences[index].callbacks[m_nextCallback].time <= t) {
        // Copied, with the index already moved on, because the callback may add a sequence and
        // move the storage, or restart playback and reset m_nextCallback.
        Callback c = m_sequences[index].callbacks[m_nextCallback++];
        if (c.target && c.fn) {
            CCObjectHold keepText(c.text);
            (c.target->*c.fn)(m_root, c.text);
        }
        if (run != m_runId) return;  // restarted or stopped by the callback
    }
    if (m_elapsed < duration) return;
    // Copied because the delegate may add sequences and move the originals.
    std::string name = m_sequences[index].name;
    std::string next = m_sequences[index].next;
    m_running = -1;
    ++m_runId;
    CCNode* root = m_root;
    CCObjectHold keepRoot(m_rootHeld ? root : nullptr);
    setRunning(false);
    // Taken after the end's own increment, so a difference below means the delegate started or
    // stopped something, which then takes precedence over "next".
    run = m_runId;
    if (m_delegate) m_delegate->completedAnimationSequenceNamed(name.c_str());
    if (run == m_runId && !next.empty() && find(next)) runAnimationsForSequenceNamed(next.c_str());
}

}  // namespace engine
