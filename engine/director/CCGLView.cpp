/*
 * Holds the single view, created on first use, and derives the scale from design units to frame
 * units. Until a design size is set the frame size stands in for it, which gives a scale of 1.
 */
#include "engine/director/CCGLView.h"

namespace engine {

namespace {
CCGLView* g_view = nullptr;
}

CCGLView* CCGLView::sharedOpenGLView() {
    if (!g_view) g_view = new CCGLView();
    return g_view;
}

void CCGLView::purgeSharedView() {
    // Pointers obtained earlier dangle after this; the next sharedOpenGLView() builds a fresh
    // view.
    delete g_view;
    g_view = nullptr;
}

void CCGLView::setFrameSize(float width, float height) {
    m_frameSize = CCSize(width, height);
    m_ended = false;
}

void CCGLView::setDesignResolutionSize(float width, float height) {
    if (width <= 0 || height <= 0) return;  // a design area must have a size
    m_designSize = CCSize(width, height);
    m_hasDesignSize = true;
}

CCSize CCGLView::getDesignResolutionSize() const { return m_hasDesignSize ? m_designSize : m_frameSize; }

float CCGLView::getScaleX() const {
    CCSize d = getDesignResolutionSize();
    // A 960 wide frame over a 480 wide design gives 2; a zero width gives 1 instead of dividing.
    return d.width > 0 ? m_frameSize.width / d.width : 1.0f;
}

float CCGLView::getScaleY() const {
    CCSize d = getDesignResolutionSize();
    return d.height > 0 ? m_frameSize.height / d.height : 1.0f;
}

}  // namespace engine
