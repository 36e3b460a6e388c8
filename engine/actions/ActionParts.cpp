/*
 * Keeps the retained child actions of a composite and derives lists of copies or reverses from
 * them. fromArray only checks and collects, so its output holds borrowed pointers; assign is what
 * takes references. When a list builder returns false, its output may be partly filled.
 */
#include "engine/actions/ActionParts.h"

#include "engine/actions/CCFiniteTimeAction.h"
#include "engine/base/CCArray.h"
#include "engine/base/CCLog.h"

namespace engine {

ActionParts::~ActionParts() {
    for (CCFiniteTimeAction* a : m_parts) a->release();
}

bool ActionParts::assign(const std::vector<CCFiniteTimeAction*>& parts, const char* owner) {
    if (parts.empty()) {
        log("%s: no actions", owner);
        return false;
    }
    for (CCFiniteTimeAction* a : parts)
        if (!a) {
            log("%s: null action", owner);
            return false;
        }
    // Retain before release: a part that is in both lists and held only here would otherwise be
    // freed before it is stored again.
    for (CCFiniteTimeAction* a : parts) a->retain();
    for (CCFiniteTimeAction* a : m_parts) a->release();
    m_parts = parts;
    return true;
}

bool ActionParts::fromArray(CCArray* array, std::vector<CCFiniteTimeAction*>& out, const char* owner) {
    out.clear();
    if (!array) return true;
    for (unsigned int i = 0; i < array->count(); ++i) {
        CCFiniteTimeAction* a = dynamic_cast<CCFiniteTimeAction*>(array->objectAtIndex(i));
        if (!a) {
            log("%s: element %u is no finite-time action", owner, i);
            return false;
        }
        out.push_back(a);
    }
    return true;
}

bool ActionParts::copies(std::vector<CCFiniteTimeAction*>& out) const {
    out.clear();
    for (CCFiniteTimeAction* a : m_parts) {
        CCFiniteTimeAction* c = a->copyAction();
        if (!c) return false;  // the copies made so far are autoreleased
        c->autorelease();
        out.push_back(c);
    }
    return true;
}

bool ActionParts::reverses(std::vector<CCFiniteTimeAction*>& out, bool backwards) const {
    out.clear();
    for (size_t i = 0; i < m_parts.size(); ++i) {
        // With three parts and backwards set, i = 0, 1, 2 picks parts 2, 1, 0, so the last part is
        // undone first.
        CCFiniteTimeAction* r = m_parts[backwards ? m_parts.size() - 1 - i : i]->reverse();
        if (!r) return false;
        out.push_back(r);
    }
    return true;
}

}  // namespace engine
