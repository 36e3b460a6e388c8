/*
 * Tracks one touch's current, previous and start points and converts its position to view pixels.
 */
#include "engine/director/CCTouch.h"

#include "engine/director/CCDirector.h"
#include "engine/director/CCGLView.h"

namespace engine {

void CCTouch::setTouchInfo(int id, float x, float y) {
    m_id = id;
    m_previous = m_started ? m_point : CCPoint(x, y);
    m_point = CCPoint(x, y);
    if (!m_started) m_start = m_point;
    m_started = true;
}

CCPoint CCTouch::getLocationInView() const {
    CCGLView* view = CCDirector::sharedDirector()->getOpenGLView();
    if (!view) return m_point;
    CCSize design = view->getDesignResolutionSize();
    // Flips y before scaling: with design height 320 and both scales 2, (100, 300) becomes (200,
    // 40).
    return CCPoint(m_point.x * view->getScaleX(), (design.height - m_point.y) * view->getScaleY());
}

}  // namespace engine
