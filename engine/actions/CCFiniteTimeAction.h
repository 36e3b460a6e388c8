#pragma once
// An action with a duration in seconds (0 for instant actions).
#include <utility>

#include "engine/actions/CCAction.h"

namespace engine {

class CCFiniteTimeAction : public CCAction {
public:
    float getDuration() const { return m_duration; }
    // Negative and non-finite durations become 0.
    void setDuration(float duration);
    // The action played backwards, autoreleased; null when it has none.
    virtual CCFiniteTimeAction* reverse() const { return nullptr; }

    // A copy of any finite-time action, typed (copy() of a finite-time
    // action always returns one of its own kind, or null).
    CCFiniteTimeAction* copyAction() const { return static_cast<CCFiniteTimeAction*>(copy()); }

protected:
    // The create() and copy() of the action kinds: a new T initialised with
    // T::initWithDuration(args...), autoreleased (null when that fails), or
    // with count 1.
    template <class T, class... Args>
    static T* createInitialised(Args&&... args) {
        T* action = new T();
        return autoreleasedIf(action, action->initWithDuration(std::forward<Args>(args)...));
    }
    template <class T, class... Args>
    static T* copyInitialised(Args&&... args) {
        T* action = new T();
        action->initWithDuration(std::forward<Args>(args)...);
        return action;
    }

    float m_duration = 0;
};

}  // namespace engine
