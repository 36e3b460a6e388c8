#include "engine/base/CCAutoreleasePool.h"

#include <algorithm>
#include <memory>

#include "engine/base/CCObject.h"

namespace engine {

CCAutoreleasePool::~CCAutoreleasePool() { clear(); }

void CCAutoreleasePool::addObject(CCObject* object) {
    if (object) m_objects.push_back(object);
}

void CCAutoreleasePool::clear() {
    // Releasing may autorelease more objects into this pool (a destructor
    // autoreleasing a child); keep draining until it stays empty.
    while (!m_objects.empty()) {
        std::vector<CCObject*> batch;
        batch.swap(m_objects);
        for (CCObject* o : batch) o->release();
    }
}

bool CCAutoreleasePool::contains(const CCObject* object) const {
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

namespace {
struct ThreadPools {
    CCAutoreleasePool bottom;
    std::vector<std::unique_ptr<CCAutoreleasePool>> stack;
};
ThreadPools& pools() {
    thread_local ThreadPools p;
    return p;
}
}  // namespace

CCAutoreleasePool* PoolManager::current() {
    ThreadPools& p = pools();
    return p.stack.empty() ? &p.bottom : p.stack.back().get();
}

void PoolManager::push() { pools().stack.emplace_back(new CCAutoreleasePool()); }

void PoolManager::pop() {
    ThreadPools& p = pools();
    if (p.stack.empty()) return;
    std::unique_ptr<CCAutoreleasePool> top = std::move(p.stack.back());
    p.stack.pop_back();
    top->clear();
}

void PoolManager::drainBottom() { pools().bottom.clear(); }

size_t PoolManager::depth() { return pools().stack.size(); }

}  // namespace engine
