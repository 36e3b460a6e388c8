#pragma once
// The retained list of parts of a composite action (sequence, spawn), with
// the copy and reverse rules they share. Internal to engine/actions.
#include <cstddef>
#include <vector>

#include "engine/base/CCObject.h"

namespace engine {

class CCArray;
class CCFiniteTimeAction;

class ActionParts {
public:
    ActionParts() = default;
    ~ActionParts();

    // Retains the new parts, releases the old ones. Refused (logged, nothing
    // changed) for an empty list or one holding a null.
    bool assign(const std::vector<CCFiniteTimeAction*>& parts, const char* owner);
    // The elements of an array; false (logged) when one is no finite-time
    // action. Null gives an empty list.
    static bool fromArray(CCArray* array, std::vector<CCFiniteTimeAction*>& out, const char* owner);

    // Autoreleased copies of the parts; false when a part cannot be copied.
    bool copies(std::vector<CCFiniteTimeAction*>& out) const;
    // The parts' reverses (autoreleased), last part first when `backwards`;
    // false when a part has no reverse.
    bool reverses(std::vector<CCFiniteTimeAction*>& out, bool backwards) const;

    // The factories of the list actions (T has initWithActions(list)):
    // autoreleased, null when the list is refused.
    template <class T>
    static T* create(const std::vector<CCFiniteTimeAction*>& actions) {
        T* action = new T();
        return autoreleasedIf(action, action->initWithActions(actions));
    }
    template <class T>
    static T* create(CCArray* array, const char* owner) {
        std::vector<CCFiniteTimeAction*> list;
        return fromArray(array, list, owner) ? create<T>(list) : nullptr;
    }
    // A T made of copies of these parts (count 1), or null.
    template <class T>
    T* copyAs() const {
        std::vector<CCFiniteTimeAction*> copied;
        if (!copies(copied)) return nullptr;
        T* action = new T();
        action->initWithActions(copied);
        return action;
    }

    const std::vector<CCFiniteTimeAction*>& list() const { return m_parts; }
    size_t size() const { return m_parts.size(); }
    CCFiniteTimeAction* operator[](size_t i) const { return m_parts[i]; }

    ActionParts(const ActionParts&) = delete;
    ActionParts& operator=(const ActionParts&) = delete;

private:
    std::vector<CCFiniteTimeAction*> m_parts;  // retained
};

}  // namespace engine
