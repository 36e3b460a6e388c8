/*
 * Filters the start of a touch by a rectangle before the engine menu sees it.
 */
#include "core/ui/CCMenuEx.h"

#include "engine/director/CCTouch.h"

using namespace engine;

CCMenuEx* CCMenuEx::create() {
    CCMenuEx* menu = new CCMenuEx();
    return autoreleasedIf(menu, menu->init());
}

bool CCMenuEx::ccTouchBegan(CCTouch* touch, CCEvent* event) {
    // All four values must be zero to lift the restriction; (10, 0, 0, 0) still restricts.
    bool zero = m_touchRect.size.width == 0 && m_touchRect.size.height == 0 && m_touchRect.origin.x == 0 &&
                m_touchRect.origin.y == 0;
    if (!zero && touch && !m_touchRect.containsPoint(touch->getLocation())) return false;
    return CCMenu::ccTouchBegan(touch, event);
}
