#pragma once
// A motion-streak node kind: it keeps its settings (fade time, minimum
// segment, stroke width, colour, texture file) and a blend function, and
// draws no trail headless.
#include <string>

#include "engine/scene/CCBlendProtocol.h"
#include "engine/scene/CCNodeRGBA.h"

namespace engine {

class CCMotionStreak : public CCNodeRGBA, public CCBlendProtocol {
public:
    static CCMotionStreak* create(float fade, float minSeg, float stroke, const ccColor3B& color,
                                  const char* imagePath);
    bool initWithFade(float fade, float minSeg, float stroke, const ccColor3B& color, const char* imagePath);
    float getFade() const { return m_fade; }
    float getMinSeg() const { return m_minSeg; }
    float getStroke() const { return m_stroke; }
    void setStroke(float stroke) { m_stroke = stroke; }
    const std::string& getImagePath() const { return m_imagePath; }
    bool isFastMode() const { return m_fastMode; }
    void setFastMode(bool fast) { m_fastMode = fast; }
    // Drops the (absent) trail.
    void reset() {}

private:
    float m_fade = 0, m_minSeg = 0, m_stroke = 0;
    std::string m_imagePath;
    bool m_fastMode = true;
};

}  // namespace engine
