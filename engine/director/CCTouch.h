#pragma once
// One finger on the screen. Locations are in world (GL design) coordinates:
// origin at the lower left, y up. The touch dispatcher owns the touch
// objects: one per active id, from began to ended or cancelled.
#include "engine/base/CCGeometry.h"
#include "engine/base/CCObject.h"

namespace engine {

class CCTouch : public CCObject {
public:
    CCTouch() = default;

    int getID() const { return m_id; }
    CCPoint getLocation() const { return m_point; }
    CCPoint getPreviousLocation() const { return m_previous; }
    CCPoint getStartLocation() const { return m_start; }
    // Location minus previous location.
    CCPoint getDelta() const { return m_point - m_previous; }
    // Location in the view: frame pixels, origin at the upper left, y down.
    CCPoint getLocationInView() const;

    // The first call starts the touch (previous and start = location); each
    // later call moves it (previous = the location before).
    void setTouchInfo(int id, float x, float y);

private:
    int m_id = 0;
    bool m_started = false;
    CCPoint m_point, m_previous, m_start;
};

}  // namespace engine
