#pragma once
// Autorelease pools. Each thread has its own stack of pools; autorelease()
// adds to the top pool of the calling thread. A thread that autoreleases
// without having pushed a pool gets a bottom pool of its own, drained when
// the owner calls drainBottom() (the director does so on the main thread at
// the end of every frame) and at thread exit.
#include <cstddef>
#include <vector>

namespace engine {

class CCObject;

class CCAutoreleasePool {
public:
    CCAutoreleasePool() = default;
    ~CCAutoreleasePool();
    void addObject(CCObject* object) {
        if (object) m_objects.push_back(object);
    }
    // Releases every object once (an object added twice is released twice).
    void clear();
    size_t size() const { return m_objects.size(); }
    bool contains(const CCObject* object) const;

    CCAutoreleasePool(const CCAutoreleasePool&) = delete;
    CCAutoreleasePool& operator=(const CCAutoreleasePool&) = delete;

private:
    std::vector<CCObject*> m_objects;
};

class PoolManager {
public:
    // Top pool of the calling thread (its bottom pool when none was pushed).
    static CCAutoreleasePool* current();
    // Pushes a new pool on the calling thread's stack.
    static void push();
    // Drains and removes the calling thread's top pushed pool.
    static void pop();
    // Drains the calling thread's bottom pool.
    static void drainBottom();
    // Number of pushed pools on the calling thread (the bottom pool excluded).
    static size_t depth();
};

// RAII form for workers: one pool for one pass of work.
class ScopedAutoreleasePool {
public:
    ScopedAutoreleasePool() { PoolManager::push(); }
    ~ScopedAutoreleasePool() { PoolManager::pop(); }
    ScopedAutoreleasePool(const ScopedAutoreleasePool&) = delete;
    ScopedAutoreleasePool& operator=(const ScopedAutoreleasePool&) = delete;
};

}  // namespace engine
