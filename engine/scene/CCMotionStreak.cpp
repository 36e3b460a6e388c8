/*
 * Creates a streak node and fills in its settings, starting it with alpha blending. The base init
 * runs first, and if it fails no setting is stored.
 */
#include "engine/scene/CCMotionStreak.h"

namespace engine {

CCMotionStreak* CCMotionStreak::create(float fade, float minSeg, float stroke, const ccColor3B& color,
                                       const char* imagePath) {
    CCMotionStreak* streak = new CCMotionStreak();
    return autoreleasedIf(streak, streak->initWithFade(fade, minSeg, stroke, color, imagePath));
}

bool CCMotionStreak::initWithFade(float fade, float minSeg, float stroke, const ccColor3B& color,
                                  const char* imagePath) {
    if (!CCNodeRGBA::init()) return false;
    m_fade = fade;
    m_minSeg = minSeg;
    m_stroke = stroke;
    // Building a std::string from a null pointer is undefined, so null becomes an empty path.
    m_imagePath = imagePath ? imagePath : "";
    setColor(color);
    setBlendFunc(kCCBlendFuncAlpha());
    return true;
}

}  // namespace engine
