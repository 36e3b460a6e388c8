#pragma once
// work::Task1 binds an object, one of its member operations taking one
// argument, and that argument (stored by value; in practice a shared pointer
// to data). DoWork() calls the operation once; later calls do nothing.
// work::Bind(&Class::operation, object, argument) makes one and returns it
// as a shared task pointer.
//
// Lifetime of the bound object:
// - An engine reference-counted object (anything deriving from
//   engine::CCObject) is retained from Bind until the task has run, and
//   released right after DoWork on the thread that ran it (or, for a task
//   that never runs, when the task itself is destroyed). A task on
//   work::MainThreadQueue therefore drops its reference on the main thread,
//   at the frame it runs.
// - Pool tasks drop theirs on the worker. The count is atomic, so that is
//   sound while the worker's reference is not the last one: an engine object
//   must never be destroyed off the main thread. A pool task bound to an
//   engine object hands it on before it returns, by posting a follow-up
//   task bound to the same object to work::MainThreadQueue (that task takes
//   its own reference first), so the last reference always goes on the main
//   thread. The same holds for a pool task the pool drops: Stop() releases
//   dropped tasks on the thread that calls it (the main thread).
// - Any other object is held by a raw pointer: the code that posts the task
//   guarantees the object outlives it.
#include <type_traits>
#include <utility>

#include "core/work/Task.h"
#include "engine/base/CCObject.h"

namespace work {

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
            if (object) object->release();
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
