#pragma once
// The engine's reference-counted object base.
//
// Counting rules: a new object starts at 1; autorelease() hands one reference
// to the calling thread's current pool, which releases it when drained (the
// main pool is drained at the end of every frame). The count is atomic so
// workers may retain and release objects they share with the main thread.
// Engine facilities never take references they do not document: later code
// reads raw reference counts.
#include <atomic>
#include <cstdint>

namespace engine {

class CCObject;
class CCNode;
class CCEvent;

// Member-operation callbacks: a target object plus one of these.
typedef void (CCObject::*ScheduleFn)(float dt);
typedef void (CCObject::*CallFn)();
typedef void (CCObject::*CallNodeFn)(CCNode* node);
typedef void (CCObject::*CallNodeDataFn)(CCNode* node, void* data);
typedef void (CCObject::*CallObjectFn)(CCObject* object);  // observers, menu items
typedef void (CCObject::*ControlFn)(CCObject* sender, unsigned int event);
typedef void (CCObject::*WidgetEventFn)(CCObject* sender, int eventType);

#define VORN_SCHEDULE(fn) static_cast<engine::ScheduleFn>(&fn)
#define VORN_CALL(fn) static_cast<engine::CallFn>(&fn)
#define VORN_CALL_NODE(fn) static_cast<engine::CallNodeFn>(&fn)
#define VORN_CALL_NODE_DATA(fn) static_cast<engine::CallNodeDataFn>(&fn)
#define VORN_CALL_OBJECT(fn) static_cast<engine::CallObjectFn>(&fn)
#define VORN_CONTROL(fn) static_cast<engine::ControlFn>(&fn)
#define VORN_WIDGET_EVENT(fn) static_cast<engine::WidgetEventFn>(&fn)

class CCObject {
public:
    CCObject();
    virtual ~CCObject();

    void retain();
    void release();
    CCObject* autorelease();
    unsigned int retainCount() const { return m_refCount.load(std::memory_order_relaxed); }
    bool isSingleReference() const { return retainCount() == 1; }

    // Copy protocol: an independent copy (new object, count 1), or null when
    // the class cannot be copied.
    virtual CCObject* copy() const { return nullptr; }

    // Per-frame update for objects scheduled with the scheduler's update form.
    virtual void update(float dt) { (void)dt; }

    // Unique, never reused identifier of this object (for diagnostics and
    // the script identity table).
    uint32_t objectId() const { return m_id; }

    // Set by the script layer once the object has been handed to a script.
    // On destruction the script layer is told so it can drop the script
    // object's pointer.
    bool isScriptVisible() const { return m_scriptVisible; }
    void markScriptVisible() { m_scriptVisible = true; }

    // Live engine objects in the process (leak tests).
    static long liveCount();

    // Hook the script layer installs to hear of destroyed script-visible
    // objects. Called on the destroying thread.
    typedef void (*DestroyHook)(CCObject* object);
    static void setDestroyHook(DestroyHook hook);

    CCObject(const CCObject&) = delete;
    CCObject& operator=(const CCObject&) = delete;

private:
    std::atomic<unsigned int> m_refCount;
    uint32_t m_id;
    bool m_scriptVisible = false;
};

// Keeps an object (or nothing, for null) alive through a scope, typically a
// call that may run script code which removes it.
class CCObjectHold {
public:
    explicit CCObjectHold(CCObject* object) : m_object(object) {
        if (m_object) m_object->retain();
    }
    ~CCObjectHold() {
        if (m_object) m_object->release();
    }
    CCObjectHold(const CCObjectHold&) = delete;
    CCObjectHold& operator=(const CCObjectHold&) = delete;

private:
    CCObject* m_object;
};

// Replace a retained member: retains the new object first, then releases the
// old one, so setting the same object twice is safe.
template <class T, class U>
inline void setRetained(T*& slot, U* value) {
    if (slot == value) return;
    if (value) value->retain();
    if (slot) slot->release();
    slot = value;
}

// The end of a create() factory: a new object whose initialisation
// succeeded goes to the autorelease pool; one whose initialisation failed is
// released and null is returned.
template <class T>
inline T* autoreleasedIf(T* object, bool initialised) {
    if (initialised) {
        object->autorelease();
        return object;
    }
    object->release();
    return nullptr;
}

template <class T>
inline void safeRelease(T*& slot) {
    if (slot) { slot->release(); slot = nullptr; }
}

}  // namespace engine
