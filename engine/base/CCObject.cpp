#include "engine/base/CCObject.h"

#include <cassert>

#include "engine/base/CCAutoreleasePool.h"

namespace engine {

namespace {
std::atomic<long> g_live{0};
std::atomic<uint32_t> g_nextId{1};
std::atomic<CCObject::DestroyHook> g_destroyHook{nullptr};
}  // namespace

CCObject::CCObject() : m_refCount(1), m_id(g_nextId.fetch_add(1, std::memory_order_relaxed)) {
    g_live.fetch_add(1, std::memory_order_relaxed);
}

CCObject::~CCObject() {
    if (m_scriptVisible) {
        DestroyHook hook = g_destroyHook.load(std::memory_order_acquire);
        if (hook) hook(this);
    }
    g_live.fetch_sub(1, std::memory_order_relaxed);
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

long CCObject::liveCount() { return g_live.load(std::memory_order_relaxed); }

void CCObject::setDestroyHook(DestroyHook hook) { g_destroyHook.store(hook, std::memory_order_release); }

}  // namespace engine
