#include "engine/base/CCObject.h"

#include <cassert>

#include "engine/base/CCAutoreleasePool.h"

namespace engine {

namespace {
// Objects made so far plus one (the low 32 bits are the next identifier), and
// objects destroyed so far: a construction costs one atomic operation, and
// the live count is the difference.
std::atomic<uint64_t> g_nextObject{1};
std::atomic<uint64_t> g_destroyed{0};
std::atomic<CCObject::DestroyHook> g_destroyHook{nullptr};
}  // namespace

CCObject::CCObject()
    : m_refCount(1), m_id(static_cast<uint32_t>(g_nextObject.fetch_add(1, std::memory_order_relaxed))) {}

CCObject::~CCObject() {
    if (m_scriptVisible) {
        DestroyHook hook = g_destroyHook.load(std::memory_order_acquire);
        if (hook) hook(this);
    }
    // Release: whoever reads this destruction also sees the construction.
    g_destroyed.fetch_add(1, std::memory_order_release);
}

void CCObject::retain() {
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void CCObject::release() {
    unsigned int before = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "release of a dead object");
    if (before == 1) delete this;
}

CCObject* CCObject::autorelease() {
    PoolManager::current()->addObject(this);
    return this;
}

long CCObject::liveCount() {
    // The destroyed count first: every destruction it sees comes with its
    // construction, so the difference never goes below zero.
    const uint64_t destroyed = g_destroyed.load(std::memory_order_acquire);
    const uint64_t made = g_nextObject.load(std::memory_order_relaxed) - 1;
    return static_cast<long>(made - destroyed);
}

void CCObject::setDestroyHook(DestroyHook hook) { g_destroyHook.store(hook, std::memory_order_release); }

}  // namespace engine
