#pragma once
// A colour layer whose colour runs from a start colour and opacity to an
// end colour and opacity along a direction vector (default (0, −1): top to
// bottom). Corner colours: each corner is placed along the normalised vector
// (with compressed interpolation the vector is scaled so that a corner
// reaches the end colour even for diagonals) and mixed linearly between
// start and end; the displayed opacity multiplies both alphas.
#include "engine/scene/CCLayerColor.h"

namespace engine {

class CCLayerGradient : public CCLayerColor {
public:
    static CCLayerGradient* create();
    static CCLayerGradient* create(const ccColor4B& start, const ccColor4B& end);
    static CCLayerGradient* create(const ccColor4B& start, const ccColor4B& end, const CCPoint& vector);
    bool init() override;
    virtual bool initWithColor(const ccColor4B& start, const ccColor4B& end, const CCPoint& vector);

    void setStartColor(const ccColor3B& color);
    const ccColor3B& getStartColor() const { return getColor(); }
    void setEndColor(const ccColor3B& color);
    const ccColor3B& getEndColor() const { return m_endColor; }
    void setStartOpacity(uint8_t opacity);
    uint8_t getStartOpacity() const { return m_startOpacity; }
    void setEndOpacity(uint8_t opacity);
    uint8_t getEndOpacity() const { return m_endOpacity; }
    void setVector(const CCPoint& vector);
    const CCPoint& getVector() const { return m_vector; }
    void setCompressedInterpolation(bool compressed);
    bool isCompressedInterpolation() const { return m_compressedInterpolation; }

protected:
    void updateColor() override;

private:
    ccColor3B m_endColor;
    uint8_t m_startOpacity = 255;
    uint8_t m_endOpacity = 255;
    CCPoint m_vector = CCPoint(0, -1);
    bool m_compressedInterpolation = true;
};

}  // namespace engine
