#pragma once
// A menu that only takes touches inside a rectangle (world coordinates).
// The zero rectangle (the initial one) means no restriction; otherwise a
// touch beginning outside the rectangle is not claimed and the engine menu
// decides the rest. Builder files make one of these for every plain menu.
#include "engine/base/CCGeometry.h"
#include "engine/menu/CCMenu.h"

class CCMenuEx : public engine::CCMenu {
public:
    static CCMenuEx* create();
    void setTouchRect(const engine::CCRect& rect) { m_touchRect = rect; }
    const engine::CCRect& getTouchRect() const { return m_touchRect; }
    bool ccTouchBegan(engine::CCTouch* touch, engine::CCEvent* event) override;

private:
    engine::CCRect m_touchRect;
};
