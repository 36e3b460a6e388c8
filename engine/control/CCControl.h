#pragma once
// A control: a layer that turns touches into control events and sends each
// event to the targets registered for it (target-action pairs, in order of
// registration) and then to the script handler registered for it.
//
// Events are bits (CCControlEventTouchDown = 1 … CCControlEventValueChanged
// = 256; touch-up-inside is 32); a registration names a set of them.
// sendActionsForControlEvents walks the bits from the lowest; for each bit
// it calls a copy of that event's pairs, so a handler may add or remove
// registrations (or remove the control) while they run: the control and
// the targets being called are kept alive for the call. A target is not
// retained; remove it (or destroy the control) before it dies. Script
// handlers are owned by the control and called with (event, control).
//
// States: enabled, selected, highlighted. A disabled control claims no
// touch. Controls take touches one by one at priority 1, swallowing.
#include <vector>

#include "engine/base/CCObject.h"
#include "engine/scene/CCLayer.h"

namespace engine {

class CCTouch;

enum {
    CCControlEventTouchDown = 1 << 0,
    CCControlEventTouchDragInside = 1 << 1,
    CCControlEventTouchDragOutside = 1 << 2,
    CCControlEventTouchDragEnter = 1 << 3,
    CCControlEventTouchDragExit = 1 << 4,
    CCControlEventTouchUpInside = 1 << 5,
    CCControlEventTouchUpOutside = 1 << 6,
    CCControlEventTouchCancel = 1 << 7,
    CCControlEventValueChanged = 1 << 8
};
typedef unsigned int CCControlEvent;
enum { kControlEventTotalNumber = 9 };

enum {
    CCControlStateNormal = 1 << 0,
    CCControlStateHighlighted = 1 << 1,
    CCControlStateDisabled = 1 << 2,
    CCControlStateSelected = 1 << 3
};
typedef unsigned int CCControlState;

class CCControl : public CCLayer {
public:
    CCControl();
    ~CCControl() override;
    static CCControl* create();
    bool init() override;

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    virtual void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    virtual void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    CCControlState getState() const;

    void addTargetWithActionForControlEvents(CCObject* target, ControlFn action, CCControlEvent events);
    // A null action removes every pair of the target for those events; a
    // null target every pair of the events.
    void removeTargetWithActionForControlEvents(CCObject* target, ControlFn action, CCControlEvent events);
    void sendActionsForControlEvents(CCControlEvent events);
    // The number of pairs registered for one event bit.
    size_t targetCountForControlEvent(CCControlEvent event) const;

    // The control owns the handler (one per event; a new one replaces it).
    void registerControlEventHandler(int handler, CCControlEvent events);
    void unregisterControlEventHandler(CCControlEvent events);
    int getControlEventHandler(CCControlEvent event) const;

    // The touch's location in this node's space, and whether it lies in
    // the control's box (origin 0, 0, its content size).
    CCPoint getTouchLocation(CCTouch* touch) const;
    virtual bool isTouchInside(CCTouch* touch) const;
    // True when this node and every ancestor are visible.
    bool hasVisibleParents() const;

protected:
    // Called when a state changes (subclasses update how they look).
    virtual void needsLayout() {}

    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;

private:
    struct ControlInvocation {
        CCObject* target;
        ControlFn action;
    };
    static int controlEventIndex(CCControlEvent event);
    std::vector<ControlInvocation> m_invocations[kControlEventTotalNumber];
    int m_scriptHandlers[kControlEventTotalNumber] = {};
};

}  // namespace engine
