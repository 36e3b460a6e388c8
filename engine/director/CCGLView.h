#pragma once
// Headless stand-in for the GL view: it has a frame size (the window, in
// pixels) and a design resolution (the coordinate space the game is laid out
// in). Without a design resolution the design size is the frame size. There
// is no resolution policy: the whole design area is visible, so the visible
// size is the design size and the visible origin is (0, 0).
#include "engine/base/CCGeometry.h"

namespace engine {

class CCGLView {
public:
    // Created on first call.
    static CCGLView* sharedOpenGLView();
    static void purgeSharedView();

    void setFrameSize(float width, float height);
    const CCSize& getFrameSize() const { return m_frameSize; }
    void setDesignResolutionSize(float width, float height);
    CCSize getDesignResolutionSize() const;
    CCSize getVisibleSize() const { return getDesignResolutionSize(); }
    CCPoint getVisibleOrigin() const { return CCPoint(); }
    // Frame pixels per design unit (1 without a design resolution).
    float getScaleX() const;
    float getScaleY() const;
    bool isOpenGLReady() const { return m_frameSize.width > 0 && m_frameSize.height > 0; }

    // Closes the view (the director does so when it is purged). Headless this
    // only records it; setting a frame size opens the view again.
    void end() { m_ended = true; }
    bool isEnded() const { return m_ended; }

    CCGLView(const CCGLView&) = delete;
    CCGLView& operator=(const CCGLView&) = delete;

private:
    CCGLView() = default;
    CCSize m_frameSize;
    CCSize m_designSize;
    bool m_hasDesignSize = false;
    bool m_ended = false;
};

}  // namespace engine
