/*
 * Keeps a list of elements, one live element per target, each holding that target's actions as
 * slots, and an index from target to element. addAction() fills both and starts the action;
 * update() steps the slots and stops the actions that are done. Removal marks the slot, and with
 * the last live slot also the element, which leaves the index at once. sweep() later frees what is
 * marked: right after the removal outside a tick, or at the end of update() during one.
 */
#include "engine/actions/CCActionManager.h"

#include "engine/actions/CCAction.h"
#include "engine/base/CCLog.h"
#include "engine/scene/CCNode.h"

namespace engine {

CCActionManager::~CCActionManager() { removeAllActions(); }

CCActionManager::Element* CCActionManager::find(const CCNode* target) const {
    auto it = m_index.find(target);
    return it == m_index.end() ? nullptr : it->second;
}

void CCActionManager::addAction(CCAction* action, CCNode* target, bool paused) {
    if (!action || !target) {
        log("CCActionManager: addAction with a null %s", action ? "target" : "action");
        return;
    }
    if (action->m_managed) {
        log("CCActionManager: action already running");
        return;
    }
    // An element that lost its last slot is no longer in the index, so an action added now gets a
    // new element at the end of the list, even while the old one waits for the sweep.
    Element* element = find(target);
    if (!element) {
        element = new Element{target, {}, 0, paused, false};
        m_elements.push_back(element);
        m_index[target] = element;
    }
    // This reference belongs to the slot; sweep() gives it back.
    action->retain();
    action->m_managed = true;
    // During a tick the slot carries that tick's number and update() passes over it; otherwise it
    // carries 0, which matches no tick because update() increments m_tick before stepping. Added
    // during tick 7 or between ticks 7 and 8, the action first steps in tick 8.
    element->slots.push_back(Slot{action, m_ticking ? m_tick : 0, false});
    ++element->live;
    // Kept alive through its start, which may run code that stops it.
    action->retain();
    action->startWithTarget(target);
    action->release();
}

void CCActionManager::removeSlot(Element* element, Slot& slot) {
    // Keeps live from being decremented twice when a slot is removed again before the sweep.
    if (slot.removed) return;
    slot.removed = true;
    --element->live;
    // Read out now, because stop() may add a slot and move the vector's storage; the slot
    // reference is not used after it.
    CCAction* action = slot.action;
    // Cleared before stop(), so code run by stop() can already add the action again.
    action->m_managed = false;
    if (action == m_current)
        m_currentRemoved = true;  // stopped when its step returns
    else
        action->stop();
    // Checked after stop(): an action that stop() adds to this target raises live again and keeps
    // the element.
    if (element->live == 0) {
        element->removed = true;
        m_index.erase(element->target);
    }
}

void CCActionManager::removeAllActions() {
    for (size_t e = 0; e < m_elements.size(); ++e) {
        Element* element = m_elements[e];
        for (size_t i = 0; i < element->slots.size(); ++i) removeSlot(element, element->slots[i]);
    }
    // During a tick this is left to update(), whose loop indices would shift if entries were
    // dropped now.
    if (!m_ticking) sweep();
}

void CCActionManager::removeAllActionsFromTarget(CCNode* target) {
    Element* element = find(target);
    if (!element) return;
    // By index: stop() of an action may add actions to this target.
    for (size_t i = 0; i < element->slots.size(); ++i) removeSlot(element, element->slots[i]);
    if (!m_ticking) sweep();
}

bool CCActionManager::removeFrom(Element* element, CCAction* action) {
    if (!element) return false;
    for (Slot& slot : element->slots)
        if (slot.action == action && !slot.removed) {
            // The loop is left right after the removal, since a slot added by stop() can
            // invalidate its iterators.
            removeSlot(element, slot);
            return true;
        }
    return false;
}

void CCActionManager::removeAction(CCAction* action) {
    if (!action || !action->m_managed) return;
    // Normally under its original target; anywhere when code restarted it
    // on another node behind the manager's back.
    if (!removeFrom(find(action->getOriginalTarget()), action))
        for (size_t e = 0; e < m_elements.size(); ++e)
            if (!m_elements[e]->removed && removeFrom(m_elements[e], action)) break;
    if (!m_ticking) sweep();
}

void CCActionManager::removeActionByTag(int tag, CCNode* target) {
    Element* element = find(target);
    if (!element) return;
    for (Slot& slot : element->slots)
        if (!slot.removed && slot.action->getTag() == tag) {
            removeSlot(element, slot);
            break;
        }
    if (!m_ticking) sweep();
}

CCAction* CCActionManager::getActionByTag(int tag, const CCNode* target) const {
    if (const Element* element = find(target))
        for (const Slot& slot : element->slots)
            if (!slot.removed && slot.action->getTag() == tag) return slot.action;
    return nullptr;
}

unsigned int CCActionManager::numberOfRunningActionsInTarget(const CCNode* target) const {
    const Element* element = find(target);
    // Uses live, not slots.size(), which still includes removed slots until the sweep.
    return element ? element->live : 0;
}

unsigned int CCActionManager::numberOfRunningActions() const {
    unsigned int n = 0;
    for (const Element* element : m_elements)
        if (!element->removed) n += element->live;
    return n;
}

// Does nothing for a target without running actions: the flag lives in the element and is lost
// with it.
void CCActionManager::pauseTarget(CCNode* target) {
    if (Element* element = find(target)) element->paused = true;
}

void CCActionManager::resumeTarget(CCNode* target) {
    if (Element* element = find(target)) element->paused = false;
}

bool CCActionManager::isTargetPaused(const CCNode* target) const {
    const Element* element = find(target);
    return element && element->paused;
}

void CCActionManager::update(float dt) {
    // A nested tick would overwrite m_current and sweep entries that the outer loops still index.
    if (m_ticking) {
        log("CCActionManager: update called during a tick, ignored");
        return;
    }
    m_ticking = true;
    ++m_tick;
    // Elements and slots only grow during the tick (removals are marks), so
    // indices stay valid; element pointers are stable.
    for (size_t e = 0; e < m_elements.size(); ++e) {
        Element* element = m_elements[e];
        for (size_t i = 0; i < element->slots.size(); ++i) {
            // Checked again before each slot, since the previous step may have paused the target
            // or removed its last action.
            if (element->removed || element->paused) break;
            const Slot& slot = element->slots[i];
            if (slot.removed || slot.addedTick == m_tick) continue;
            CCAction* action = slot.action;
            CCNode* target = element->target;
            action->retain();
            target->retain();
            m_current = action;
            m_currentRemoved = false;
            action->step(dt);
            // Cleared before the isDone() branch, so that removeSlot() stops the action directly
            // instead of deferring to m_currentRemoved.
            m_current = nullptr;
            if (m_currentRemoved) {
                action->stop();
            } else if (action->isDone()) {
                // Indexed anew, as the step may have added slots and moved the vector's storage.
                removeSlot(element, element->slots[i]);  // stops it
            }
            // The target may die here; its destructor only marks entries.
            target->release();
            action->release();
        }
    }
    m_ticking = false;
    sweep();
}

void CCActionManager::sweep() {
    std::vector<CCAction*> released;
    size_t kept = 0;
    for (size_t e = 0; e < m_elements.size(); ++e) {
        Element* element = m_elements[e];
        size_t keptSlots = 0;
        // Live slots move to the front in their order: with A, a removed B, and C, C goes to index
        // 1 and resize(2) cuts the rest.
        for (Slot& slot : element->slots) {
            if (slot.removed)
                released.push_back(slot.action);
            else
                element->slots[keptSlots++] = slot;
        }
        element->slots.resize(keptSlots);
        if (element->removed) {
            delete element;
        } else {
            m_elements[kept++] = element;
        }
    }
    m_elements.resize(kept);
    for (CCAction* action : released) action->release();
}

}  // namespace engine
