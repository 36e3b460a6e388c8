#pragma once
// work::Task1 binds an object, one of its member operations taking one
// argument, and that argument (stored by value; in practice a shared pointer
// to data). DoWork() calls the operation once; later calls do nothing.
// work::Bind(&Class::operation, object, argument) makes one and returns it
// as a shared task pointer.
//
// Lifetime of the bound object:
// - An engine reference-counted object (anything deriving from
//   engine::CCObject) is retained from Bind until the task has run (or, for
//   a task that never runs, until the task itself is destroyed), and that
//   reference is always dropped on the main thread: on the main thread at
//   once (a task run by work::MainThreadQueue drops it at the frame it runs);
//   on any other thread (a pool worker) the release is posted to
//   work::MainThreadQueue and happens at its next frame, so the last
//   reference can never destroy an engine or script object off the main
//   thread (the script identity table's destroy hook runs there). Only when
//   no main-thread queue has ever been started, or it is stopped, is the
//   reference dropped where the task ends: there is no main thread to hand
//   it to.
// - Any other object is held by a raw pointer: the code that posts the task
//   guarantees the object outlives it.
#include <type_traits>
#include <utility>

#include "core/work/MainThreadQueue.h"
#include "core/work/Task.h"
#include "engine/base/CCObject.h"

namespace work {

namespace detail {
// Drops one reference on the main thread; if the queue drops the task
// unrun (stopped), its destructor drops it on the thread doing so.
class MainThreadRelease : public Task {
public:
    explicit MainThreadRelease(engine::CCObject* object) : m_object(object) {}
    ~MainThreadRelease() override { DoWork(); }
    void DoWork() override {
        engine::CCObject* object = m_object;
        m_object = nullptr;
        if (object) object->release();
    }

private:
    engine::CCObject* m_object;
};

inline void releaseOnMainThread(engine::CCObject* object) {
    if (!MainThreadQueue::HasMainThread() || MainThreadQueue::IsMainThread()) {
        object->release();
        return;
    }
    TaskPtr release = std::make_shared<MainThreadRelease>(object);
    MainThreadQueue::getInstance()->PostTask(release);  // false: stopped, released below
}
}  // namespace detail

template <class Object, class Param, class Method = void (Object::*)(Param)>
class Task1 : public Task {
public:
    typedef typename std::decay<Param>::type Stored;

    Task1(Method method, Object* object, Stored argument)
        : m_method(method), m_object(object), m_argument(std::move(argument)) {
        if constexpr (kCounted)
            if (m_object) m_object->retain();
    }
    ~Task1() override { drop(); }

    void DoWork() override {
        if (!m_object) return;
        // Passed on as the operation declares it (a by-value parameter takes
        // the stored argument over: the task runs once).
        (m_object->*m_method)(static_cast<Param&&>(m_argument));
        drop();
    }

    Object* object() const { return m_object; }

    Task1(const Task1&) = delete;
    Task1& operator=(const Task1&) = delete;

private:
    static constexpr bool kCounted = std::is_base_of<engine::CCObject, Object>::value;

    void drop() {
        Object* object = m_object;
        m_object = nullptr;
        if constexpr (kCounted)
            if (object) detail::releaseOnMainThread(object);
    }

    Method m_method;
    Object* m_object;
    Stored m_argument;
};

template <class Class, class Result, class Param, class Object, class Argument>
TaskPtr Bind(Result (Class::*method)(Param), Object* object, Argument&& argument) {
    static_assert(std::is_base_of<Class, Object>::value, "the operation must belong to the object's class");
    typedef Task1<Object, Param, Result (Class::*)(Param)> Bound;
    return std::make_shared<Bound>(method, object, typename Bound::Stored(std::forward<Argument>(argument)));
}

template <class Class, class Result, class Param, class Object, class Argument>
TaskPtr Bind(Result (Class::*method)(Param) const, Object* object, Argument&& argument) {
    static_assert(std::is_base_of<Class, Object>::value, "the operation must belong to the object's class");
    typedef Task1<Object, Param, Result (Class::*)(Param) const> Bound;
    return std::make_shared<Bound>(method, object, typename Bound::Stored(std::forward<Argument>(argument)));
}

}  // namespace work
