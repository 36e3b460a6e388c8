/*
 * Spreads an interval change or a playback command over the registered delegates, which sit in two
 * vectors of plain pointers. A call that moves a delegate erases it from both lists, appends it to
 * one and only then calls into it, so the callback finds the lists already settled. Loops walk
 * pointer and serial pairs and look each pair up again just before its turn. init() copies the
 * director's animation interval once, so a later change there does not reach the manager.
 */
#include "core/anim/CCArmatureManager.h"

#include <algorithm>
#include <cmath>

#include "core/anim/ArmatureIntervalDelegate.h"
#include "engine/director/CCDirector.h"
#include "engine/scene/CCNode.h"

namespace {

bool usableInterval(float seconds) { return std::isfinite(seconds) && seconds >= 0; }

// Keeps the armature node of a delegate alive through a call into it and
// until the end of the frame.
class ArmatureCallGuard {
public:
    explicit ArmatureCallGuard(ArmatureIntervalDelegate* delegate) : m_node(delegate->getCCArmature()) {
        // A node already being destroyed (count 0) cannot be kept.
        if (m_node && m_node->retainCount() == 0) m_node = nullptr;
        if (m_node) m_node->retain();
    }
    // Works from the stored node and does not ask the delegate again, which may be gone if no
    // reference could be taken.
    ~ArmatureCallGuard() {
        if (m_node) m_node->autorelease();
    }
    // A copy would autorelease a second time for a single retain.
    ArmatureCallGuard(const ArmatureCallGuard&) = delete;
    ArmatureCallGuard& operator=(const ArmatureCallGuard&) = delete;

private:
    engine::CCNode* m_node;
};

}  // namespace

CCArmatureManager::~CCArmatureManager() {
    m_defaultList.clear();
    m_ownList.clear();
}

void CCArmatureManager::init() {
    float interval = static_cast<float>(engine::CCDirector::sharedDirector()->getAnimationInterval());
    m_armatureInterval = interval;
    m_systemInterval = interval;
}

void CCArmatureManager::onEngineExit() {
    m_defaultList.clear();
    m_ownList.clear();
}

CCArmatureManager::Snapshot CCArmatureManager::snapshotOf(const List& list) {
    Snapshot out;
    out.reserve(list.size());
    for (ArmatureIntervalDelegate* d : list) out.emplace_back(d, d->m_serial);
    return out;
}

// If a delegate with serial 7 dies and another with serial 12 is built at the same address, the
// search finds the pointer, but the serials differ and the result is null.
ArmatureIntervalDelegate* CCArmatureManager::stillIn(const List& list, const Snapshot::value_type& entry) {
    // Only a delegate found in a list is known to be alive, so its serial is
    // read after the search.
    auto it = std::find(list.begin(), list.end(), entry.first);
    if (it == list.end() || (*it)->m_serial != entry.second) return nullptr;
    return *it;
}

void CCArmatureManager::eraseFrom(List& list, ArmatureIntervalDelegate* delegate) {
    list.erase(std::remove(list.begin(), list.end(), delegate), list.end());
}

// The guard comes first because the callback may drop the armature's last other reference.
// m_interval is set before the call, so the callback can already read the new value.
void CCArmatureManager::setInterval(ArmatureIntervalDelegate* delegate, float seconds) {
    ArmatureCallGuard guard(delegate);
    delegate->m_interval = seconds;
    delegate->onArmatureIntervalChanged(seconds);
}

void CCArmatureManager::changeArmatureInterval(float seconds) {
    if (!usableInterval(seconds)) return;
    // With 0.1 stored, a request for 0.10005 differs by 0.00005 and ends here, leaving 0.1 in
    // place.
    if (std::fabs(static_cast<double>(m_armatureInterval) - static_cast<double>(seconds)) < 0.0001) return;
    // Stored before the loop, so a callback that resets an armature to the default hands out the
    // new interval.
    m_armatureInterval = seconds;
    for (const auto& entry : snapshotOf(m_defaultList))
        if (ArmatureIntervalDelegate* d = stillIn(m_defaultList, entry)) setInterval(d, seconds);
}

void CCArmatureManager::resetArmatureInterval(float seconds) {
    if (!usableInterval(seconds)) return;
    // Has to come first, since resetDiyArmatureInterval sends m_armatureInterval. When the change
    // is too small to be taken, the own-interval list still goes back, with the interval already
    // stored.
    changeArmatureInterval(seconds);
    // Each entry once: a delegate that stays (or comes back) in the list is
    // not looped over again.
    for (const auto& entry : snapshotOf(m_ownList))
        if (ArmatureIntervalDelegate* d = stillIn(m_ownList, entry)) resetDiyArmatureInterval(d);
}

void CCArmatureManager::diyArmatureInterval(ArmatureIntervalDelegate* delegate, float seconds) {
    if (!delegate || !usableInterval(seconds)) return;
    // An unmanaged delegate gets the interval but enters no list, so later manager-wide changes
    // pass it by.
    if (delegate->m_managed) {
        removeArmature(delegate);
        m_ownList.push_back(delegate);
    }
    setInterval(delegate, seconds);
}

void CCArmatureManager::resetDiyArmatureInterval(ArmatureIntervalDelegate* delegate) {
    if (!delegate) return;
    if (delegate->m_managed) {
        removeArmature(delegate);
        m_defaultList.push_back(delegate);
    }
    setInterval(delegate, m_armatureInterval);
}

void CCArmatureManager::addArmature(ArmatureIntervalDelegate* delegate) {
    if (!delegate || !delegate->m_managed) return;
    removeArmature(delegate);
    m_defaultList.push_back(delegate);
}

// Compares addresses without reading the delegate, so a pointer that is in neither list does no
// harm.
void CCArmatureManager::removeArmature(ArmatureIntervalDelegate* delegate) {
    eraseFrom(m_defaultList, delegate);
    eraseFrom(m_ownList, delegate);
}

unsigned int CCArmatureManager::armatureSize() const {
    return static_cast<unsigned int>(m_defaultList.size() + m_ownList.size());
}

template <class Fn>
void CCArmatureManager::forEachArmature(Fn fn) {
    // Both snapshots are taken before the first call, so an armature that changes lists during the
    // loop still has one entry and gets one call.
    Snapshot all = snapshotOf(m_defaultList);
    Snapshot own = snapshotOf(m_ownList);
    all.insert(all.end(), own.begin(), own.end());
    for (const auto& entry : all) {
        // It may have moved between the lists since the snapshot.
        ArmatureIntervalDelegate* d = stillIn(m_defaultList, entry);
        if (!d) d = stillIn(m_ownList, entry);
        if (!d) continue;
        ArmatureCallGuard guard(d);
        fn(d);
    }
}

void CCArmatureManager::playAnimation() {
    forEachArmature([](ArmatureIntervalDelegate* d) {
        // The local copy keeps the characters behind c_str() valid even if the armature changes
        // its default animation during the call.
        std::string name = d->getDefaultPlayAnimation();
        d->playAnimation(name.c_str(), false);
    });
}

void CCArmatureManager::pauseAnimation() {
    forEachArmature([](ArmatureIntervalDelegate* d) { d->pauseAnimation(); });
}

void CCArmatureManager::stopAnimation() {
    forEachArmature([](ArmatureIntervalDelegate* d) { d->stopAnimation(); });
}

void CCArmatureManager::resumeAnimation() {
    forEachArmature([](ArmatureIntervalDelegate* d) { d->resumeAnimation(); });
}
