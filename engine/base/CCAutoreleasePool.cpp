#include "engine/base/CCAutoreleasePool.h"

#include <algorithm>
#include <memory>

#include "engine/base/CCObject.h"

namespace engine {

CCAutoreleasePool::~CCAutoreleasePool() { clear(); }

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
struct ThreadPools;
// The calling thread's pools once made, and its top pool (the bottom one
// when none was pushed), kept in step by push and pop: autorelease reads one
// plain thread-local pointer instead of a guarded thread-local object.
thread_local ThreadPools* t_threadPools = nullptr;
thread_local CCAutoreleasePool* t_topPool = nullptr;

struct ThreadPools {
    CCAutoreleasePool bottom;
    std::vector<std::unique_ptr<CCAutoreleasePool>> stack;

    CCAutoreleasePool* top() { return stack.empty() ? &bottom : stack.back().get(); }
    // At thread exit the pushed pools go first; what their objects
    // autorelease meanwhile lands in the bottom pool, drained last.
    ~ThreadPools() {
        t_topPool = &bottom;
        stack.clear();
    }
};

ThreadPools& makeThreadPools() {
    thread_local ThreadPools p;
    t_threadPools = &p;
    return p;
}

ThreadPools& pools() {
    ThreadPools* p = t_threadPools;
    return p ? *p : makeThreadPools();
}
}  // namespace

CCAutoreleasePool* PoolManager::current() {
    if (CCAutoreleasePool* top = t_topPool) return top;
    return t_topPool = pools().top();
}

void PoolManager::push() {
    ThreadPools& p = pools();
    p.stack.emplace_back(new CCAutoreleasePool());
    t_topPool = p.stack.back().get();
}

void PoolManager::pop() {
    ThreadPools& p = pools();
    if (p.stack.empty()) return;
    std::unique_ptr<CCAutoreleasePool> top = std::move(p.stack.back());
    p.stack.pop_back();
    // What the drained objects autorelease goes to the pool below.
    t_topPool = p.top();
    top->clear();
}

void PoolManager::drainBottom() { pools().bottom.clear(); }

size_t PoolManager::depth() { return pools().stack.size(); }

}  // namespace engine
