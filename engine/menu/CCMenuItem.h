#pragma once
// Menu items: the touchable entries of a menu (CCMenu.h). An item is shown
// selected while a touch tracks it, and activate() runs its callback (a
// target object and a member operation taking the sender) and then its
// script tap handler, called with (tag, item). A disabled item ignores
// activate() and is skipped by the menu's hit test.
//
// The callback target is not retained (it usually owns the menu); the item
// owns its script tap handler. activate() keeps the item alive while its
// callbacks run, so a callback may remove the item or its menu.
//
// rect() is the item's box in its parent's space (position, anchor and
// content size; scale is ignored as the menu's hit test uses node space).
#include "engine/base/CCObject.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCMenuItem : public CCNodeRGBA {
public:
    CCMenuItem();
    ~CCMenuItem() override;
    static CCMenuItem* create();
    static CCMenuItem* create(CCObject* target, CallObjectFn selector);
    bool initWithTarget(CCObject* target, CallObjectFn selector);

    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual void setEnabled(bool enabled);
    virtual bool isEnabled() const { return m_enabled; }
    bool isSelected() const { return m_selected; }
    CCRect rect() const;

    void setTarget(CCObject* target, CallObjectFn selector);
    // The item owns the handler; a new one releases the old.
    void registerScriptTapHandler(int handler);
    void unregisterScriptTapHandler();
    int getScriptTapHandler() const { return m_scriptTapHandler; }

protected:
    bool m_selected = false;
    bool m_enabled = true;

private:
    CCObject* m_target = nullptr;  // not retained
    CallObjectFn m_selector = nullptr;
    int m_scriptTapHandler = 0;
};

}  // namespace engine
